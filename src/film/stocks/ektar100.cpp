// Kodak Ektar 100: the finest-grained, most saturated colour negative; cool and clean.
#include "film/stocks/stocks.hpp"

namespace film::stocks {
namespace {

// Fills a Profile for a colour negative whose curve is a formula, not a sampled table. ektar100()
// combines its own tint, hue and exposure-factor tables with the shared paper limits, grain split,
// inter-image matrix and push rows. Editing a table here affects this stock alone, while editing a
// shared one reaches other stocks too.
constexpr TintRow TINT[] = {
    {0, -0.3f, -2.0f}, {10, -0.4f, -2.0f}, {25, -0.6f, -1.2f}, {40, -0.2f, -0.2f},
    {55, 0.4f, 0.6f},  {70, 0.6f, 0.8f},   {85, 0.4f, 0.4f},   {95, 0.2f, 0.15f}, {100, 0, 0},
};

constexpr HueTweak HUE_TWEAKS[] = {
    {25, 2, 1.12f}, {55, -2, 1.06f}, {100, 0, 1.0f}, {150, 4, 1.05f},
    {220, 0, 1.08f}, {265, -3, 1.1f}, {330, 0, 1.04f},
};

// Rows ascend from -8 to 7. The factor peaks at 1.74 at -3.5 and is 1.0 at 0; the rows close up to
// half steps between -5 and -2 to follow that peak.
constexpr ExposureFactor EXPOSURE_FACTORS[] = {
    {-8, 0.95f}, {-6, 1.0f},  {-5, 1.18f}, {-4.5f, 1.38f}, {-4, 1.6f}, {-3.5f, 1.74f},
    {-3, 1.68f}, {-2.5f, 1.45f}, {-2, 1.27f}, {-1, 1.12f}, {0, 1.0f}, {1, 0.91f},
    {2, 0.95f},  {3, 1.02f},  {4, 1.0f},  {5, 0.95f},     {6, 0.88f}, {7, 0.8f},
};

}  // namespace

Profile ektar100() {
    Profile p;
    p.stock = film::stock::Stock::Ektar100;
    p.tint = TINT;
    p.curve.form = NegativeCurve::Form::Softplus;
    p.curve.softplus = {0.63f, 0.0f, -1.2f, 7.0f};
    p.exposure_factors = EXPOSURE_FACTORS;
    p.granularity = 0.00342f;
    p.grain_split_stops = COLOR_GRAIN_SPLIT;
    p.d_min = COLOR_D_MIN;
    p.d_max = COLOR_D_MAX;
    p.print_gamma = 0.21f;
    p.kind = Kind::ColorNegative;
    p.hue_tweaks = HUE_TWEAKS;
    p.spectral = &spectral::grid(spectral::Id::EKTAR_100);
    p.adjacency_amount = 0.21f;
    p.adjacency_radius_um = 55;
    p.iso = 100;
    // The negative terms are balanced within their rows: 0.93 + 0.085 - 0.015 = 1, so a neutral
    // input stays neutral.
    p.matrix = {{{0.93f, 0.085f, -0.015f}, {-0.02f, 0.93f, 0.09f}, {0.01f, 0.045f, 0.945f}}};
    p.scan_black_base = 0.7f;
    p.grain_amplitude = 0.4f;
    p.grain_size_um = 3.8f;
    p.grain_sharpening = 0;
    p.layer_grain = {1, 1, 1};
    p.film_blur_um = 4.2f;
    p.interimage = KODAK_INTERIMAGE;
    p.grain_response = {0.08f, 0.22f, 0.66f, 0.88f, 1.0f, 0.98f, 0.88f, 0.7f, 0.52f, 0.3f, 0.04f};
    p.push = COLOR_NEGATIVE_PUSH;
    p.is_film = true;
    p.monochrome = false;
    return p;
}

}  // namespace film::stocks
