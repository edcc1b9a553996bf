// Fujifilm Velvia 50: the high-saturation landscape slide; vivid greens and blues.
#include "film/stocks/stocks.hpp"

namespace film::stocks {
namespace {

// Fills a Profile for a slide film from a table of density against log exposure, with its own
// tint, hue and push tables. velvia50() assigns none of the negative curve or paper fields, so
// those keep Profile's defaults. Nothing shared from the stocks header is used except PUSH_NONE.
constexpr float LOG_EXPOSURE[] = {-3.0f, -2.6f, -2.4f, -2.2f, -2.0f, -1.8f, -1.6f, -1.4f, -1.2f,
                                  -1.0f, -0.8f, -0.6f, -0.4f, -0.2f, 0.0f,  0.2f,  0.4f,  0.6f};
// Matched to LOG_EXPOSURE by index, 18 in each, and falling throughout. The steepest steps,
// between -1.4 and -1.0, drop 0.44 per 0.2, a slope of -2.2.
constexpr float DENSITY[] = {3.72f, 3.69f, 3.65f, 3.57f, 3.42f, 3.18f, 2.85f, 2.44f, 2.0f,
                             1.56f, 1.16f, 0.84f, 0.58f, 0.4f,  0.28f, 0.21f, 0.17f, 0.15f};

constexpr TintRow TINT[] = {
    {0, 1.2f, -3.0f}, {15, 1.5f, -2.2f}, {35, 0.6f, -0.8f}, {55, -0.2f, 0.4f},
    {75, -0.4f, 0.8f}, {90, -0.2f, 0.4f}, {100, 0, 0},
};

// Rows ascend by first value, and every third value is above 1, from 1.08 to 1.18.
constexpr HueTweak HUE_TWEAKS[] = {
    {5, 3, 1.14f},   {30, 4, 1.12f},  {55, -3, 1.1f},  {80, -6, 1.08f},  {110, 6, 1.16f},  {140, 4, 1.18f},
    {175, 0, 1.1f},  {205, -4, 1.12f}, {235, -6, 1.18f}, {265, -2, 1.14f}, {300, 3, 1.1f},  {330, 2, 1.12f},
};

constexpr std::array<PushRow, 5> PUSH = {{
    {1.05f, -0.06f, 0.0f, {1, 1, 1}, {0, 0, 0}, 0.94f, 1.0f},
    PUSH_NONE,
    {0.93f, 0.05f, 0.0f, {1, 1, 1}, {0, 0, 0}, 1.12f, 1.0f},
    {0.87f, 0.09f, 0.012f, {1, 1, 1}, {0, 0, 0}, 1.26f, 1.02f},
    {0.82f, 0.13f, 0.025f, {1, 1, 1}, {0, 0, 0}, 1.42f, 1.05f},
}};

}  // namespace

Profile velvia50() {
    Profile p;
    p.stock = film::stock::Stock::Velvia50;
    p.tint = TINT;
    p.density_log_exposure = LOG_EXPOSURE;
    p.density_values = DENSITY;
    p.slide_shift = -0.69897f;
    p.slide_power = 0.83333f;
    p.granularity = 0.0083f;
    p.kind = Kind::Slide;
    p.hue_tweaks = HUE_TWEAKS;
    p.spectral = &spectral::grid(spectral::Id::VELVIA_50);
    p.adjacency_amount = 0.24f;
    p.adjacency_radius_um = 58;
    p.iso = 50;
    // Rows sum to 1 within rounding, so neutrals hold. The large negative terms mean a saturated
    // input can go below zero: {0, 1, 0} gives -0.3897 in the first channel.
    p.matrix = {{{1.3375f, -0.3897f, 0.0522f}, {-0.0369f, 1.0543f, -0.0173f}, {0.0348f, -0.2978f, 1.263f}}};
    p.scan_black_base = 0.8f;
    p.grain_amplitude = 0.37f;
    p.grain_size_um = 3.3f;
    p.grain_sharpening = 0;
    p.layer_grain = {0.8f, 1.0f, 1.4f};
    p.film_blur_um = 4.6f;
    p.grain_response = {0.18f, 0.42f, 0.78f, 0.94f, 1.0f, 0.95f, 0.84f, 0.66f, 0.48f, 0.28f, 0.08f};
    p.push = PUSH;
    p.is_film = true;
    p.monochrome = false;
    return p;
}

}  // namespace film::stocks
