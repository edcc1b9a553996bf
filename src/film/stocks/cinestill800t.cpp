// CineStill 800T: a tungsten cinema negative without its antihalation layer;
// cool daylight cast, red halos around lights.
#include "film/stocks/stocks.hpp"

namespace film::stocks {
namespace {

// Fills a Profile for a colour negative from a sampled curve, its own tint table and the shared
// colour-negative constants. cinestill800t() assigns no hue_tweaks or interimage, so those keep
// whatever defaults Profile gives them. The arrays sit at namespace scope, so they outlive the
// returned Profile even if it only refers to them.
constexpr float XS[] = {-3.999f, -3.698f, -3.397f, -3.096f, -2.795f, -2.494f, -2.193f, -1.892f, -1.591f,
                        -1.29f,  -0.989f, -0.688f, -0.387f, -0.086f, 0.215f,  0.516f,  0.817f};
// One value for each of the 17 XS points, which lie 0.301 apart: the log10 of 2, or one stop on a
// log10 exposure scale.
constexpr float YS[] = {0.585f, 0.593f, 0.613f, 0.661f, 0.757f, 0.904f, 1.086f, 1.283f, 1.487f,
                        1.692f, 1.896f, 2.095f, 2.286f, 2.466f, 2.636f, 2.798f, 2.957f};

constexpr TintRow TINT[] = {
    {0, -2.0f, -3.5f}, {12, -2.4f, -3.0f}, {25, -1.8f, -2.0f}, {45, -0.6f, -0.8f},
    {65, 0.2f, -0.4f}, {85, 0.3f, -0.2f},  {100, 0, 0},
};

}  // namespace

Profile cinestill800t() {
    Profile p;
    p.stock = film::stock::Stock::CineStill800T;
    p.tint = TINT;
    p.curve.form = NegativeCurve::Form::Table;
    p.curve.table = {XS, YS, -1.795f, 0.24f};
    p.exposure_factors = PORTRA_EXPOSURE_FACTORS;
    p.granularity = 0.00618f;
    p.grain_split_stops = COLOR_GRAIN_SPLIT;
    p.d_min = COLOR_D_MIN;
    p.d_max = COLOR_D_MAX;
    p.print_gamma = 0.25f;
    p.kind = Kind::ColorNegative;
    p.spectral = &spectral::grid(spectral::Id::CINESTILL_800T);
    p.adjacency_amount = 0;
    p.adjacency_radius_um = 0;
    p.iso = 800;
    // Each row sums to 1, as 0.85 + 0.14 + 0.01 does, so equal channels stay equal.
    p.matrix = {{{0.85f, 0.14f, 0.01f}, {0.04f, 0.84f, 0.12f}, {0.03f, 0.1f, 0.87f}}};
    p.scan_black_base = 0.5f;
    p.grain_amplitude = 0.64f;
    p.grain_size_um = 5.7f;
    p.grain_sharpening = 0;
    p.layer_grain = {1, 1, 1};
    p.film_blur_um = 3.5f;
    p.grain_response = {0.14f, 0.32f, 0.75f, 0.93f, 1.0f, 0.97f, 0.87f, 0.7f, 0.54f, 0.33f, 0.06f};
    p.push = COLOR_NEGATIVE_PUSH;
    p.is_film = true;
    p.monochrome = false;
    return p;
}

}  // namespace film::stocks
