/*
 * Draws the Settings window once per frame and lets its height follow its contents. window_step
 * opens the secondary window at the height stored in SettingsUi; inside it, `contents` stacks the
 * toolbar, the scrolled pane and the foot, and measures what they would need. That height is
 * stored only after drawing, so the window catches up on the following frame. The toolbar comes
 * first because a click there changes preferences.pane, which decides the pane, the foot and the
 * height for the rest of the same frame.
 */
#include "app/windows/settings/window.hpp"

#include <cmath>

#include <imgui.h>

#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/icon.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/text.hpp"
#include "app/widgets/window.hpp"
#include "app/windows/settings/defaults.hpp"
#include "app/windows/settings/films.hpp"
#include "app/windows/settings/general.hpp"
#include "app/windows/settings/settings_ui.hpp"
#include "i18n/i18n.hpp"
#include "window/context.hpp"

namespace app::settings_ {

namespace {

using preferences::Pane;
using window::Color32;

constexpr Color32 TOOLBAR_FILL{20, 20, 20, 255};
constexpr Color32 CURRENT_FILL{76, 76, 76, 255};
constexpr Color32 HOVER_FILL{46, 46, 46, 255};
constexpr Color32 CURRENT_TEXT{240, 240, 240, 255};
constexpr Color32 OTHER_TEXT{165, 165, 165, 255};
constexpr float ICON = 18.0f;
constexpr float LABEL_SIZE = 11.0f;
constexpr float MARGIN = 14.0f;
constexpr float FOOT_MARGIN = 10.0f;
constexpr float PANE_SPACING = 5.0f;
constexpr float PANE_END = 12.0f;

ImVec2 im(window::Vec2 v) { return {v.x, v.y}; }

// One pane button; true when clicked.
bool pane_button(window::Context& ctx, Pane pane, bool current) {
    // Indexed by the pane's enum value, so the order must match the declaration of Pane.
    constexpr std::string_view ICONS[] = {icon::GEAR_SIX, icon::FILM_STRIP, icon::SLIDERS_HORIZONTAL};
    const window::Rect rect = widgets::allocate({PANE_BUTTON_WIDTH, PANE_BUTTON_HEIGHT});
    const std::string_view title = pane_title(pane);
    // The three buttons share the id "pane"; the pushed number keeps them apart.
    ImGui::PushID(int(pane));
    const widgets::Response r = widgets::interact(ctx, widgets::id_of("pane"), rect, widgets::Sense::ClickAndFocus);
    ImGui::PopID();
    widgets::access::node(ctx, r, window::Role::Item, title).selected = current;
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    if (current) painter.AddRectFilled(im(rect.min), im(rect.max), theme::packed(CURRENT_FILL), 6.0f);
    else if (r.hovered) painter.AddRectFilled(im(rect.min), im(rect.max), theme::packed(HOVER_FILL), 6.0f);
    if (r.focused)
        painter.AddRect(im(rect.min), im(rect.max), ImGui::GetColorU32(ImGuiCol_NavHighlight), 6.0f, 0, 1.0f);
    const Color32 colour = current ? CURRENT_TEXT : OTHER_TEXT;
    const window::Vec2 centre = rect.center();
    // In the 44-point button the icon covers 5 to 23 points from the top and the label is centred
    // at 34.
    icon::paint(ctx, painter, ICONS[std::size_t(pane)],
                window::Rect::from_center_size({centre.x, centre.y - 8.0f}, {ICON, ICON}), colour);
    const widgets::text::Style label = widgets::text::style(ctx.fonts(), window::PROPORTIONAL, LABEL_SIZE);
    const window::Vec2 size = widgets::text::measure(label, title);
    widgets::text::paint(painter, label, {centre.x - size.x / 2.0f, centre.y + 12.0f - size.y / 2.0f}, colour, title);
    return r.clicked;
}

// The band of pane buttons; returns its height.
float toolbar(window::Context& ctx, preferences::Preferences& preferences) {
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const float height = TOOLBAR_TOP + PANE_BUTTON_HEIGHT + TOOLBAR_BOTTOM;
    ImGui::GetWindowDrawList()->AddRectFilled(top, {top.x + width, top.y + height}, theme::packed(TOOLBAR_FILL));
    ImGui::SetCursorScreenPos({top.x + toolbar_offset(width), top.y + TOOLBAR_TOP});
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {PANE_BUTTON_GAP, 0.0f});
    for (Pane pane : {Pane::General, Pane::Films, Pane::Defaults}) {
        if (pane != Pane::General) ImGui::SameLine();
        // Buttons already painted keep their old look for this frame; the new pane is highlighted
        // on the next.
        if (pane_button(ctx, pane, preferences.pane == pane)) preferences.pane = pane;
    }
    ImGui::PopStyleVar();
    // Back to the top to claim the band as one item, 56 points high, wherever the buttons left the
    // cursor.
    ImGui::SetCursorScreenPos(top);
    ImGui::Dummy({width, height});
    return height;
}

float foot_height() { return 2.0f * FOOT_MARGIN + std::max(ImGui::GetFrameHeight(), widgets::interact_height()); }

// The pane in its scroll area `height` points high; returns the pane's
// content height.
float body(window::Context& ctx, State& app, float height, bool has_updater) {
    preferences::Preferences& preferences = app.preferences;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {MARGIN, 0.0f});
    // ImGui reads a child height of zero or less as relative to the space left, so a window too
    // short for its bars still passes 1. The padding flag is needed because a child without a
    // border otherwise ignores WindowPadding.
    ImGui::BeginChild(pane_key(preferences.pane).data(), {ImGui::GetContentRegionAvail().x, std::max(height, 1.0f)},
                      false, ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoBackground);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, PANE_SPACING});
    switch (preferences.pane) {
        case Pane::General: general::pane(ctx, preferences, has_updater); break;
        case Pane::Films: films::pane(ctx, preferences); break;
        case Pane::Defaults: defaults::pane(ctx, preferences); break;
    }
    ImGui::Dummy({0.0f, PANE_END});
    // ImGui's cursor position includes the scroll offset, so this is the full content height
    // wherever the pane is scrolled; it must be read before EndChild returns to the outer window.
    const float content = ImGui::GetCursorPosY();
    ImGui::PopStyleVar();
    ImGui::EndChild();
    ImGui::PopStyleVar();
    return content;
}

