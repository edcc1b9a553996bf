#pragma once
// The hover preview: the value under the pointer in a picker of the develop
// tab, and the film under the pointer in a film menu. The viewer and the
// grid show a photo through it; only a click changes the photo.
#include <functional>
#include <optional>

#include "app/document/preferences.hpp"
#include "film/params.hpp"
#include "film/stock.hpp"
#include "style/style.hpp"

namespace app::hover {

struct Hover {
    // Changes a copy of the settings: the value under the pointer in a picker.
    std::function<film::params::FilmParams(film::params::FilmParams)> preview;
    std::optional<film::stock::Stock> stock;  // the film under the pointer

    // The settings to show for a photo whose own are `params`: a hovered film
    // other than the photo's (moved with the user's defaults), else the
    // previewed value, else a hovered style applied, else the settings.
    film::params::FilmParams shown(const film::params::FilmParams& params, const preferences::Defaults& defaults,
                                   const style::Style* hovered_style) const;

    bool empty() const { return !preview && !stock; }
    void clear() {
        preview = nullptr;
        stock.reset();
    }
};

}  // namespace app::hover
