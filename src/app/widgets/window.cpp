#include "app/widgets/window.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/theme/theme.hpp"
#include "surface_lock/surface_lock.hpp"
#include "window/context.hpp"
#include "window/secondary.hpp"

namespace app::widgets::window {

namespace {

ImVec4 vec(::window::Color32 c) { return ImVec4(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f); }

// Escape closes the window with the keyboard once nothing in it took the
// key (a list, a field being edited, a form of its own).
bool escape_closes(::window::Context& ctx) {
    return !ImGui::IsAnyItemActive() && !ImGui::GetIO().WantTextInput &&
           !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId) &&
           ctx.input_mut().consume_key({}, ::window::Key::Escape);
}

// A window of its own: the window manager's title bar and frame, the
// contents filling its inside.
std::optional<Drawn> native_window(::window::Context& ctx, std::string_view id, std::string_view title,
                                   ::window::Vec2 inner_size, Inside inside, bool raise,
                                   const std::function<void()>& contents) {
    bool keys_close = false;
    ::window::SecondaryLook look;
    look.id = id;
    look.title = title;
    look.inner_size = inner_size;
    look.raise = raise;
    look.clear = inside == Inside::Panel ? theme::PALETTE.panel_fill : theme::PALETTE.window_fill;
    // The surface lock is held around showing and painting the window and
    // given up while its contents are built, as for the main window's frame.
    const surface_lock::Hold hold = surface_lock::SURFACE.hold();
    const std::optional<::window::SecondaryShown> shown = ::window::secondary(ctx, look, [&] {
        const surface_lock::Suspended off = surface_lock::suspended();
        const ImGuiViewport* screen = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(screen->Pos, ImGuiCond_Always);
        ImGui::SetNextWindowSize(screen->Size, ImGuiCond_Always);
        const bool panel = inside == Inside::Panel;
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        if (panel) {
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
            ImGui::PushStyleColor(ImGuiCol_WindowBg, vec(theme::PALETTE.panel_fill));
        }
        const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                                       ImGuiWindowFlags_NoBringToFrontOnFocus;
        const std::string name = fmt::format("###{}", id);
        const bool open = ImGui::Begin(name.c_str(), nullptr, flags);
        if (panel) {
            ImGui::PopStyleColor();
            ImGui::PopStyleVar();
        }
        ImGui::PopStyleVar(2);
        if (open && contents) contents();
        // Escape, and Ctrl+W as for any window, close it (never the program).
        keys_close = ctx.input_mut().consume_key({.ctrl = true}, ::window::Key::W) || escape_closes(ctx);
        ImGui::End();
    });
    if (!shown) return std::nullopt;
    Drawn drawn;
    drawn.focused = shown->focused;
    drawn.closed = shown->close_requested || keys_close;
    return drawn;
}

}  // namespace

Drawn secondary_window(::window::Context& ctx, std::string_view id, std::string_view title,
                       ::window::Vec2 inner_size, Inside inside, bool raise, bool floating,
                       const std::function<void()>& contents) {
    if (!floating && ::window::secondary_windows()) {
        if (std::optional<Drawn> drawn = native_window(ctx, id, title, inner_size, inside, raise, contents))
            return *drawn;
    }
    Drawn drawn;
    // "###" keeps the window's identity while its title changes (the
    // Settings window is titled by its pane).
    const std::string name = fmt::format("{}###{}", title, id);
    // The title bar a little taller than a row of controls, its text off
    // the window's edge.
    const ImVec2 title_padding{10.0f, 6.0f};
    const float title_bar = ImGui::GetFontSize() + 2.0f * title_padding.y;
    const ImVec2 size{inner_size.x, inner_size.y + title_bar};
    const ImGuiViewport* main = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(main->GetCenter(), ImGuiCond_Appearing, {0.5f, 0.5f});
    if (const ImGuiWindow* shown_before = ImGui::FindWindowByName(name.c_str());
        shown_before != nullptr && shown_before->WasActive) {
        const ::window::Vec2 pos{shown_before->Pos.x, shown_before->Pos.y};
        const ::window::Rect area = ::window::Rect::from_min_size({main->WorkPos.x, main->WorkPos.y},
                                                                  {main->WorkSize.x, main->WorkSize.y});
        const ::window::Vec2 inside = kept_inside(pos, {size.x, size.y}, area);
        if (inside != pos) ImGui::SetNextWindowPos({inside.x, inside.y}, ImGuiCond_Always);
    }
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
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
    const bool escape = drawn.focused && escape_closes(ctx);
    ImGui::End();
    drawn.closed = !open || escape;
    return drawn;
}

::window::Vec2 kept_inside(::window::Vec2 pos, ::window::Vec2 size, const ::window::Rect& area) {
    // Into the area from its far edges first, then from its near ones, so
    // that the near edges win for a window larger than the area.
    ::window::Vec2 out = pos;
    out.x = std::max(std::min(out.x, area.max.x - size.x), area.min.x);
    out.y = std::max(std::min(out.y, area.max.y - size.y), area.min.y);
    return out;
}

bool needs_resize(float kept_height, float needed_height) { return std::fabs(needed_height - kept_height) > 0.5f; }

}  // namespace app::widgets::window
