// Ilford HP5 Plus 400: a forgiving, low-contrast press film that pushes well.
#include "film/stocks/stocks.hpp"

namespace film::stocks {
namespace {

// Fills a Profile for a black-and-white negative with a formula curve and its own push rows.
// hp5plus400() feeds NONE to both weight helpers, so the filter table and the matrix start from
// the same numbers.
constexpr Rgb NONE = {0.15f, 0.33f, 0.52f};

// PUSH_NONE stands at index 1, with one row before it and three after, the same layout as the
// shared push tables; inserting or moving a row would break that match.
constexpr std::array<PushRow, 5> PUSH = {{
    {0.88f, -0.24f, -0.01f, {1, 1, 1}, {0, 0, 0}, 0.9f, 0.97f},
    PUSH_NONE,
    {1.16f, 0.27f, 0.015f, {1, 1, 1}, {0, 0, 0}, 1.16f, 1.04f},
    {1.32f, 0.52f, 0.03f, {1, 1, 1}, {0, 0, 0}, 1.38f, 1.09f},
    {1.48f, 0.74f, 0.05f, {1, 1, 1}, {0, 0, 0}, 1.62f, 1.14f},
}};

}  // namespace

Profile hp5plus400() {
    Profile p;
    p.stock = film::stock::Stock::Hp5Plus400;
    p.curve.form = NegativeCurve::Form::Softplus;
    p.curve.softplus = {0.63f, 0.28f, -1.2f, 4.5f};
    p.granularity = 0.019f;
    p.grain_density_floor = 0.2f;
    p.d_min = BW_D_MIN;
    p.d_max = BW_D_MAX;
    p.print_gamma = BW_PRINT_GAMMA;
    p.kind = Kind::BwNegative;
    p.adjacency_amount = 0.16f;
    p.adjacency_radius_um = 42;
    // The orange filter leaves a sum of about 0.244, giving {0.614, 0.374, 0.011}.
    p.filter_weights = filter_weights(NONE);
    p.iso = 400;
    p.matrix = mono_matrix(NONE);
    p.scan_black_base = 0.5f;
    p.grain_amplitude = 2.2f;
    p.grain_size_um = 4.4f;
    p.grain_sharpening = 1.3f;
    p.layer_grain = {1, 1, 1};
    p.film_blur_um = 4.1f;
    p.grain_response = {0, 0.05f, 0.38f, 0.66f, 0.87f, 0.98f, 1.0f, 0.92f, 0.74f, 0.44f, 0};
    p.push = PUSH;
    p.is_film = true;
    p.monochrome = true;
    return p;
}

}  // namespace film::stocks
