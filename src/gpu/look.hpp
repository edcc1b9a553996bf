#pragma once
// The per-render record every film pass binds read-only (binding 1): one
// stock and edit of the film engine, its tables and constants, laid out as
// the shaders declare it (std430, every vector 16 bytes, fourth lane 0
// unless a field says otherwise). Filled by fill_look from the engine's own
// profile, render tables and grain plan, so the GPU renders from the numbers
// the processor uses.
#include <array>
#include <cstdint>
#include <optional>

#include "gpu/op.hpp"

namespace film {
struct Profile;
}
namespace film::chain {
struct Look;
}
namespace film::grain {
struct GrainPlan;
}

namespace gpu {

using UVec4 = std::array<std::uint32_t, 4>;

// 109,392 bytes.
struct Look {
    std::array<Vec4, 3> matrix{};        // the stock's layer matrix, one row per dye layer
    Vec4 mono_weights{};                 // monochrome: the filter's weights
    Vec4 neutral_weights{};              // monochrome: neutral luminance weights, filter included
    Vec4 tint{};                         // output tint
    Vec4 top{};                          // each channel's output at the top of the tone table
    UVec4 flags{};                       // x monochrome, y a film (slow and fast grain), z a negative
    UVec4 flags2{};                      // x hue tweaks (0..16), y grain in the film
    Vec4 colour{};                       // x film colour, y output saturation, z film curve, w silver mix
    Vec4 ranges{};                       // x LUT_MIN, y LUT_MAX, z shot stops less the grain split, w 3.5
    Vec4 consts{};                       // x 0.25, y 0.35, z 1.0, w 0.08
    Vec4 consts2{};                      // x 0.1, y 0.732, z, w the scan black grain's fade range
    Vec4 grain{};                        // x amplitude, y fusion, z 0, w the scan's black grain
    Vec4 bands{};                        // x, y, z shadow, middle and highlight weights
    std::array<Vec4, 16> tweaks{};       // hue, hue shift (degrees), chroma scale
    std::array<Vec4, 3> inverse{};       // inverse of `matrix` (zero for a monochrome stock)
    std::array<Vec4, 3> interimage{};    // row i: how much each layer's excess density lowers layer i
    Vec4 adjacency{};                    // x the stock's amount, y 0.08 (the most it moves, stops)
    Vec4 adjacency_gain{};               // density slope per layer at grey, per stop
    Vec4 floor{};                        // output of the deepest black
    std::array<Vec4, LUT_SIZE> lut{};    // tone table over LUT_MIN..LUT_MAX stops
    std::array<Vec4, LUT_SIZE> lut_lstar{};  // the same as L* (0..1)
    std::array<Vec4, LUT_SIZE> density{};    // layer densities over the same stops
    std::array<float, 12> response{};    // grain response at L* 0, 0.1, ..., 1.0, then 0
    Vec4 spectral_range{};               // x origin, y nodes per unit, z least r+g+b, w 1 (0: no grid)
    std::array<Vec4, SPECTRAL_NODES> spectral{};  // v major, then u
};

static_assert(sizeof(Look) == 109392, "Look is the shaders' storage record, 109,392 bytes");

// The record of a stock and its render tables. `colour` and `curve` are the
// film_color and curve settings over 100 (0 for the no-film stock). Asserts
// that the profile has at most 16 hue tweaks.
Look fill_look(const film::Profile& profile, const film::chain::Look& look,
               const std::optional<film::grain::GrainPlan>& plan, float colour, float curve);

}  // namespace gpu
