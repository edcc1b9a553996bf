/*
 * Writes the text straight into an ImGui tooltip window, with the wrap position pushed and popped
 * around it.
 */
#include "app/panel/export/tooltip.hpp"

#include <imgui.h>

#include "app/widgets/help_tip.hpp"

namespace app::export_tab {

void tooltip(std::string_view tip) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(widgets::TIP_WRAP);
    // Both ends are passed because a string_view need not end in a null byte.
    ImGui::TextUnformatted(tip.data(), tip.data() + tip.size());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

}  // namespace app::export_tab
