// Kodak Kodachrome 64: a reversal film of deep reds, dense blacks and warm midtones.
#include "film/stocks/stocks.hpp"

namespace film::stocks {
namespace {

// Fills a Profile for a slide film, which is described by a density table instead of a negative
// curve. kodachrome64() therefore assigns slide_shift and slide_power but no curve, print_gamma,
// d_min or d_max. The two sample arrays go into separate fields, so nothing in those assignments
// ties their lengths together.
constexpr float LOG_EXPOSURE[] = {-3.0f, -2.4f, -2.2f, -2.0f, -1.8f, -1.6f, -1.4f, -1.2f,
                                  -1.0f, -0.8f, -0.6f, -0.4f, -0.2f, 0.0f,  0.2f,  0.4f};
// One density per LOG_EXPOSURE point, 16 in each. Density falls as exposure rises, from 3.48 to
// 0.19, the reverse of the negative tables. The first exposure step is 0.6 and the rest are 0.2,
// so the spacing is not uniform.
constexpr float DENSITY[] = {3.48f, 3.45f, 3.41f, 3.3f, 3.08f, 2.74f, 2.29f, 1.85f,
                             1.45f, 1.09f, 0.79f, 0.55f, 0.39f, 0.3f, 0.21f, 0.19f};

constexpr TintRow TINT[] = {
    {0, 0.8f, -1.0f}, {15, 1.2f, 0.5f}, {35, 1.0f, 2.2f}, {55, 0.6f, 2.6f},
    {75, 0.2f, 1.6f}, {90, 0.0f, 0.6f}, {100, 0, 0},
};

constexpr HueTweak HUE_TWEAKS[] = {
    {10, 2, 1.12f},  {35, 3, 1.1f},   {60, -2, 1.04f}, {95, -4, 0.96f}, {135, 3, 0.92f},
    {180, 0, 0.95f}, {220, -3, 1.02f}, {255, 2, 1.08f}, {290, 0, 1.0f}, {335, -2, 1.06f},
};

// Around PUSH_NONE the first number falls, 1.04 to 0.84, while the second rises, -0.05 to 0.12; in
// the negatives' push tables both rise.
constexpr std::array<PushRow, 5> PUSH = {{
    {1.04f, -0.05f, 0.0f, {1, 1, 1}, {0, 0, 0}, 0.95f, 1.0f},
    PUSH_NONE,
    {0.94f, 0.045f, 0.0f, {1, 1, 1}, {0, 0, 0}, 1.1f, 1.0f},
    {0.89f, 0.085f, 0.01f, {1, 1, 1}, {0, 0, 0}, 1.22f, 1.02f},
    {0.84f, 0.12f, 0.02f, {1, 1, 1}, {0, 0, 0}, 1.36f, 1.04f},
}};

}  // namespace

Profile kodachrome64() {
    Profile p;
    p.stock = film::stock::Stock::Kodachrome64;
    p.tint = TINT;
    p.density_log_exposure = LOG_EXPOSURE;
    p.density_values = DENSITY;
    p.slide_shift = -0.80618f;
    p.slide_power = 0.83333f;
    p.granularity = 0.01f;
    p.kind = Kind::Slide;
    p.hue_tweaks = HUE_TWEAKS;
    p.spectral = &spectral::grid(spectral::Id::KODACHROME_64);
    p.adjacency_amount = 0.24f;
    p.adjacency_radius_um = 65;
    p.iso = 64;
    p.matrix = {{{1.0681f, -0.0563f, -0.0118f}, {-0.0137f, 0.9482f, 0.0654f}, {0.002f, -0.0654f, 1.0634f}}};
    p.scan_black_base = 0.8f;
    p.grain_amplitude = 0.46f;
    p.grain_size_um = 3.5f;
    p.grain_sharpening = 0;
    p.layer_grain = {0.8f, 1.0f, 1.4f};
    p.film_blur_um = 5.7f;
    p.grain_response = {0.2f, 0.45f, 0.8f, 0.95f, 1.0f, 0.96f, 0.85f, 0.68f, 0.5f, 0.3f, 0.1f};
    p.push = PUSH;
    p.is_film = true;
    p.monochrome = false;
    return p;
}

}  // namespace film::stocks
