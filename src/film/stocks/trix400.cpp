// Kodak Tri-X 400: the classic cubic-grain press film; gritty, bright skies under a red filter.
#include "film/stocks/stocks.hpp"

namespace film::stocks {

// Fills a Profile for a black-and-white negative with a formula curve, shared push rows and filter
// weights written out by hand. The unfiltered weights appear twice, in filter_weights and in the
// matrix, and must be changed together.
Profile trix400() {
    Profile p;
    p.stock = film::stock::Stock::TriX400;
    p.curve.form = NegativeCurve::Form::Softplus;
    p.curve.softplus = {0.6f, 0.3f, -1.45f, 8.0f};
    p.granularity = 0.017f;
    p.grain_density_floor = 0.2f;
    p.d_min = BW_D_MIN;
    p.d_max = BW_D_MAX;
    p.print_gamma = BW_PRINT_GAMMA;
    p.kind = Kind::BwNegative;
    p.adjacency_amount = 0.16f;
    p.adjacency_radius_um = 42;
    // These rows equal what filter_weights() gives for the first row, rounded to three places:
    // yellow leaves {0.185, 0.351, 0.038}, and dividing by 0.574 gives {0.322, 0.612, 0.066}.
    p.filter_weights = {{
        {0.185f, 0.384f, 0.432f},
        {0.322f, 0.612f, 0.066f},
        {0.63f, 0.362f, 0.008f},
        {0.964f, 0.036f, 0.0f},
        {0.088f, 0.755f, 0.157f},
        {0.032f, 0.086f, 0.882f},
    }};
    p.iso = 400;
    p.matrix = mono_matrix({0.185f, 0.384f, 0.432f});
    p.scan_black_base = 0.6f;
    p.grain_amplitude = 2.1f;
    p.grain_size_um = 4.0f;
    p.grain_sharpening = 1.5f;
    p.layer_grain = {1, 1, 1};
    p.film_blur_um = 3.8f;
    p.grain_response = {0, 0.03f, 0.34f, 0.63f, 0.85f, 0.97f, 1.0f, 0.93f, 0.75f, 0.45f, 0};
    p.push = CUBIC_BW_PUSH;
    p.is_film = true;
    p.monochrome = true;
    return p;
}

}  // namespace film::stocks
