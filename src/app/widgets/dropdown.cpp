/*
 * Draws a dropdown: a face that shows the current choice and a popup list of rows under it. draw()
 * runs the parts in order each frame: Enter on the focused face, the face itself, the toggle on a
 * click, the list if it is open, and last the arrow keys, which work with the list open or closed.
 * The face's id carries the focus, and the list's id, derived from it, carries the open state. A
 * choice is only reported in the answer; the caller's current index is not changed here.
 */
#include "app/widgets/dropdown.hpp"

#include <algorithm>
#include <cfloat>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/arrow_steps.hpp"
#include "app/widgets/film_button.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/popup.hpp"
#include "app/widgets/text.hpp"
#include "window/context.hpp"

namespace app::dropdown {

namespace {

constexpr float FILM_ROW_TEXT = 15.0f;
constexpr float TAG_TEXT = 10.0f;

// Matches a press of Enter without Ctrl or the logo key, so those combinations stay in the input
// for others.
bool plain_enter(const ::window::Event& e) {
    const auto* k = std::get_if<::window::KeyEvent>(&e);
    return k != nullptr && k->pressed && k->key == ::window::Key::Enter && !k->modifiers.ctrl && !k->modifiers.super;
}

// The plain face: a combo box with the program's chevron.
widgets::Response plain_face(::window::Context& ctx, std::uint64_t id, std::string_view label, bool open) {
    const float h = widgets::interact_height();
    // The width is kept from going below zero when the layout has no room left.
    const ::window::Rect rect = widgets::allocate({std::max(widgets::available_width(), 0.0f), h});
    const widgets::Response r = widgets::interact(ctx, id, rect, widgets::Sense::ClickAndFocus);
    widgets::access::node(ctx, r, ::window::Role::ComboBox, label);
    const theme::Palette& p = theme::PALETTE;
    ::window::Color32 fill = p.inactive_weak_fill;
    ::window::Color32 fg = p.inactive_text;
    // The order sets the priority: an open list outranks a held face, and held outranks hovered.
    if (open) fill = p.open_weak_fill, fg = p.hovered_text;
    else if (r.held) fill = p.active_weak_fill, fg = p.active_text;
    else if (r.hovered) fill = p.hovered_weak_fill, fg = p.hovered_text;
    if (!r.enabled) fg = p.weak_text;
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    painter.AddRectFilled({rect.min.x, rect.min.y}, {rect.max.x, rect.max.y}, theme::packed(fill), 2.0f);
    const widgets::text::Style font = widgets::text::style(ctx.fonts(), ::window::PROPORTIONAL, 13.0f);
    const float pad = ImGui::GetStyle().FramePadding.x;
    // The label loses its padding on both sides and the square of side h at the right end, where
    // the chevron goes; a longer label is shortened to fit.
    const std::string shown = widgets::text::elided(font, label, rect.width() - 2 * pad - h);
    const ::window::Vec2 size = widgets::text::measure(font, shown);
    widgets::text::paint(painter, font, {rect.min.x + pad, rect.center().y - size.y / 2.0f}, fg, shown);
    const ::window::Rect icon{{rect.max.x - h, rect.min.y}, {rect.max.x, rect.max.y}};
    theme::combo_icon(painter, icon, fg);
    return r;
}

}  // namespace

// Moves the choice by a signed number of steps and stops at the ends instead of wrapping: from row
// 4 of 5, one step down gives 4 again. No step or no rows gives nothing.
std::optional<std::size_t> step_index(std::optional<std::size_t> current, std::size_t count, int steps) {
    if (count == 0 || steps == 0) return std::nullopt;
    std::int64_t base = 0;
    if (current && *current < count) base = std::int64_t(*current);
    else base = steps > 0 ? -1 : std::int64_t(count);
    // The sum is signed, so a step above row 0 becomes negative and is clamped, where an unsigned
    // index would wrap.
    return std::size_t(std::clamp<std::int64_t>(base + steps, 0, std::int64_t(count) - 1));
}

std::optional<std::size_t> nearest_row(std::span<const RowSpan> rows, float y) {
    std::optional<std::size_t> best;
    float best_distance = FLT_MAX;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The distance is zero inside a row, otherwise the distance to its nearer edge. For a row
        // from 10 to 32, y = 36 gives 4.
        const float d = std::max({rows[i].top - y, y - rows[i].bottom, 0.0f});
        // A strict comparison, so of two rows equally near the earlier one wins.
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    return best;
}

std::uint64_t face_id(std::string_view id_salt) { return widgets::id_of(id_salt); }
// Cut to the low 32 bits because the toolkit's own ids are that wide.
std::uint64_t list_id(std::uint64_t face) { return ::window::id_of(face, "popup") & 0xFFFFFFFFu; }

// Draws the rows and finds which one the pointer means, including when it lies between rows or in
// the margin. That can be settled only once all rows are placed, so the loop keeps each response
// and a reserved shape that can be lit afterwards.
Rows list_rows(::window::Context& ctx, std::uint64_t list, std::optional<std::size_t> current, const Options& options,
               bool film) {
    Rows out;
    struct Drawn {
        widgets::Response response;
        int slot;  // the background's place in the paint list
    };
    std::vector<Drawn> drawn;
    drawn.reserve(options.labels.size());
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const widgets::text::Style row_font = film ? widgets::text::style(ctx.fonts(), theme::DISPLAY, FILM_ROW_TEXT)
                                      : widgets::text::style(ctx.fonts(), ::window::PROPORTIONAL, 13.0f);
    const widgets::text::Style tag_font = widgets::text::style(ctx.fonts(), ::window::PROPORTIONAL, TAG_TEXT);
    const float min_height = film ? 24.0f : 22.0f;
    const float width = std::max(ImGui::GetContentRegionAvail().x, 0.0f);
    // The tags may be fewer than the labels; a row beyond them counts as untagged.
    auto tag_of = [&](std::size_t i) { return i < options.tags.size() ? std::string_view(options.tags[i]) : std::string_view(); };
    const theme::Palette& p = theme::PALETTE;
    for (std::size_t i = 0; i < options.labels.size(); ++i) {
        // A line is drawn wherever the tag differs from the row above, so rows with equal tags
        // must be adjacent to form one group.
        if (i > 0 && tag_of(i) != tag_of(i - 1)) ImGui::Separator();
        const ::window::Vec2 text_size = widgets::text::measure(row_font, options.labels[i]);
        const float h = std::max(min_height, text_size.y + 2 * ImGui::GetStyle().FramePadding.y);
        // A placeholder for the row's background, filled in below.
        const int slot = painter.VtxBuffer.Size;
        painter.PrimReserve(6, 4);
        // All four corners sit at one point with a transparent colour, so the shape shows nothing
        // unless it is moved later. Reserving it before the text keeps a late background beneath
        // the label.
        for (int v = 0; v < 4; ++v) painter.PrimWriteVtx({0, 0}, painter._Data->TexUvWhitePixel, 0);
        for (int k : {0, 1, 2, 0, 2, 3}) painter.PrimWriteIdx(ImDrawIdx(painter._VtxCurrentIdx - 4 + k));
        // The row number is part of the id, so rows with equal labels do not share their clicks.
        ImGui::PushID(int(i));
        const ::window::Rect rect = widgets::allocate({width, h});
        const widgets::Response r = widgets::interact(ctx, widgets::id_of("row"), rect, widgets::Sense::Click);
        ImGui::PopID();
        const bool selected = current && *current == i;
        // The current row keeps its selection fill under the pointer.
        if (selected) painter.AddRectFilled({rect.min.x, rect.min.y}, {rect.max.x, rect.max.y}, theme::packed(p.selection_fill), 2.0f);
        else if (r.hovered) painter.AddRectFilled({rect.min.x, rect.min.y}, {rect.max.x, rect.max.y}, theme::packed(p.hovered_weak_fill), 2.0f);
        const float pad = ImGui::GetStyle().FramePadding.x;
        widgets::text::paint(painter, row_font, {rect.min.x + pad, rect.center().y - text_size.y / 2.0f},
                             selected || r.hovered ? p.hovered_text : p.inactive_text, options.labels[i]);
        if (const std::string_view tag = tag_of(i); !tag.empty()) {
            const ::window::Vec2 t = widgets::text::measure(tag_font, tag);
            widgets::text::paint(painter, tag_font, {rect.max.x - 6.0f - t.x, rect.center().y - t.y / 2.0f}, p.weak_text, tag);
        }
        if (r.clicked) out.picked = i;
        drawn.push_back({r, slot});
    }
    ::window::Rect area;
    // When the popup has no recorded rectangle, the window's own bounds serve as the area.
    if (!widgets::popup::last_rect(ctx, list, area)) {
        const ImGuiWindow* window = ImGui::GetCurrentWindow();
        area = {{window->Pos.x, window->Pos.y}, {window->Pos.x + window->Size.x, window->Pos.y + window->Size.y}};
    }
    const ImGuiIO& io = ImGui::GetIO();
    // The flag keeps the list counted as hovered while a pressed item is active; without it the
    // test would fail during a press.
    const bool inside = ImGui::IsMousePosValid() && ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                        ImGui::IsMouseHoveringRect({area.min.x, area.min.y}, {area.max.x, area.max.y}, false);
    // With the pointer outside, a row's own click is still reported but no row counts as hovered.
    if (!inside || drawn.empty()) return out;
    std::vector<RowSpan> spans;
    for (const Drawn& d : drawn) spans.push_back({d.response.rect.min.y, d.response.rect.max.y});
    const std::optional<std::size_t> near = nearest_row(spans, io.MousePos.y);
    if (!near) return out;
    const Drawn& d = drawn[*near];
    // A row that is hovered or current already has its fill, so only another one needs its
    // reserved shape lit.
    if (!d.response.hovered && !(current && *current == *near)) {
        // The list's margins and gaps light the nearest row as if the pointer were on it.
        const ::window::Rect& r = d.response.rect;
        const ImU32 fill = theme::packed(p.hovered_weak_fill);
        const ImVec2 corners[4] = {{r.min.x, r.min.y}, {r.max.x, r.min.y}, {r.max.x, r.max.y}, {r.min.x, r.max.y}};
        for (int v = 0; v < 4; ++v) {
            // The four vertices are rewritten in place, in the corner order that the two triangles
            // were indexed in.
            painter.VtxBuffer[d.slot + v].pos = corners[v];
            painter.VtxBuffer[d.slot + v].col = fill;
        }
    }
    // The press itself picks the nearest row, so a click in a gap or margin counts as well.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) out.picked = *near;
    out.hovered = *near;
    return out;
}

Answer draw(::window::Context& ctx, std::string_view id_salt, const Face& face, std::optional<std::size_t> current,
            const Options& options, bool film, const std::optional<std::string>& key) {
    Answer out;
    const std::uint64_t id = face_id(id_salt);
    const std::uint64_t list = list_id(id);
    ::window::Memory& memory = ctx.memory();
    // Enter on the focused face leaves it (and closes the list), never opens it.
    if (memory.has_focus(id) && ctx.input_mut().consume_if(plain_enter) > 0) {
        widgets::popup::close(list);
        memory.surrender_focus(id);
    }
    out.response = film ? film_button(ctx, id, face.label, face.tag, key) : plain_face(ctx, id, face.label, widgets::popup::is_open(list));
    widgets::popup::toggle_on_click(ctx, list, out.response);
    // Read outside the list and pushed again inside it, so the rows use the same frame padding as
    // the face.
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    if (widgets::popup::begin(ctx, list, out.response.rect, out.response.rect.width())) {
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, padding);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
        if (film) {
            const float inner = out.response.rect.width() - 2 * ImGui::GetStyle().WindowPadding.x;
            // An invisible item of no height that gives the film list's content at least the
            // face's inner width.
            if (inner > 0) ImGui::Dummy({inner, 0.0f});
        }
        const Rows rows = list_rows(ctx, list, current, options, film);
        out.hovered = rows.hovered;
        out.picked = rows.picked;
        ImGui::PopStyleVar(2);
        // Must come before popup::end(), while the list is still the current popup.
        if (rows.picked) ImGui::CloseCurrentPopup();
        widgets::popup::end(ctx, list);
    }
    // Comes last, so an arrow step replaces a row picked by the pointer in the same frame. At
    // either end of the list it reports the current row again.
    if (const std::optional<std::size_t> to = step_index(current, options.labels.size(), widgets::arrow_steps(ctx, id)))
        out.picked = to;
    return out;
}

}  // namespace app::dropdown