// The foot under the scroll area, for the Films and Defaults panes.
void foot(window::Context& ctx, State& app) {
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorScreenPos({top.x + MARGIN, top.y + FOOT_MARGIN});
    ImGui::BeginGroup();
    ImGui::PushItemWidth(width - 2.0f * MARGIN);
    const widgets::RightEdge edge(top.x + width - MARGIN);
    if (app.preferences.pane == Pane::Films) films::foot(ctx, app.preferences);
    else defaults::foot(ctx, app);
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    ImGui::SetCursorScreenPos(top);
    ImGui::Dummy({width, foot_height()});
}

// The window's inside; returns the height it wants.
float contents(window::Context& ctx, State& app, bool has_updater, float main_height) {
    SettingsUi& ui = app.settings;
    // No vertical gap between the parts, or the sum given to wanted_height would be too small;
    // `body` sets its own spacing inside.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
    const float bar = toolbar(ctx, app.preferences);
    const bool has_foot = app.preferences.pane != Pane::General;
    const float foot_h = has_foot ? foot_height() : 0.0f;
    // The pane gets what the current height leaves: 144 points when a 200-point window has a
    // 56-point toolbar and no foot.
    const float content = body(ctx, app, ui.height - bar - foot_h, has_updater);
    if (has_foot) foot(ctx, app);
    ImGui::PopStyleVar();
    return wanted_height(bar, foot_h, content, main_height);
}

}  // namespace

float toolbar_offset(float available) {
    const float buttons = 3.0f * PANE_BUTTON_WIDTH + 2.0f * PANE_BUTTON_GAP;
    // 480 points leave 118 beside the 362 of buttons and gaps, so the offset is 59; 480.1 gives
    // 59.05, which snaps to 59.0625.
    return std::round((available - buttons) / 2.0f * 32.0f) / 32.0f;
}

void window_step(State& app, window::Context& ctx, bool has_updater) {
    SettingsUi& ui = app.settings;
    if (!ui.open) return;
    std::optional<float> wanted;
    // Never taller than the main window: a window of its own reads its own
    // size from ctx while it is drawn.
    const float main_height = ctx.screen_rect().height();
    const widgets::window::Drawn drawn =
        widgets::window::secondary_window(ctx, "settings", pane_title(app.preferences.pane), {WIDTH, ui.height},
                                          widgets::window::Inside::Panel, ui.focus, app.harness.floating,
                                          [&] { wanted = contents(ctx, app, has_updater, main_height); });
    ui.focus = false;
    ui.focused = drawn.focused;
    if (drawn.closed) {
        ui.close();
        return;
    }
    // Comes after the drawing, so that an edit made in this frame is already seen.
    expire_notice(ui, app.preferences.defaults);
    if (wanted && resizes(ui.height, *wanted)) {
        ui.height = *wanted;
        // This frame was drawn at the old height; the new one shows only when the window is drawn
        // again.
        ctx.request_repaint();
    }
}

}  // namespace app::settings_
