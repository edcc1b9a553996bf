/*
 * Lays out a setting's row: a fixed-width name on the left and the caller's control in what
 * remains. label_cell allocates the cell, shortens the name to fit, senses clicks on the visible
 * text and paints the changed dot. reset_row calls it first, turns its double click into the reset
 * flag, then places the control beside it and finally claims the whole row as one item, so that
 * the next row starts below both.
 */
#include "app/widgets/label_cell.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/help_tip.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/keycap.hpp"
#include "app/widgets/text.hpp"
#include "window/context.hpp"

namespace app::widgets {

::window::Color32 label_colour(bool changed) {
    const ::window::Color32 base = theme::PALETTE.text;
    if (changed) return base;
    ::window::Color32 out;
    // Adding 0.5 before the floor rounds to nearest: 255 × 0.85 is 216.75, which floor alone would
    // cut to 216.
    for (int i = 0; i < 4; ++i) out[i] = std::uint8_t(std::floor(base[i] * 0.85 + 0.5));
    return out;
}

::window::Color32 dot_colour(std::uint8_t accent) {
    // Tested before the cast, so a value outside the accent range does not reach theme::color; 0
    // takes the same near-white.
    if (accent == 0 || accent >= theme::ACCENT_COUNT) return {236, 236, 236, 255};
    return theme::color(theme::Accent(accent));
}

// The 6 matches the gap label_cell leaves between the cap and the cell's right edge. A key 5 wide
// takes 15 + 6 = 21, which leaves 108 - 21 = 87 for the name.
float key_cap_room(std::optional<float> key_text_width) {
    return key_text_width ? keycap::box_width(*key_text_width) + 6.0f : 0.0f;
}

Response label_cell(::window::Context& ctx, std::string_view label, bool changed,
                    const std::optional<std::string>& key_cap) {
    const float h = interact_height();
    const text::Style body = text::style(ctx.fonts(), ::window::PROPORTIONAL, 13.0f);
    std::optional<float> key_width;
    if (key_cap) key_width = text::measure(text::style(ctx.fonts(), ::window::PROPORTIONAL, keycap::TEXT_SIZE), *key_cap).x;
    const float room = LABEL_CELL_WIDTH - key_cap_room(key_width);
    const ::window::Rect cell = allocate({LABEL_CELL_WIDTH, h});
    const std::string shown = text::elided(body, label, room);
    const ::window::Vec2 size = text::measure(body, shown);
    const float cy = cell.center().y;
    const ::window::Rect text_rect{{cell.min.x, cy - size.y / 2}, {cell.min.x + size.x, cy + size.y / 2}};
    // Only the visible text answers the pointer, not the rest of the cell. The identity comes from
    // the full label, so shortening the text does not change it.
    const Response r = interact(ctx, id_of(std::string("label:") + std::string(label)), text_rect, Sense::Click);
    access::node(ctx, r, ::window::Role::Label, label);
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    // The label's colour is premultiplied; the toolkit blends straight alpha.
    text::paint(painter, body, text_rect.min, theme::straight(label_colour(changed)), shown);
    // A shortened name is given in full on hover. The length is passed because a string_view need
    // not be null-terminated.
    if (shown != label && r.hovered) ImGui::SetTooltip("%.*s", int(label.size()), label.data());
    if (key_cap)
        keycap::paint_key_lined(ctx, *key_cap, {143, 143, 143, 255}, {72, 72, 72, 255}, cell.max.x - 6.0f, cy);
    if (changed) {
        const ::window::Color32 dot = dot_colour(theme::CURRENT_ACCENT.load(std::memory_order_relaxed));
        painter.AddCircleFilled({text_rect.min.x - 7.0f, cy}, 2.0f, theme::packed(dot), 12);
    }
    return r;
}

void reset_row(::window::Context& ctx, std::string_view label, Changed changed, bool& reset, std::string_view tip,
               const std::function<void()>& control) {
    const float h = interact_height();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float right = start.x + available_width();
    // Scopes the identities of the name and the control to this row, so controls with equal names
    // in differently labelled rows stay apart.
    ImGui::PushID(label.data(), label.data() + label.size());
    const Response name = label_cell(ctx, label, changed == Changed::Yes, std::nullopt);
    reset = changed != Changed::Absent && name.double_clicked;
    help_tip(ctx, name, tip, changed != Changed::Absent);
    const float x = start.x + LABEL_CELL_WIDTH + theme::ITEM_GAP_X;
    // label_cell's allocation moved the cursor to the next line; this brings it back up beside the
    // name.
    ImGui::SetCursorScreenPos({x, start.y});
    // The group makes whatever `control` draws one item, whose rectangle gives the row's height
    // below.
    ImGui::BeginGroup();
    // Clamped because the toolkit reads a negative width as a distance from the right edge.
    ImGui::PushItemWidth(std::max(right - x, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {theme::ITEM_GAP_X, theme::ITEM_GAP_Y});
    {
        // The control's own width is what is left of the row.
        const RightEdge edge(right);
        control();
    }
    ImGui::PopStyleVar();
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    ImGui::PopID();
    // The row is at least one interact height tall.
    const float bottom = std::max(ImGui::GetItemRectMax().y, start.y + h);
    // Goes back to the row's start and covers it with one blank item. With an interact height of
    // 20, a control 15 tall still gives a row of 20, and one 50 tall gives 50.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy({right - start.x, bottom - start.y});
}

}  // namespace app::widgets
