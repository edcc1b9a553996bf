/*
 * Draws one frame of the search card and hands back what the pointer and the keyboard did to it.
 * draw_box opens a borderless window that fits its own height, stacks the query row, the grouped
 * results or the no-results lines, and the selected row's note, then paints the card behind them.
 * One running index counts the rows across all groups, and the selection, clicks and pointer
 * reports all use it. The list's measured height is kept in the toolkit's window storage, so a
 * change in the results settles one frame later.
 */
#include "app/windows/search/box.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/icon.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/keycap.hpp"
#include "app/widgets/section_header.hpp"
#include "app/widgets/text.hpp"
#include "i18n/i18n.hpp"
#include "window/context.hpp"

namespace app::omnibox {

namespace {

using window::Color32;
using window::Rect;
using window::Vec2;
namespace text = widgets::text;

constexpr Color32 FILL{36, 36, 36, 255};
constexpr Color32 STROKE{56, 56, 56, 255};
constexpr Color32 LINE{52, 52, 52, 255};
constexpr Color32 DIM{143, 143, 143, 255};
constexpr Color32 SELECTED_FILL{76, 76, 76, 255};
constexpr Color32 CAP_LINE{72, 72, 72, 255};
constexpr float ROUNDING = 8.0f;
constexpr float FIELD_FONT = 15.0f;
constexpr float LABEL_FONT = 13.5f;
constexpr float SMALL_FONT = 12.0f;
constexpr float ICON = 14.0f;
constexpr float SIDE = 14.0f;
constexpr float ARROW_ROOM = 28.0f;  // from "⌘1" to the label of a numbered row

ImVec2 im(Vec2 v) { return {v.x, v.y}; }

// The integer division drops the remainder: {165, 165, 165, 255} becomes {82, 82, 82, 127}.
Color32 faded(Color32 c) {
    // Colours are premultiplied: half opacity halves every channel.
    return {std::uint8_t(c[0] / 2), std::uint8_t(c[1] / 2), std::uint8_t(c[2] / 2), std::uint8_t(c[3] / 2)};
}

// The toolkit grows the query as the user types.
int grow(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* query = static_cast<std::string*>(data->UserData);
        // BufTextLen leaves out the closing NUL, which std::string keeps by itself. The resize may
        // move the text to new storage, and the toolkit goes on writing through Buf, so the new
        // pointer has to be handed back.
        query->resize(std::size_t(data->BufTextLen));
        data->Buf = query->data();
    }
    return 0;
}

// The query row; true when the text changed.
bool field(window::Context& ctx, std::string& query, const BoxIn& in, float width, bool* typing) {
    const Vec2 top_left{ImGui::GetCursorScreenPos().x, ImGui::GetCursorScreenPos().y};
    const float middle = top_left.y + FIELD_HEIGHT / 2.0f;
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    icon::paint(ctx, painter, icon::MAGNIFYING_GLASS,
                Rect::from_center_size({top_left.x + SIDE + ICON / 2.0f, middle}, {ICON, ICON}), DIM);

    // The badge of a multiple selection at the row's end.
    float badge_room = 0.0f;
    // The badge is measured before the field is placed, because its width and a gap of 12 come off
    // the field's room. With one photo or none the field keeps the whole row.
    if (in.photos > 1) {
        const text::Style small = text::style(ctx.fonts(), window::PROPORTIONAL, SMALL_FONT);
        const std::string badge =
            i18n::fill(i18n::text("panel.selection_export"), {{"n", static_cast<long long>(in.photos)}});
        const Vec2 size = text::measure(small, badge);
        text::paint(painter, small, {top_left.x + width - SIDE - size.x, middle - size.y / 2.0f}, DIM, badge);
        badge_room = size.x + 12.0f;
    }

    // The font is pushed before the frame height is asked for, since that height follows the
    // current font; otherwise the field would sit off the row's middle.
    ImFont* font = ctx.fonts().get(window::PROPORTIONAL, FIELD_FONT);
    ImGui::PushFont(font);
    const float left = SIDE + ICON + 6.0f;
    // A row 600 wide without a badge leaves 600 - 34 - 14 = 552. The floor of 1 matters because
    // the toolkit reads a width of zero as its default and a negative one as a distance from the
    // right edge.
    const float field_width = std::max(width - left - SIDE - badge_room, 1.0f);
    ImGui::SetCursorScreenPos({top_left.x + left, middle - ImGui::GetFrameHeight() / 2.0f});
    ImGui::PushStyleColor(ImGuiCol_FrameBg, theme::packed({0, 0, 0, 0}));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0.0f, ImGui::GetStyle().FramePadding.y});
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::SetNextItemWidth(field_width);
    // This focuses the next widget submitted, so no other widget may come between it and the
    // input.
    if (in.focus_field) ImGui::SetKeyboardFocusHere();
    const std::string hint(i18n::text("omnibox.placeholder"));
    // Escape ends the field's editing inside the call: it had the keyboard
    // when it was active before the call as well.
    const bool was_active = ImGui::GetActiveID() == ImGui::GetID("##query");
    // The size passed counts the NUL, hence capacity plus one. Text that outgrows it goes through
    // grow, which needs the string itself as its user data.
    const bool edited = ImGui::InputTextWithHint("##query", hint.c_str(), query.data(), query.capacity() + 1,
                                                 ImGuiInputTextFlags_CallbackResize, grow, &query);
    *typing = was_active || ImGui::IsItemActive();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    ImGui::PopFont();

    // The cursor returns to the row's corner and one item of fixed size claims the row, so what
    // follows starts exactly FIELD_HEIGHT lower whatever height the field took.
    ImGui::SetCursorScreenPos(im(top_left));
    ImGui::Dummy({width, FIELD_HEIGHT});
    // The half point puts the centre of the one-point line inside the row's last point, which
    // keeps it sharp and within the row.
    painter.AddLine({top_left.x, top_left.y + FIELD_HEIGHT - 0.5f}, {top_left.x + width, top_left.y + FIELD_HEIGHT - 0.5f},
                    theme::packed(LINE), 1.0f);
    return edited;
}

