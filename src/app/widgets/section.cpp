#include "app/widgets/section.hpp"

#include <algorithm>
#include <map>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/theme/theme.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/section_header.hpp"
#include "window/context.hpp"

namespace app::section {

namespace {

ImVec2 im(window::Vec2 v) { return {v.x, v.y}; }

// Every section's state, in one record so the window can collect the open
// flags for its persisted state.
struct Book {
    std::map<window::Id, Collapsing> states;
    bool changed = false;  // an open flag flipped since take_changed
};

Book& book(window::Memory& memory) {
    const window::Id key = window::id_of("sections");
    if (memory.get<Book>(key) == nullptr) memory.insert(key, Book{});
    return *memory.get<Book>(key);
}

// The band's rectangle of the last frame, kept under (id, "band").
std::optional<window::Rect>& kept_band(window::Memory& memory, window::Id id) {
    const window::Id key = window::id_of(id, "band");
    using Kept = std::optional<window::Rect>;
    if (memory.get<Kept>(key) == nullptr) memory.insert(key, Kept{});
    return *memory.get<Kept>(key);
}

bool debug_hovered(window::Memory& memory, std::string_view title) {
    const std::string* named = memory.get<std::string>(window::id_of(DEBUG_HOVER));
    return named != nullptr && *named == title;
}

// The parent id of the sections drawn here: the toolkit's current id.
window::Id area_id() { return ImGui::GetCurrentWindow()->IDStack.back(); }

// While it lives, the clipping reaches sideways over the band's wings: the
// toolkit clips a window's contents half its padding inside its edges,
// which would cut the wings short where they reach over the panel's
// margins, for the pointer as for the paint. It stays within the window
// (never over its scroll bar) and keeps the clipping above and below.
class WingClip {
public:
    explicit WingClip(const window::Rect& band) {
        const ImGuiWindow* window = ImGui::GetCurrentWindow();
        const ImRect& now = window->ClipRect;
        const float left = std::max(window->InnerRect.Min.x, std::min(band.min.x, now.Min.x));
        const float right = std::min(window->InnerRect.Max.x, std::max(band.max.x, now.Max.x));
        ImGui::PushClipRect({left, now.Min.y}, {std::max(left, right), now.Max.y}, false);
    }
    ~WingClip() { ImGui::PopClipRect(); }
    WingClip(const WingClip&) = delete;
    WingClip& operator=(const WingClip&) = delete;
};

// The header band (shared by every kind of section). `reset` set when the
// row is a settings section's; true in `*reset_clicked` for its click.
Header band(window::Context& ctx, window::Id id, Collapsing& state, RowInput row, float widening,
            bool* reset_clicked) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window::Memory& memory = ctx.memory();
    std::optional<window::Rect>& kept = kept_band(memory, id);
    Header header;
    // The band is the parent of the header's widgets in the accessibility
    // record, described by the title and open or folded.
    window::AccessNode* node = nullptr;
    std::optional<window::AccessParent> parent;

    // Last frame's band senses the pointer under everything the row draws:
    // the row's own buttons, drawn later, take the clicks on them.
    if (kept) {
        const WingClip wings(*kept);
        const ImRect bb(im(kept->min), im(kept->max));
        const ImGuiID band_id = ImGuiID(window::id_of(id, "band-sense"));
        if (ImGui::ItemAdd(bb, band_id, nullptr, ImGuiItemFlags_NoNav)) {
            bool hovered = false;
            bool held = false;
            header.toggled = ImGui::ButtonBehavior(bb, band_id, &hovered, &held, ImGuiButtonFlags_AllowItemOverlap);
            ImGui::SetItemAllowOverlap();
        }
        node = &ctx.access().add(band_id, window::Role::Section, *kept);
        node->description = row.title;
        node->enabled = widgets::area_enabled();
        parent.emplace(ctx.access(), band_id);
        header.hovered = ImGui::IsMouseHoveringRect(bb.Min, bb.Max) &&
                         ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem | ImGuiHoveredFlags_ChildWindows);
    }
    header.hovered |= debug_hovered(memory, row.title);

    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
    const ImVec2 top_left = window->DC.CursorPos;
    const float width = ImGui::GetContentRegionAvail().x;
    // The highlight goes under the row: it is painted first, over the band
    // as the pointer found it (the band has this frame's place in every
    // frame but the first after a change of layout).
    ImDrawList* painter = window->DrawList;
    if (header.hovered && kept) {
        const WingClip wings(*kept);
        painter->AddRectFilled(im(kept->min), im(kept->max), theme::packed(HOVER_FILL));
    }
    ImGui::SetCursorScreenPos({top_left.x + MARGIN_SIDE, top_left.y + MARGIN_TOP});
    const RowReport report = header_row(ctx, row, std::max(0.0f, width - 2.0f * MARGIN_SIDE));
    parent.reset();
    ImGui::SetCursorScreenPos(top_left);
    const float frame_height = MARGIN_TOP + report.height + MARGIN_BOTTOM;
    ImGui::Dummy({width, frame_height});
    ImGui::PopStyleVar();

