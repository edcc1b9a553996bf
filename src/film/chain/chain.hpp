#pragma once
// The render tables of one stock and edit, built once (through the look cache,
// film/chain/cache.hpp) and shared read-only by every pixel operation.
//   profile + edit → model (film/chain/model.hpp) → tables → Look
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "color_math/color_math.hpp"
#include "film/params.hpp"
#include "film/profile.hpp"

namespace film::chain {

using color_math::Rgb;

inline constexpr std::size_t LUT_SIZE = 1024;
inline constexpr float LUT_MIN = -7.0f;  // stops of entry 0
inline constexpr float LUT_MAX = 10.0f;  // stops of the last entry

// Stops of table entry i: i × 17 / 1023 − 7.
inline double lut_stops(std::size_t i) { return double(i) * 17.0 / 1023.0 - 7.0; }

struct Look {
    std::array<Rgb, LUT_SIZE> lut{};        // display-linear output per channel, black removed
    std::array<Rgb, LUT_SIZE> lut_lstar{};  // y_to_lstar of each lut value
    std::array<Rgb, LUT_SIZE> density{};    // layer densities
    std::vector<float> print_density;       // monochrome: the print's density per entry; else empty
    Rgb top{};                              // the last lut entry
    Rgb mono_weights{};                     // monochrome: the filter's weights
    Rgb neutral_weights{};                  // monochrome: the filter's neutral luminance weights
    Rgb tint = {1, 1, 1};                   // paper tint per pixel (colour stocks)
    float saturation = 1;                   // output saturation
    float silver = 0;                       // bleach-bypass silver share
    std::array<float, 11> response{};       // grain response at lightness 0, 0.1, …, 1
    float grain_gain = 1;                   // grain strength factor
    float shot_ev = 0;                      // the edit's camera exposure
    float grain_split_stops = 0;            // colour negatives: −1.5; else 0
    Rgb adjacency_gain{};                   // per layer: stops per unit density at grey
    Rgb floor{};                            // film render of black
};

// Builds the tables; callers use film::chain::cache::look instead.
Look build(const Profile& profile, const params::FilmParams& edit);

// The toning baths an edit asks for, in order, strengths 0..1 (none on cinema
// for non-slides; baths of strength 0 dropped).
std::vector<std::pair<params::Toning, double>> baths(const params::FilmParams& edit);

}  // namespace film::chain
