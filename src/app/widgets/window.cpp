#include "app/widgets/window.hpp"

#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "app/theme/theme.hpp"
#include "window/context.hpp"

namespace app::widgets::window {

namespace {

ImVec4 vec(::window::Color32 c) { return ImVec4(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f); }

}  // namespace

Drawn secondary_window(::window::Context& ctx, std::string_view id, std::string_view title,
                       ::window::Vec2 inner_size, Inside inside, bool raise, const std::function<void()>& contents) {
    (void)ctx;
    Drawn drawn;
    // "###" keeps the window's identity while its title changes (the
    // Settings window is titled by its pane).
    const std::string name = fmt::format("{}###{}", title, id);
    // The title bar a little taller than a row of controls, its text off
    // the window's edge.
    const ImVec2 title_padding{10.0f, 6.0f};
    const float title_bar = ImGui::GetFontSize() + 2.0f * title_padding.y;
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, {0.5f, 0.5f});
    ImGui::SetNextWindowSize({inner_size.x, inner_size.y + title_bar}, ImGuiCond_Always);
    if (raise) ImGui::SetNextWindowFocus();
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav;
    const bool panel = inside == Inside::Panel;
    if (panel) {
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
        ImGui::PushStyleColor(ImGuiCol_WindowBg, vec(theme::PALETTE.panel_fill));
    }
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, title_padding);
    bool open = true;
    const bool shown = ImGui::Begin(name.c_str(), &open, flags);
    ImGui::PopStyleVar();
    if (panel) {
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
    }
    if (shown && contents) contents();
    drawn.focused = shown && ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
    ImGui::End();
    drawn.closed = !open;
    return drawn;
}

bool needs_resize(float kept_height, float needed_height) { return std::fabs(needed_height - kept_height) > 0.5f; }

}  // namespace app::widgets::window