struct RowOut {
    bool clicked = false;
    bool hovered = false;
};

// One result row across the available width.
RowOut result_row(window::Context& ctx, const index::Entry& entry, bool selected, std::optional<std::size_t> number,
                  std::size_t n) {
    const float width = widgets::available_width();
    const Rect row = widgets::allocate({width, ROW_HEIGHT});
    // Every row asks for the same "row" id, so the flat index on the id stack is what tells them
    // apart.
    ImGui::PushID(int(n));
    const widgets::Response r = widgets::interact(ctx, widgets::id_of("row"), row, widgets::Sense::Click);
    ImGui::PopID();
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    if (selected) painter.AddRectFilled(im(row.min), im(row.max), theme::packed(SELECTED_FILL), 4.0f);

    const RowColours c = row_colours(selected, entry.enabled);
    const text::Style label_font = text::style(ctx.fonts(), window::PROPORTIONAL, LABEL_FONT);
    const text::Style small = text::style(ctx.fonts(), window::PROPORTIONAL, SMALL_FONT);
    const float middle = row.center().y;

    float left = row.min.x + ROW_INSET;
    if (number) {
        // The label starts at least ARROW_ROOM in, so short marks line up their labels; a mark 30
        // wide needs 38 and pushes its label further.
        const std::string mark = fmt::format("Ctrl+{}", *number);
        const Vec2 size = text::measure(small, mark);
        text::paint(painter, small, {left, middle - size.y / 2.0f}, c.weak, mark);
        left += std::max(ARROW_ROOM, size.x + 8.0f);
    }
    // The right edge moves inwards as parts are painted: the key cap outermost, then the value.
    // From 592, a cap of 20 leaves 564 and a value of 30 then leaves 522 for the label to end at.
    float right = row.max.x - ROW_INSET;
    if (entry.key) {
        const float cap = widgets::keycap::paint_key_lined(ctx, *entry.key, c.weak, CAP_LINE, right, middle);
        right -= cap + 8.0f;
    }
    if (entry.value) {
        const Vec2 size = text::measure(small, *entry.value);
        text::paint(painter, small, {right - size.x, middle - size.y / 2.0f}, c.weak, *entry.value);
        right -= size.x + 12.0f;
    }

    // The label and its context on one line, cut with "…" where the room ends.
    const float room = std::max(right - left, 0.0f);
    const std::string label = row_label(entry);
    // The accessibility node gets the whole label, even when the painted one is cut below.
    window::AccessNode& node = widgets::access::node(ctx, r, window::Role::SelectableLabel, label);
    node.enabled = entry.enabled;
    node.selected = selected;
    const Vec2 label_size = text::measure(label_font, label);
    // A label that has to be cut uses up the room, so the context is painted only after a label
    // that fits whole.
    if (label_size.x > room) {
        const std::string cut = text::elided(label_font, label, room);
        text::paint(painter, label_font, {left, middle - label_size.y / 2.0f}, c.strong, cut);
    } else {
        text::paint(painter, label_font, {left, middle - label_size.y / 2.0f}, c.strong, label);
        if (!entry.context.empty()) {
            const float context_left = left + label_size.x + 8.0f;
            const std::string context = text::elided(small, entry.context, right - context_left);
            const Vec2 size = text::measure(small, context);
            text::paint(painter, small, {context_left, middle - size.y / 2.0f}, c.weak, context);
        }
    }
    return {r.clicked, r.hovered};
}

