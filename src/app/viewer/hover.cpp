/*
 * Resolves what a hover shows by testing its sources in a fixed order and returning at the first
 * that applies, so they are not combined.
 */
#include "app/viewer/hover.hpp"

namespace app::hover {

film::params::FilmParams Hover::shown(const film::params::FilmParams& params, const preferences::Defaults& defaults,
                                      const style::Style* hovered_style) const {
    // Hovering the photo's own film falls through to the later sources.
    if (stock && *stock != params.stock) return defaults.with_film(params, *stock);
    if (preview) return preview(params);
    if (hovered_style != nullptr) return defaults.apply_style(*hovered_style, params);
    return params;
}

}  // namespace app::hover
