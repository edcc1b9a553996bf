// Kodak Vision3 250D: a daylight cinema negative of very wide latitude, neutral colour.
#include "film/stocks/stocks.hpp"

namespace film::stocks {
namespace {

// Fills a Profile for a colour negative from a sampled curve and its own tint and hue tables.
// vision250d() shares its exposure factors with gold200() and its push rows with several colour
// negatives, so edits to those spread. It assigns no interimage, leaving Profile's default in
// place.
constexpr float XS[] = {-3.698f, -3.397f, -3.096f, -2.795f, -2.494f, -2.193f, -1.892f, -1.591f, -1.29f,
                        -0.989f, -0.688f, -0.387f, -0.086f, 0.215f,  0.516f,  0.817f,  1.115f};
// One value per XS point, 17 in each. XS moves by 0.301 except for the last step, which is 0.298,
// so the spacing is not exactly even.
constexpr float YS[] = {0.577f, 0.583f, 0.599f, 0.638f, 0.715f, 0.833f, 0.978f, 1.137f, 1.3f,
                        1.465f, 1.631f, 1.795f, 1.956f, 2.113f, 2.264f, 2.41f,  2.553f};

constexpr TintRow TINT[] = {
    {0, -0.8f, -1.8f}, {15, -1.0f, -1.4f}, {30, -0.6f, -0.4f}, {50, 0.2f, 0.6f},
    {70, 0.5f, 0.9f},  {85, 0.3f, 0.5f},   {100, 0, 0},
};

constexpr HueTweak HUE_TWEAKS[] = {
    {20, 0, 1.02f}, {55, -2, 1.03f}, {100, 0, 0.95f}, {150, 2, 0.9f},
    {210, 0, 0.98f}, {260, 2, 1.0f}, {320, 0, 1.0f},
};

}  // namespace

Profile vision250d() {
    Profile p;
    p.stock = film::stock::Stock::Vision250D;
    p.tint = TINT;
    p.curve.form = NegativeCurve::Form::Table;
    // The third value, -1.29, falls exactly on an XS point, where YS is 1.3.
    p.curve.table = {XS, YS, -1.29f, 0.2f};
    p.exposure_factors = GOLD_EXPOSURE_FACTORS;
    p.granularity = 0.00516f;
    p.grain_split_stops = COLOR_GRAIN_SPLIT;
    p.d_min = COLOR_D_MIN;
    p.d_max = COLOR_D_MAX;
    p.print_gamma = 0.23f;
    p.kind = Kind::ColorNegative;
    p.hue_tweaks = HUE_TWEAKS;
    p.spectral = &spectral::grid(spectral::Id::VISION3_250D);
    // Amount and radius are both zero, as in cinestill800t(); a new amount needs a radius as well.
    p.adjacency_amount = 0;
    p.adjacency_radius_um = 0;
    p.iso = 250;
    p.matrix = {{{0.87f, 0.12f, 0.01f}, {0.04f, 0.85f, 0.11f}, {0.02f, 0.08f, 0.9f}}};
    p.scan_black_base = 0.5f;
    p.grain_amplitude = 0.58f;
    p.grain_size_um = 4.6f;
    p.grain_sharpening = 0;
    // The third layer has twice the value of the other two.
    p.layer_grain = {1, 1, 2};
    p.film_blur_um = 3.5f;
    p.grain_response = {0.1f, 0.26f, 0.68f, 0.9f, 1.0f, 0.99f, 0.92f, 0.78f, 0.62f, 0.4f, 0.08f};
    p.push = COLOR_NEGATIVE_PUSH;
    p.is_film = true;
    p.monochrome = false;
    return p;
}

}  // namespace film::stocks
