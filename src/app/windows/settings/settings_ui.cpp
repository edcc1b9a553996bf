/*
 * Answers the Settings window's questions from values alone: its height, its pane names, and
 * whether the defaults were changed or the undo notice is stale; only expire_notice alters what it
 * is given.
 */
#include "app/windows/settings/settings_ui.hpp"

#include <algorithm>
#include <cmath>

#include "i18n/i18n.hpp"

namespace app::settings_ {

preferences::Defaults factory_defaults() { return preferences::Defaults{}; }

bool differs_from_factory(const preferences::Defaults& defaults) {
    const preferences::Defaults factory = factory_defaults();
    // An enabled same_iso counts as a change by itself, since the factory value is off.
    return defaults.same_iso || defaults.initial_film != factory.initial_film || !(defaults.values == factory.values);
}

void expire_notice(SettingsUi& ui, const preferences::Defaults& live) {
    if (ui.notice && !(ui.notice->after == live)) ui.notice.reset();
}

float wanted_height(float toolbar, float foot, float content, std::optional<float> screen) {
    float wanted = toolbar + foot + content;
    // With toolbar 56, content 700.5 and screen 800, the sum of 756.5 is cut to 680.
    if (screen) wanted = std::min(wanted, *screen - SCREEN_ROOM);
    return std::ceil(wanted);
}

bool resizes(float height, float wanted) { return std::fabs(wanted - height) >= 1.0f; }

std::string_view pane_title(preferences::Pane pane) {
    switch (pane) {
        case preferences::Pane::General: return i18n::text("settings.general.title");
        case preferences::Pane::Films: return i18n::text("settings.films.title");
        case preferences::Pane::Defaults: return i18n::text("settings.defaults.title");
    }
    return i18n::text("settings.general.title");
}

// The window hands data() to ImGui, which needs the terminating null, so keep these as literals.
std::string_view pane_key(preferences::Pane pane) {
    switch (pane) {
        case preferences::Pane::General: return "general";
        case preferences::Pane::Films: return "films";
        case preferences::Pane::Defaults: return "defaults";
    }
    return "general";
}

}  // namespace app::settings_
