/*
 * Turns one photo's parameters into the short text of a folded section, with numbers rounded and
 * worded for the interface language.
 */
#include "app/panel/develop/summaries.hpp"

#include <optional>

#include "app/panel/develop/value_menus.hpp"
#include "app/styles_ui/texts.hpp"
#include "app/widgets/slider.hpp"
#include "film/stock.hpp"
#include "i18n/i18n.hpp"

namespace app::panel {

std::string film_summary(const film::params::FilmParams& params) {
    std::string out = film::stock::name(params.stock);
    if (params.expired_years > 0.0f) {
        // The same rounded number picks the plural form and fills the text, so the two agree.
        const long long n = styles::rounded(params.expired_years);
        out += " \u00B7 " + i18n::fill(i18n::plural_key("styles.summary.expired", n), {{"n", n}});
    }
    return out;
}

std::string grain_summary(const film::params::FilmParams& params) {
    // Without grain the ISO means nothing, so it is left out.
    if (params.amount <= 0.0f) return std::string(i18n::text("panel.grain.summary_off"));
    // Spanish writes the amount with a decimal comma.
    const bool comma = i18n::language() == i18n::Lang::Spanish;
    const std::string amount = widgets::slider::read_out(widgets::slider::MULTIPLIER, 0, comma, params.amount);
    return i18n::fill(i18n::text("panel.grain.summary"), {{"iso", iso_of(params.iso)}, {"amount", amount}});
}

std::string folded_text(const std::optional<std::string>& common) { return common.value_or("\u2013"); }

}  // namespace app::panel
