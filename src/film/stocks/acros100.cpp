// Fujifilm Acros 100 II: a very fine-grained panchromatic film with a rising upper curve.
#include "film/stocks/stocks.hpp"

namespace film::stocks {
namespace {

// Fills a Profile for a black-and-white negative whose curve is a sampled table. acros100() hands
// the same NONE to filter_weights and mono_matrix, so the unfiltered entry of the one and the
// first row of the other hold the same numbers. It takes no input and returns p by value.
constexpr Rgb NONE = {0.225f, 0.462f, 0.313f};

constexpr float XS[] = {-3.25f, -3.0f, -2.75f, -2.5f, -2.25f, -2.0f, -1.75f, -1.5f,
                        -1.25f, -1.0f, -0.75f, -0.5f, -0.25f, 0.0f,  0.25f,  0.5f};
// Pairs with XS by index, 16 points each. The steepest step, from -0.5 to -0.25, rises by 0.25,
// against 0.12 from -1.5 to -1.25.
constexpr float YS[] = {0.05f, 0.05f, 0.06f, 0.08f, 0.14f, 0.24f, 0.35f, 0.46f,
                        0.58f, 0.73f, 0.89f, 1.07f, 1.32f, 1.54f, 1.76f, 1.95f};

constexpr std::array<PushRow, 5> PUSH = {{
    {0.86f, -0.22f, -0.005f, {1, 1, 1}, {0, 0, 0}, 0.92f, 0.98f},
    PUSH_NONE,
    {1.22f, 0.22f, 0.01f, {1, 1, 1}, {0, 0, 0}, 1.25f, 1.05f},
    {1.44f, 0.42f, 0.025f, {1, 1, 1}, {0, 0, 0}, 1.55f, 1.1f},
    {1.66f, 0.58f, 0.045f, {1, 1, 1}, {0, 0, 0}, 1.9f, 1.16f},
}};

}  // namespace

Profile acros100() {
    Profile p;
    p.stock = film::stock::Stock::Acros100;
    p.curve.form = NegativeCurve::Form::Table;
    p.curve.table = {XS, YS, -1.0969f, 0.76f};
    p.granularity = 0.00749f;
    p.grain_density_floor = 0.04f;
    p.d_min = BW_D_MIN;
    p.d_max = BW_D_MAX;
    p.print_gamma = BW_PRINT_GAMMA;
    p.kind = Kind::BwNegative;
    p.adjacency_amount = 0.18f;
    p.adjacency_radius_um = 54;
    // Under the red filter w is about {0.225, 0.0083, 0}, which sums to 0.2333 and normalises to
    // {0.964, 0.036, 0}.
    p.filter_weights = filter_weights(NONE);
    p.iso = 100;
    p.matrix = mono_matrix(NONE);
    p.scan_black_base = 0.6f;
    p.grain_amplitude = 0.75f;
    p.grain_size_um = 3.0f;
    p.grain_sharpening = 1.2f;
    p.layer_grain = {1, 1, 1};
    p.film_blur_um = 2.3f;
    p.grain_response = {0, 0.04f, 0.3f, 0.6f, 0.84f, 0.97f, 1.0f, 0.94f, 0.78f, 0.48f, 0};
    p.push = PUSH;
    p.is_film = true;
    p.monochrome = true;
    return p;
}

}  // namespace film::stocks
