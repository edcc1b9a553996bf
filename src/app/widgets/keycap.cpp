/*
 * Draws shortcut texts in two forms: as an outlined cap beside a control, and as plain text at the
 * right of a popup menu row. Caps are measured and sized with box_width, then painted directly
 * into the current window's draw list. Menu rows leave clicking, hovering and closing to the
 * toolkit's Selectable and only add the shortcut on top of it.
 */
#include "app/widgets/keycap.hpp"

#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/theme/theme.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/text.hpp"
#include "window/context.hpp"

namespace app::widgets::keycap {

// Works leftwards from `right`: a text 12 wide gets a box of 20, so with `right` at 100 the box
// starts at 80 and the text at (80 + 100 - 12) / 2 = 84, leaving 4 on either side.
float paint_key_lined(::window::Context& ctx, std::string_view key, ::window::Color32 text_colour,
                      ::window::Color32 outline, float right, float cy) {
    const text::Style font = text::style(ctx.fonts(), ::window::PROPORTIONAL, TEXT_SIZE);
    const ::window::Vec2 size = text::measure(font, key);
    const float width = box_width(size.x);
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const ImVec2 lo(right - width, cy - 7.5f);
    const ImVec2 hi(right, cy + 7.5f);
    painter.AddRect({lo.x + 0.5f, lo.y + 0.5f}, {hi.x - 0.5f, hi.y - 0.5f}, theme::packed(outline), 3.0f, 0, 1.0f);
    text::paint(painter, font, {(lo.x + hi.x - size.x) / 2.0f, cy - size.y / 2.0f}, text_colour, key);
    return width;
}

Response keycap(::window::Context& ctx, std::string_view key) {
    const text::Style font = text::style(ctx.fonts(), ::window::PROPORTIONAL, TEXT_SIZE);
    // Measured in the same style paint_key_lined uses, so the room taken equals the box painted.
    const float width = box_width(text::measure(font, key).x);
    Response r;
    r.rect = allocate({width, interact_height()});
    paint_key_lined(ctx, key, CAP_TEXT, CAP_OUTLINE, r.rect.max.x, r.rect.center().y);
    return r;
}

Response menu_button(::window::Context& ctx, std::string_view label, std::optional<std::string_view> shortcut,
                     bool enabled) {
    const text::Style font = text::style(ctx.fonts(), ::window::PROPORTIONAL, ::window::Fonts::DEFAULT_SIZE);
    const ImGuiStyle& style = ImGui::GetStyle();
    // The row is wide enough for the label, a gap and the shortcut, and
    // as wide as the menu once the menu is wider.
    const float shortcut_width = shortcut ? text::measure(font, *shortcut).x : 0.0f;
    // For a label 60 wide, a shortcut 30 wide and a spacing of 8, the row asks for 60 + 16 + 30 =
    // 106.
    const float wanted = text::measure(font, label).x + (shortcut ? style.ItemSpacing.x * 2.0f + shortcut_width : 0.0f);
    // Passing false does not re-enable a row inside an outer disabled scope. The matching
    // EndDisabled is needed whatever `enabled` is.
    ImGui::BeginDisabled(!enabled);
    // The part from ## on is not shown but counts towards the identity, so two rows with the same
    // label in one menu would clash.
    const std::string id = std::string(label) + "##menu";
    Response r;
    r.enabled = enabled;
    r.clicked = ImGui::Selectable(id.c_str(), false, ImGuiSelectableFlags_None, {wanted, 0.0f});
    // These calls ask about the last item, so they must directly follow the Selectable. A disabled
    // row does not report hovering, and its shortcut keeps the plain colour.
    r.hovered = ImGui::IsItemHovered();
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    r.rect = {{lo.x, lo.y}, {hi.x, hi.y}};
    if (shortcut) {
        // Right-aligned in the row the toolkit placed.
        const float right = std::max(hi.x, ImGui::GetCurrentWindow()->WorkRect.Max.x);
        const float y = (lo.y + hi.y) / 2.0f - font.size / 2.0f;
        text::paint(*ImGui::GetWindowDrawList(), font, {right - shortcut_width, y},
                    r.hovered ? SHORTCUT_HOVERED : SHORTCUT, *shortcut);
    }
    ImGui::EndDisabled();
    return r;
}

}  // namespace app::widgets::keycap
