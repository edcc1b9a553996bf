// Fujifilm Pro 400H: an airy wedding negative with a fourth layer; pastel greens, cool highlights.
#include "film/stocks/stocks.hpp"

namespace film::stocks {
namespace {

// Fills a Profile for a colour negative with a formula curve and its own tint and hue tables.
// pro400h() reuses the exposure factors of portra400() and the common push rows, but assigns no
// interimage, so that field keeps its default.
constexpr TintRow TINT[] = {
    {0, -1.0f, -1.0f}, {15, -1.4f, -0.8f}, {30, -1.2f, -0.2f}, {50, -0.6f, 0.2f},
    {70, -0.4f, -0.4f}, {85, -0.3f, -0.8f}, {95, -0.15f, -0.4f}, {100, 0, 0},
};

// Rows ascend by first value. The strongest entry is at 150, with 8 and 0.88.
constexpr HueTweak HUE_TWEAKS[] = {
    {20, -2, 0.98f}, {50, -4, 1.02f}, {100, 6, 0.9f}, {150, 8, 0.88f},
    {210, 0, 1.0f},  {260, 0, 0.96f}, {320, 0, 0.98f},
};

}  // namespace

Profile pro400h() {
    Profile p;
    p.stock = film::stock::Stock::Pro400H;
    p.tint = TINT;
    p.curve.form = NegativeCurve::Form::Softplus;
    p.curve.softplus = {0.58f, 0.0f, -1.0f, 6.0f};
    p.exposure_factors = PORTRA_EXPOSURE_FACTORS;
    p.granularity = 0.0054f;
    p.grain_split_stops = COLOR_GRAIN_SPLIT;
    p.d_min = COLOR_D_MIN;
    p.d_max = COLOR_D_MAX;
    p.print_gamma = 0.25f;
    p.kind = Kind::ColorNegative;
    p.hue_tweaks = HUE_TWEAKS;
    p.spectral = &spectral::grid(spectral::Id::PRO_400H);
    // A small amount over a wide radius: 0.06 at 150 um, against 0.21 at 55 um in ektar100().
    p.adjacency_amount = 0.06f;
    p.adjacency_radius_um = 150;
    p.iso = 400;
    // Rows sum to 1, so equal channels pass through unchanged.
    p.matrix = {{{0.86f, 0.13f, 0.01f}, {0.03f, 0.83f, 0.14f}, {0.02f, 0.09f, 0.89f}}};
    p.scan_black_base = 0.5f;
    p.grain_amplitude = 0.56f;
    p.grain_size_um = 4.8f;
    p.grain_sharpening = 0;
    p.layer_grain = {1, 1, 1};
    p.film_blur_um = 4.1f;
    p.grain_response = {0.1f, 0.26f, 0.7f, 0.9f, 1.0f, 0.98f, 0.9f, 0.75f, 0.6f, 0.38f, 0.06f};
    p.push = COLOR_NEGATIVE_PUSH;
    p.is_film = true;
    p.monochrome = false;
    return p;
}

}  // namespace film::stocks