// The results in their groups, scrolled within the list's greatest
// height. The content's height is measured each frame and used in the next.
void result_list(window::Context& ctx, const BoxIn& in, float width, BoxOut& out,
                 std::optional<std::string>& note) {
    // The storage and the id are taken before BeginChild, while the outer window is current;
    // inside the child both would belong to the child. The first frame has no measurement and
    // assumes four rows, 100 points.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID measured = ImGui::GetID("results-height");
    const float last = storage->GetFloat(measured, ROW_HEIGHT * 4.0f);
    // Content taller than list_max keeps the child at that height and scrolls inside it.
    const float height = std::min(last, in.place.list_max);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {6.0f, 4.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
    ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::packed({0, 0, 0, 0}));
    // A child without a border ignores the window padding unless the flag asks for it. The floor
    // of 1 avoids a height of zero, which the toolkit takes as all the space left.
    ImGui::BeginChild("results", {width, std::max(height, 1.0f)}, false, ImGuiWindowFlags_AlwaysUseWindowPadding);
    // Hovering counts only while the pointer moves. Otherwise rows scrolled under a resting
    // pointer by the arrow keys would be reported as pointed at.
    const bool pointer_moved = ctx.input().pointer_delta.x != 0.0f || ctx.input().pointer_delta.y != 0.0f;
    // Runs on from group to group: after a first group of three rows the second group starts at 3.
    // in.selected has to be counted the same way.
    std::size_t n = 0;
    for (const auto& [group, entries] : *in.groups) {
        widgets::subheading(ctx, index::title(group));
        for (const index::Entry& e : entries) {
            const bool selected = n == in.selected;
            // The number is the flat index plus one, so the recent rows count from 1 only when
            // their group comes first.
            const std::optional<std::size_t> number =
                group == index::Group::Recent ? std::optional<std::size_t>(n + 1) : std::nullopt;
            const RowOut row = result_row(ctx, e, selected, number, n);
            if (selected) {
                note = e.note;
                // Scrolling aims at the item just laid out, so this has to follow the row
                // directly; 0.5 centres it in the list.
                if (in.scroll_to_selected) ImGui::SetScrollHereY(0.5f);
            }
            if (row.hovered && pointer_moved) out.pointed = n;
            if (row.clicked) out.clicked = n;
            ++n;
        }
    }
    // The cursor's position already includes the top padding and does not depend on the scrolling;
    // the 4 added is the bottom padding.
    const float content = ImGui::GetCursorPosY() + 4.0f;
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    // The new height takes effect only in the next frame, so one is asked for. The tolerance of
    // half a point keeps rounding differences from causing endless repaints.
    if (std::fabs(content - last) > 0.5f) {
        storage->SetFloat(measured, content);
        ctx.request_repaint();
    }
}

