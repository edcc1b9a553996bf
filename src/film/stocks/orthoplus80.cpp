// Ilford Ortho Plus 80: orthochromatic, blind to red: reds print dark, skies pale.
#include "film/stocks/stocks.hpp"

namespace film::stocks {
namespace {

// Fills a Profile for a black-and-white negative that gives the first channel no weight. Because
// orthoplus80() passes NONE to both helpers, that zero reaches the matrix and every row of the
// filter table. The curve is sampled, and the push rows are local.
constexpr Rgb NONE = {0.0f, 0.269f, 0.731f};

constexpr float XS[] = {-2.82f, -2.57f, -2.32f, -2.07f, -1.82f, -1.57f, -1.32f,
                        -1.07f, -0.82f, -0.57f, -0.32f, -0.07f, 0.18f,  0.43f};
// Needs one value per XS point, 14 in each; XS advances by 0.25.
constexpr float YS[] = {0.064f, 0.071f, 0.088f, 0.128f, 0.205f, 0.32f,  0.463f,
                        0.619f, 0.779f, 0.936f, 1.087f, 1.229f, 1.363f, 1.49f};

constexpr std::array<PushRow, 5> PUSH = {{
    {0.88f, -0.2f, -0.005f, {1, 1, 1}, {0, 0, 0}, 0.93f, 0.98f},
    PUSH_NONE,
    {1.15f, 0.2f, 0.01f, {1, 1, 1}, {0, 0, 0}, 1.15f, 1.04f},
    {1.3f, 0.38f, 0.022f, {1, 1, 1}, {0, 0, 0}, 1.34f, 1.08f},
    {1.45f, 0.54f, 0.04f, {1, 1, 1}, {0, 0, 0}, 1.58f, 1.12f},
}};

}  // namespace

Profile orthoplus80() {
    Profile p;
    p.stock = film::stock::Stock::OrthoPlus80;
    p.curve.form = NegativeCurve::Form::Table;
    p.curve.table = {XS, YS, -1.0f, 0.28f};
    p.granularity = 0.0127f;
    p.grain_density_floor = 0.05f;
    p.d_min = BW_D_MIN;
    p.d_max = BW_D_MAX;
    p.print_gamma = BW_PRINT_GAMMA;
    p.kind = Kind::BwNegative;
    p.adjacency_amount = 0.16f;
    p.adjacency_radius_um = 42;
    // The red filter leaves only 0.269 * 0.018 = 0.0048, below 2% of the total of 1, so that row
    // becomes zeros. Orange leaves about 0.078 and is kept as {0, 0.95, 0.05}.
    p.filter_weights = filter_weights(NONE);
    p.iso = 80;
    p.matrix = mono_matrix(NONE);
    p.scan_black_base = 0.6f;
    p.grain_amplitude = 1.47f;
    p.grain_size_um = 3.0f;
    p.grain_sharpening = 1.3f;
    p.layer_grain = {1, 1, 1};
    p.film_blur_um = 2.8f;
    p.grain_response = {0, 0.05f, 0.36f, 0.64f, 0.86f, 0.97f, 1.0f, 0.92f, 0.74f, 0.44f, 0};
    p.push = PUSH;
    p.is_film = true;
    p.monochrome = true;
    return p;
}

}  // namespace film::stocks
