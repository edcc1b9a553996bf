// Kodak Portra 400: a low-contrast portrait negative, warm skin, soft greens.
#include "film/stocks/stocks.hpp"

namespace film::stocks {
namespace {

// Fills a Profile for a colour negative with a formula curve and its own tint table. portra400()
// takes its matrix, hue tweaks, exposure factors and push rows from shared constants. Changing
// those also changes other stocks: ravev() uses the matrix, hue tweaks and push rows, and
// cinestill800t() and pro400h() use the exposure factors.
constexpr TintRow TINT[] = {
    {0, -0.5f, -1.5f},    {8, -0.5f, -1.5f},   {15, -1.0f, -1.5f},  {25, -1.0f, -0.8f},  {40, 0.3f, 1.0f},
    {55, 1.5f, 2.0f},     {70, 1.8f, 1.8f},    {85, 1.2f, 0.8f},    {88.6f, 0.93f, 0.62f}, {91.9f, 0.68f, 0.45f},
    {96, 0.37f, 0.25f},   {98.1f, 0.19f, 0.13f}, {100, 0, 0},
};

}  // namespace

Profile portra400() {
    Profile p;
    p.stock = film::stock::Stock::Portra400;
    p.tint = TINT;
    p.curve.form = NegativeCurve::Form::Softplus;
    // A softplus is nearly flat on one side and nearly straight on the other, so the curve needs
    // no sample arrays.
    p.curve.softplus = {0.6f, 0.0f, -1.2f, 6.0f};
    p.exposure_factors = PORTRA_EXPOSURE_FACTORS;
    p.granularity = 0.006f;
    p.grain_split_stops = COLOR_GRAIN_SPLIT;
    p.d_min = COLOR_D_MIN;
    p.d_max = COLOR_D_MAX;
    p.print_gamma = 0.24f;
    p.kind = Kind::ColorNegative;
    p.hue_tweaks = PORTRA_HUE_TWEAKS;
    p.spectral = &spectral::grid(spectral::Id::PORTRA_400);
    p.adjacency_amount = 0.18f;
    p.adjacency_radius_um = 42;
    p.iso = 400;
    p.matrix = PORTRA_MATRIX;
    p.scan_black_base = 0.6f;
    p.grain_amplitude = 0.65f;
    p.grain_size_um = 5.0f;
    p.grain_sharpening = 0;
    p.layer_grain = {1, 1, 1};
    p.film_blur_um = 3.6f;
    p.interimage = KODAK_INTERIMAGE;
    p.grain_response = {0.1f, 0.25f, 0.7f, 0.9f, 1.0f, 0.99f, 0.9f, 0.74f, 0.58f, 0.35f, 0.05f};
    p.push = PORTRA_PUSH;
    p.is_film = true;
    p.monochrome = false;
    return p;
}

}  // namespace film::stocks
