// Kodak T-Max 400: a tabular-grain film, fine for its speed, with a long straight line.
#include "film/stocks/stocks.hpp"

namespace film::stocks {
namespace {

// Fills a Profile for a black-and-white negative from a sampled curve, local push rows and one set
// of channel weights. tmax400() builds its filter table and layer matrix from NONE.
constexpr Rgb NONE = {0.148f, 0.524f, 0.327f};

// The spacing is uneven: 0.4 first, then 0.2, then 0.3 to the last point. A slope must be taken
// over its own step.
constexpr float XS[] = {-3.4f, -3.0f, -2.8f, -2.6f, -2.4f, -2.2f, -2.0f, -1.8f, -1.6f,
                        -1.4f, -1.2f, -1.0f, -0.8f, -0.6f, -0.4f, -0.2f, 0.0f,  0.3f};
// From -1.4 to -0.8 each step adds 0.125 over 0.2, a constant slope of 0.625.
constexpr float YS[] = {0.22f, 0.243f, 0.272f, 0.323f, 0.399f, 0.496f, 0.607f, 0.727f, 0.85f,
                        0.975f, 1.1f,  1.225f, 1.35f,  1.474f, 1.596f, 1.716f, 1.835f, 2.01f};

constexpr std::array<PushRow, 5> PUSH = {{
    {0.87f, -0.23f, -0.008f, {1, 1, 1}, {0, 0, 0}, 0.92f, 0.98f},
    PUSH_NONE,
    {1.18f, 0.26f, 0.012f, {1, 1, 1}, {0, 0, 0}, 1.18f, 1.04f},
    {1.36f, 0.5f, 0.028f, {1, 1, 1}, {0, 0, 0}, 1.42f, 1.08f},
    {1.54f, 0.72f, 0.048f, {1, 1, 1}, {0, 0, 0}, 1.7f, 1.13f},
}};

}  // namespace

Profile tmax400() {
    Profile p;
    p.stock = film::stock::Stock::TMax400;
    p.curve.form = NegativeCurve::Form::Table;
    p.curve.table = {XS, YS, -1.699f, 0.57f};
    p.granularity = 0.01f;
    p.grain_density_floor = 0.2f;
    p.d_min = BW_D_MIN;
    p.d_max = BW_D_MAX;
    p.print_gamma = BW_PRINT_GAMMA;
    p.kind = Kind::BwNegative;
    p.adjacency_amount = 0.18f;
    p.adjacency_radius_um = 54;
    // NONE sums to 0.999 and is copied as it is into entry 0; the other entries are divided by
    // their own sums. Blue, with a sum of 0.397, gives {0.032, 0.145, 0.823}.
    p.filter_weights = filter_weights(NONE);
    p.iso = 400;
    p.matrix = mono_matrix(NONE);
    p.scan_black_base = 0.6f;
    p.grain_amplitude = 0.91f;
    p.grain_size_um = 3.2f;
    p.grain_sharpening = 1.2f;
    p.layer_grain = {1, 1, 1};
    p.film_blur_um = 2.7f;
    p.grain_response = {0, 0.04f, 0.32f, 0.62f, 0.85f, 0.97f, 1.0f, 0.93f, 0.76f, 0.46f, 0};
    p.push = PUSH;
    p.is_film = true;
    p.monochrome = true;
    return p;
}

}  // namespace film::stocks
