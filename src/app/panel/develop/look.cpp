/*
 * Gathers what the develop sections read in a frame and turns fold and focus requests into one
 * answer per section; look_of comes first, since open_request reads its result.
 */
#include "app/panel/develop/look.hpp"

#include <algorithm>

#include "app/panel/develop/rows.hpp"
#include "settings/settings.hpp"

namespace app::panel {

namespace {

// The ISO slider's value of ISO 400, where photos on different stocks meet.
constexpr float ISO_400 = 40.0f;

}  // namespace

Look look_of(const mixed::Edit& edit, bool same_iso, std::vector<std::string> fold_sections, bool fold_all) {
    Look look;
    // Needs at least one photo in the edit.
    look.reference = edit.default_for(edit.params.front().stock);
    const bool one_stock = edit.common(settings::applies::always, &film::params::FilmParams::stock).has_value();
    if (!one_stock && !same_iso) look.reference.iso = ISO_400;
    if (!one_stock) look.reference.grain_color = edit.defaults.values.grain_color;
    look.fold_sections = std::move(fold_sections);
    // Left unset unless asked: open_request tests whether fold_all holds a value, not which.
    if (fold_all) look.fold_all = false;
    return look;
}

std::optional<bool> open_request(std::string_view section, const Look& look,
                                 std::optional<std::string_view> focus_key) {
    // Checked before the folds, so a focused row's section opens even when all are asked to fold.
    if (focus_key && rows::section_of(*focus_key) == section) return true;
    if (look.fold_all) return false;
    if (std::find(look.fold_sections.begin(), look.fold_sections.end(), section) != look.fold_sections.end())
        return false;
    return std::nullopt;
}

}  // namespace app::panel
