#pragma once
// Spectral correction grids of the colour stocks: what a stock's spectral
// sensitivity adds to its three layer exposures, per unit of r + g + b, as a
// function of chromaticity (u = r / sum, v = g / sum). 61 × 61 nodes, row by row
// (v, then u), node (i, j) at u = i / 40 − 0.24166664, v = j / 40 − 0.24166664.
// Every grid is zero at the neutral node (23, 23) and stays within ±0.5.
#include <array>
#include <cstddef>
#include <cstdint>

#include "color_math/color_math.hpp"

namespace film::spectral {

inline constexpr std::size_t SIDE = 61;
inline constexpr std::size_t NODES = SIDE * SIDE;
inline constexpr float ORIGIN = -0.24166664f;   // chromaticity of node 0
inline constexpr float NODES_PER_UNIT = 40.0f;
inline constexpr std::size_t NEUTRAL = 23;      // node index of u = v = 1/3

struct Grid {
    std::array<color_math::Rgb, NODES> nodes;  // index v × 61 + u
    const color_math::Rgb& at(std::size_t u, std::size_t v) const { return nodes[v * SIDE + u]; }
};

enum class Id : std::uint8_t {
    PORTRA_400,      // portra400
    EKTAR_100,       // ektar100
    KODACHROME_64,   // kodachrome64
    VELVIA_50,       // velvia50
    PRO_400H,        // pro400h
    GOLD_200,        // gold200
    VISION3_250D,    // vision250d
    CINESTILL_800T,  // cinestill800t
};

// The grid, built once on first use (any thread).
const Grid& grid(Id id);

// The correction for a linear RGB value: bilinear in the grid at its chromaticity,
// times r + g + b; zero when r + g + b ≤ 1e−6.
color_math::Rgb correction(const Grid& grid, const color_math::Rgb& rgb);
// correction() of `n` interleaved RGB pixels, into `out` (interleaved too).
void corrections(const Grid& grid, const float* px, float* out, std::size_t n);

}  // namespace film::spectral
