// Kodak Gold 200: the warm consumer negative; golden highlights, punchy yellows.
#include "film/stocks/stocks.hpp"

namespace film::stocks {
namespace {

// Fills a Profile for a colour negative from a sampled curve and its own tint and hue tables.
// gold200() takes the paper limits, exposure factors, inter-image matrix and push rows from the
// shared header. The form chosen and the curve member filled must agree, here Table with
// curve.table.
constexpr float XS[] = {-3.0f, -2.75f, -2.5f, -2.25f, -2.0f, -1.75f, -1.5f, -1.25f,
                        -1.0f, -0.75f, -0.5f, -0.25f, 0.0f,  0.25f,  0.5f,  0.75f};
// Matched to XS by index, 16 points each. The steepest step, -1.25 to -1.0, rises 0.143 over 0.25,
// a slope of about 0.57.
constexpr float YS[] = {0.66f, 0.674f, 0.706f, 0.768f, 0.866f, 0.989f, 1.125f, 1.267f,
                        1.41f, 1.551f, 1.687f, 1.817f, 1.94f,  2.054f, 2.164f, 2.27f};

// First values ascend from 0 to 100. The tint is largest in the row at 55 and returns to zero at
// 100.
constexpr TintRow TINT[] = {
    {0, 0.2f, -1.0f}, {12, 0.4f, -0.6f}, {25, 0.6f, 0.8f}, {40, 1.2f, 2.6f}, {55, 1.8f, 3.6f},
    {70, 1.8f, 3.4f}, {85, 1.2f, 2.0f},  {95, 0.5f, 0.8f}, {100, 0, 0},
};

constexpr HueTweak HUE_TWEAKS[] = {
    {20, 2, 1.08f}, {55, -4, 1.12f}, {85, -3, 1.06f}, {140, 4, 0.92f},
    {210, 0, 0.96f}, {260, 0, 1.02f}, {330, 2, 1.04f},
};

}  // namespace

Profile gold200() {
    Profile p;
    p.stock = film::stock::Stock::Gold200;
    p.tint = TINT;
    p.curve.form = NegativeCurve::Form::Table;
    p.curve.table = {XS, YS, -1.14f, 0.32f};
    p.exposure_factors = GOLD_EXPOSURE_FACTORS;
    p.granularity = 0.00642f;
    p.grain_split_stops = COLOR_GRAIN_SPLIT;
    p.d_min = COLOR_D_MIN;
    p.d_max = COLOR_D_MAX;
    p.print_gamma = 0.22f;
    p.kind = Kind::ColorNegative;
    p.hue_tweaks = HUE_TWEAKS;
    // Profile keeps a pointer here, so the grid must live at least as long as the profile.
    p.spectral = &spectral::grid(spectral::Id::GOLD_200);
    p.adjacency_amount = 0.18f;
    p.adjacency_radius_um = 42;
    p.iso = 200;
    p.matrix = {{{0.88f, 0.12f, 0.0f}, {0.03f, 0.86f, 0.11f}, {0.03f, 0.1f, 0.87f}}};
    p.scan_black_base = 0.6f;
    p.grain_amplitude = 0.76f;
    p.grain_size_um = 4.4f;
    p.grain_sharpening = 0;
    p.layer_grain = {1, 1, 1};
    p.film_blur_um = 3.6f;
    p.interimage = KODAK_INTERIMAGE;
    p.grain_response = {0.12f, 0.3f, 0.74f, 0.92f, 1.0f, 0.98f, 0.88f, 0.72f, 0.55f, 0.33f, 0.05f};
    p.push = COLOR_NEGATIVE_PUSH;
    p.is_film = true;
    p.monochrome = false;
    return p;
}

}  // namespace film::stocks
