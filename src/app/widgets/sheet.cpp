/*
 * Draws a modal form from top to bottom in each frame: the title, the caller's fields, then two
 * buttons aligned to the column's right edge. The fields come before the buttons because the state
 * they return supplies the confirming button's label and whether it is enabled. A button click and
 * the modal's keys are then merged into one answer, and end_modal is told whether there is one.
 */
#include "app/widgets/sheet.hpp"

#include <algorithm>

#include <imgui.h>

#include "app/theme/theme.hpp"
#include "app/widgets/alert.hpp"
#include "app/widgets/alert_buttons.hpp"
#include "app/widgets/modal.hpp"
#include "i18n/i18n.hpp"
#include "window/context.hpp"

namespace app::dialog {

std::optional<bool> sheet(::window::Context& ctx, std::string_view id, std::string_view title, float width,
                          const std::function<FormState()>& form) {
    std::optional<Modal> modal = begin_modal(ctx, id);
    if (!modal) return std::nullopt;
    const float left = ImGui::GetCursorScreenPos().x;
    // Read before the spacing is set to zero, or the two buttons would touch.
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0f, 0.0f});
    ImGui::Dummy({width, 0.0f});

    ImGui::PushFont(ctx.fonts().get(theme::BOLD, ALERT_TITLE_SIZE));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    // The wrap position counts from the window's left edge, while `left` is a screen coordinate.
    ImGui::PushTextWrapPos(left + width - ImGui::GetWindowPos().x);
    ImGui::TextUnformatted(title.data(), title.data() + title.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ImGui::Dummy({0.0f, 12.0f});
    // Restored before the form runs, so the caller's fields keep the normal spacing.
    ImGui::PopStyleVar();

    const FormState state = form ? form() : FormState{};

    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0f, 0.0f});
    ImGui::Dummy({0.0f, 16.0f});
    // From the right: the confirming button at the edge, Cancel before it.
    const std::string_view cancel_label = i18n::text("styles.cancel");
    const float padding = ImGui::GetStyle().FramePadding.x;
    auto width_of = [&](std::string_view label) {
        // With a padding of 8, a label 70 wide gives 86, while one of 40 stays at the minimum of
        // 80.
        return std::max(SHEET_BUTTON_WIDTH, ImGui::CalcTextSize(label.data(), label.data() + label.size()).x + 2 * padding);
    };
    const float confirm_w = width_of(state.confirm_label);
    const float cancel_w = width_of(cancel_label);
    const float y = ImGui::GetCursorScreenPos().y;
    std::optional<bool> clicked;
    ImGui::SetCursorScreenPos({left + width - confirm_w - gap - cancel_w, y});
    if (plain_button(cancel_label, {cancel_w, SHEET_BUTTON_HEIGHT})) clicked = false;
    ImGui::SetCursorScreenPos({left + width - confirm_w, y});
    if (default_button(state.confirm_label, {confirm_w, SHEET_BUTTON_HEIGHT}, state.can_confirm)) clicked = true;
    ImGui::PopStyleVar();

    const std::optional<bool> answer = sheet_answer(clicked, state.can_confirm, modal->keys);
    end_modal(answer.has_value());
    return answer;
}

}  // namespace app::dialog
