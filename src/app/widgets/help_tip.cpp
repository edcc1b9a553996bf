/*
 * Adds explanations to controls that are already drawn, and composes a button from an icon and a
 * text. The tip works from the response of a control sensed earlier, so it is called after that
 * control and passes the response on for chaining. The button lets the toolkit draw and sense an
 * empty frame, then paints its content over it.
 */
#include "app/widgets/help_tip.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>

#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/icon.hpp"
#include "i18n/i18n.hpp"
#include "window/context.hpp"

namespace app::widgets {

const Response& help_tip(::window::Context& ctx, const Response& response, std::string_view tip,
                         bool with_reset_hint) {
    // Comes before the hover test, so accessibility gets the description whether or not the
    // pointer is there.
    access::describe(ctx, response, tip);
    if (!response.hovered) return response;
    // Nothing opens over the rows while a control is dragged.
    if (response.held || (ImGui::IsAnyItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left))) return response;
    ImGui::BeginTooltip();
    // The wrap position is measured from the tooltip window's own left edge, hence the cursor
    // offset; it stays in force for the hint too, until popped.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + TIP_WRAP);
    ImGui::TextUnformatted(tip.data(), tip.data() + tip.size());
    if (with_reset_hint) {
        ImGui::Dummy({0.0f, 2.0f - ImGui::GetStyle().ItemSpacing.y});
        const std::string_view hint = i18n::text("help.reset_hint");
        ImGui::PushStyleColor(ImGuiCol_Text, theme::packed(theme::PALETTE.weak_text));
        ImGui::TextUnformatted(hint.data(), hint.data() + hint.size());
        ImGui::PopStyleColor();
    }
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
    return response;
}

bool icon_button(::window::Context& ctx, std::string_view icon_name, std::string_view label) {
    // The label sets the identity, since the inner button is named "##b" each time. Two buttons
    // with the same label in one ID scope would clash.
    const std::string id = std::string(label) + "##icon";
    ImGui::PushID(id.c_str());
    const float icon = 14.0f;
    const ImVec2 text = ImGui::CalcTextSize(label.data(), label.data() + label.size());
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 size(icon + style.ItemInnerSpacing.x + text.x + style.FramePadding.x * 2,
                      std::max(icon, text.y) + style.FramePadding.y * 2);
    // Read before the button is submitted, because that moves the cursor on and the content is
    // placed relative to the button's corner.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::Button("##b", size);
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const ImU32 tint = ImGui::GetColorU32(ImGuiCol_Text);
    const ImVec2 icon_at(at.x + style.FramePadding.x, at.y + (size.y - icon) / 2);
    const ImVec4 text_colour = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    // Clamped first, so an out-of-range style colour cannot wrap around; 0.5 gives 127.5 and
    // rounds to 128.
    const auto byte = [](float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    icon::paint(ctx, painter, icon_name, ::window::Rect::from_min_size({icon_at.x, icon_at.y}, {icon, icon}),
                {byte(text_colour.x), byte(text_colour.y), byte(text_colour.z), byte(text_colour.w)});
    painter.AddText({icon_at.x + icon + style.ItemInnerSpacing.x, at.y + (size.y - text.y) / 2}, tint, label.data(),
                    label.data() + label.size());
    ImGui::PopID();
    return clicked;
}

}  // namespace app::widgets
