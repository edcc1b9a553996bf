#include "app/list/photo_panel.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/shell/state.hpp"
#include "app/theme/theme.hpp"
#include "app/widgets/interact.hpp"

namespace app::browser {

float panel_width(float stored) {
    if (!std::isfinite(stored)) return PANEL_WIDTH;
    return std::clamp(stored, PANEL_MIN, PANEL_MAX);
}

float photo_panel(State& state, window::Context& ctx, const window::Rect& area, Outcome& outcome) {
    const float width = panel_width(state.list.width);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                   ImGuiWindowFlags_NoFocusOnAppearing |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                   ImGuiWindowFlags_NoNav;
    ImGui::SetNextWindowPos({area.min.x, area.min.y});
    ImGui::SetNextWindowSize({width, area.height()});
    ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::packed(theme::PALETTE.panel_fill));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::Begin("photos", nullptr, flags);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();

    outcome = browser(state, ctx);

    ImGui::End();

    // The right edge resizes the panel: a thin window of its own over the
    // border, so neither the list's scroll area nor the viewer takes the drag.
    ImGui::SetNextWindowPos({area.min.x + width - EDGE_GRIP / 2.0f, area.min.y});
    ImGui::SetNextWindowSize({EDGE_GRIP, area.height()});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1.0f, 1.0f});
    ImGui::Begin("photos-edge", nullptr, flags | ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar(2);
    // Above the list and the viewer whichever window the toolkit made first,
    // under every other window (popups, menus, secondary windows).
    widgets::raise_just_above({"photos", "centre", "controls", "controls-edge"});
    ImGui::InvisibleButton("edge", {EDGE_GRIP, std::max(area.height(), 1.0f)});
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ctx.set_cursor(window::Cursor::ResizeHorizontal);
    if (ImGui::IsItemActive() && ImGui::IsMousePosValid()) {
        state.list.width = panel_width(ImGui::GetIO().MousePos.x - area.min.x);
    }
    ImGui::End();
    return width;
}

}  // namespace app::browser