// A block of dim lines with margins.
void dim_block(window::Context& ctx, std::initializer_list<std::string_view> lines, float width, float top,
               float bottom, float size) {
    const text::Style style = text::style(ctx.fonts(), window::PROPORTIONAL, size);
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    ImGui::Dummy({width, top});
    for (std::string_view line : lines) {
        const std::string cut = text::elided(style, line, width - 2.0f * SIDE);
        const Vec2 at{ImGui::GetCursorScreenPos().x + SIDE, ImGui::GetCursorScreenPos().y};
        const Vec2 size = text::measure(style, cut);
        text::paint(painter, style, at, DIM, cut);
        // The 2 points separate the lines, because draw_box sets the item spacing to zero.
        ImGui::Dummy({width, size.y + 2.0f});
    }
    ImGui::Dummy({width, bottom});
}

}  // namespace

// Call it after the field was drawn in the frame. Clearing the active widget is not enough: an
// active field has already asked for text input in the next frame, and the zero overrides that
// request.
void release_keyboard() {
    ImGui::ClearActiveID();
    ImGui::GetCurrentContext()->WantTextInputNextFrame = 0;
}

// Disabling is applied after the selection's colours are chosen, so a disabled selected row is
// still told apart: its strong text is 117, against 82 when it is not selected.
RowColours row_colours(bool selected, bool enabled) {
    RowColours c = selected ? RowColours{{235, 235, 235, 255}, {195, 195, 195, 255}}
                            : RowColours{{165, 165, 165, 255}, {143, 143, 143, 255}};
    if (!enabled) c = {faded(c.strong), faded(c.weak)};
    return c;
}

std::string row_label(const index::Entry& entry) {
    if (!entry.detail) return entry.name;
    return fmt::format("{} \u2192 {}", *entry.detail, entry.name);
}

BoxOut draw_box(window::Context& ctx, std::string& query, const BoxIn& in) {
    BoxOut out;
    const float width = in.place.width;
    ImGui::SetNextWindowPos({in.place.left, in.place.top});
    // Equal least and greatest widths pin the width, while the height is left to the automatic
    // sizing.
    ImGui::SetNextWindowSizeConstraints({width, 0.0f}, {width, FLT_MAX});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0f, 0.0f});
    ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::packed({0, 0, 0, 0}));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoNav;
    ImGui::Begin("omnibox", nullptr, flags);
    // Done every frame, so a window brought forward meanwhile does not stay over the box.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    // The card and its shadow go under the contents once their height is known.
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    // Merging lays channel 0 below channel 1 whatever the order of painting. The contents go into
    // 1 first, and the card is added to 0 at the end.
    painter.ChannelsSplit(2);
    painter.ChannelsSetCurrent(1);
    const ImVec2 top = ImGui::GetCursorScreenPos();

    out.edited = field(ctx, query, in, width, &out.typing);
    std::optional<std::string> note;
    // in.groups must point to results, even empty ones, as it is read without a null check. With
    // no results and a blank query the card is the query row alone.
    if (!in.groups->empty()) {
        result_list(ctx, in, width, out, note);
    } else if (!in.blank) {
        dim_block(ctx, {i18n::text("omnibox.nothing"), i18n::text("omnibox.nothing_fix")}, width, 12.0f, 12.0f,
                  13.0f);
    }
    if (note) dim_block(ctx, {*note}, width, 6.0f, 6.0f, SMALL_FONT);

    // With no item spacing the cursor stands right at the bottom of the last block, which gives
    // the card's true height.
    out.rect = Rect{{top.x, top.y}, {top.x + width, ImGui::GetCursorScreenPos().y}};
    painter.ChannelsSetCurrent(0);
    // The shadow reaches beyond the window, whose own clipping would cut it off.
    painter.PushClipRectFullScreen();
    theme::paint_shadow(painter, out.rect, ROUNDING, theme::WINDOW_SHADOW);
    painter.PopClipRect();
    painter.AddRectFilled(im(out.rect.min), im(out.rect.max), theme::packed(FILL), ROUNDING);
    // Half a point inwards on each side keeps the one-point outline inside the card.
    painter.AddRect({out.rect.min.x + 0.5f, out.rect.min.y + 0.5f}, {out.rect.max.x - 0.5f, out.rect.max.y - 0.5f},
                    theme::packed(STROKE), ROUNDING, 0, 1.0f);
    painter.ChannelsMerge();
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    return out;
}

}  // namespace app::omnibox
