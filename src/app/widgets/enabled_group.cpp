#include "app/widgets/enabled_group.hpp"

#include <bit>
#include <cstdint>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/widgets/access.hpp"
#include "app/widgets/interact.hpp"
#include "window/context.hpp"

namespace app::widgets {

void enabled_group(::window::Context& ctx, bool enabled, std::string_view note, const std::function<void()>& contents) {
    ImGui::BeginGroup();
    if (!enabled) ImGui::BeginDisabled();
    contents();
    if (!enabled) ImGui::EndDisabled();
    ImGui::EndGroup();
    if (enabled) return;
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    // Two disabled groups at different places never share the identity.
    const std::string salt = "disabled-group/" + std::to_string(std::bit_cast<std::uint32_t>(lo.x)) + "/" +
                             std::to_string(std::bit_cast<std::uint32_t>(lo.y));
    access::node(ctx, interact(ctx, id_of(salt), {{lo.x, lo.y}, {hi.x, hi.y}}, Sense::Hover), ::window::Role::Area, {});
    // The rows' own items may claim the hover; the group's area answers anyway.
    const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                         ImGui::IsMouseHoveringRect(lo, hi);
    if (hovered) ImGui::SetTooltip("%.*s", int(note.size()), note.data());
}

}  // namespace app::widgets
