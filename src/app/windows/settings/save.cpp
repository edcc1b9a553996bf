/*
 * Saves the preferences and shows the first reported failure in a dialog; the flag set before it
 * keeps later failures from opening another.
 */
#include "app/windows/settings/save.hpp"

#include "app/widgets/dialog.hpp"
#include "i18n/i18n.hpp"

namespace app::settings_ {

void save_preferences(State& app) {
    if (app.preferences_file.save(app.preferences)) return;
    const std::optional<std::string>& failure = app.preferences_file.failure();
    if (!failure || app.settings.failure_shown) return;
    app.settings.failure_shown = true;
    error_because(app, std::string(i18n::text("settings.save_failed")), *failure);
}

}  // namespace app::settings_
