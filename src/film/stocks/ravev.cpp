// No film: the photo keeps its own colour; only grain and the print or scan
// options apply. Borrows portra400's matrix, hue tweaks and push rows.
#include "film/stocks/stocks.hpp"

namespace film::stocks {

Profile ravev() {
    Profile p;
    p.stock = film::stock::Stock::None;
    p.kind = Kind::None;
    p.hue_tweaks = PORTRA_HUE_TWEAKS;
    p.adjacency_amount = 0.18f;
    p.adjacency_radius_um = 42;
    p.iso = 400;
    p.matrix = PORTRA_MATRIX;
    p.scan_black_base = 0.6f;
    p.grain_amplitude = 0.74f;
    p.grain_size_um = 5.0f;
    p.grain_sharpening = 0;
    p.layer_grain = {1, 1, 1};
    p.film_blur_um = 3.6f;
    p.grain_response = {0.6f, 0.9f, 1, 1, 1, 1, 1, 0.97f, 0.9f, 0.8f, 0.6f};
    p.push = PORTRA_PUSH;
    p.is_film = false;
    p.monochrome = false;
    return p;
}

}  // namespace film::stocks