    const window::Rect frame = window::Rect::from_min_size({top_left.x, top_left.y}, {width, frame_height});
    const window::Rect band = band_of(frame, widening);
    // The rule that parts this section from the one above.
    // (The toolkit centres a line half a point down: on the row under the edge.)
    {
        const WingClip wings(band);
        painter->AddLine({band.min.x, frame.min.y}, {band.max.x, frame.min.y}, theme::packed(RULE), 1.0f);
    }
    kept = band;
    if (reset_clicked != nullptr) *reset_clicked = report.reset;
    if (report.reset) header.toggled = false;  // the reset button never folds its section
    if (header.toggled) {
        set_open(memory, state, !state.open);
        ctx.request_repaint();
    }
    if (node != nullptr) node->expanded = state.open;
    return header;
}

// The body below the header, folding with its openness: whole when open,
// clipped to the unfolded share of its last height while moving, absent
// when folded.
void body_of(window::Context& ctx, Collapsing& state, const std::function<void()>& body) {
    if (animate(state, ctx.input().dt)) ctx.request_repaint();
    collapsible_body(ctx, state, body);
}

}  // namespace

void set_open(window::Memory& memory, Collapsing& state, bool open) {
    if (state.open == open) return;
    state.open = open;
    book(memory).changed = true;
}

void collapsible_body(window::Context&, Collapsing& state, const std::function<void()>& body) {
    if (state.openness <= 0.0f) return;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float left = window->DC.CursorPos.x;
    const float top = window->DC.CursorPos.y;
    const bool whole = state.openness >= 1.0f || !state.body_height;
    if (whole) {
        ImGui::Dummy({0.0f, BODY_GAP});
        if (body) body();
        ImGui::Dummy({0.0f, BODY_GAP});
        state.body_height = window->DC.CursorPos.y - top;
        return;
    }
    const float shown = *state.body_height * state.openness;
    const ImRect clip = window->ClipRect;
    ImGui::PushClipRect(clip.Min, {clip.Max.x, std::min(clip.Max.y, top + shown)}, true);
    ImGui::Dummy({0.0f, BODY_GAP});
    if (body) body();
    ImGui::PopClipRect();
    ImGui::SetCursorScreenPos({left, top});
    ImGui::Dummy({0.0f, shown});
}

window::Id section_id(window::Id parent, std::string_view key) {
    return window::id_of(window::id_of(parent, "section"), key);
}

Collapsing& collapsing(window::Memory& memory, window::Id id) { return book(memory).states[id]; }

bool animate(Collapsing& state, double dt) {
    const float target = state.open ? 1.0f : 0.0f;
    if (state.openness == target) return false;
    const float step = float(std::max(dt, 0.0) / FOLD_TIME);
    state.openness = state.open ? std::min(1.0f, state.openness + step) : std::max(0.0f, state.openness - step);
    return state.openness != target;
}

window::Rect band_of(const window::Rect& frame, float widening) {
    return {{frame.min.x - widening, frame.min.y}, {frame.max.x + widening, frame.max.y}};
}

std::vector<std::pair<window::Id, bool>> open_states(window::Memory& memory) {
    std::vector<std::pair<window::Id, bool>> out;
    for (const auto& [id, state] : book(memory).states) out.emplace_back(id, state.open);
    return out;
}

void restore(window::Memory& memory, const std::vector<std::pair<window::Id, bool>>& states) {
    Book& b = book(memory);
    for (const auto& [id, open] : states) {
        Collapsing& s = b.states[id];
        s.open = open;
        s.openness = open ? 1.0f : 0.0f;
    }
}

bool take_changed(window::Memory& memory) { return std::exchange(book(memory).changed, false); }

bool section_inner(window::Context& ctx, std::string_view key, std::string_view title, std::string_view summary,
                   std::optional<bool> open, bool differs, const std::function<void()>& body) {
    const window::Id id = section_id(area_id(), key);
    Collapsing& state = collapsing(ctx.memory(), id);
    if (open) set_open(ctx.memory(), state, *open);
    RowInput row;
    row.title = title;
    if (!state.open && !summary.empty()) row.summary = summary;
    row.openness = state.openness;
    row.show_trailing = differs;
    row.reset_button = true;
    row.reset_enabled = differs;
    bool reset = false;
    band(ctx, id, state, std::move(row), WIDENING, &reset);
    body_of(ctx, state, body);
    return reset;
}

void section(window::Context& ctx, std::string_view key, std::string_view title, const std::function<void()>& body) {
    const window::Id id = section_id(area_id(), key);
    Collapsing& state = collapsing(ctx.memory(), id);
    RowInput row;
    row.title = title;
    row.openness = state.openness;
    band(ctx, id, state, std::move(row), WIDENING, nullptr);
    body_of(ctx, state, body);
}

Header section_header(window::Context& ctx, window::Id id, Collapsing& state, std::string_view title,
                      std::optional<std::string_view> summary, const std::function<void()>& extras, float widening) {
    if (animate(state, ctx.input().dt)) ctx.request_repaint();
    RowInput row;
    row.title = title;
    row.summary = summary;
    row.openness = state.openness;
    row.show_trailing = static_cast<bool>(extras);
    row.trailing = extras;
    return band(ctx, id, state, std::move(row), widening, nullptr);
}

}  // namespace app::section
