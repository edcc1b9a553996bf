#pragma once
// The row kernel behind film::color_pixels: the formulas of film::color_pixel, in
// their order, on blocks of 8 pixels held as structure of arrays, with branch-free
// cube roots, logarithms, powers, arc tangents and sines in place of the library's.
// It agrees with color_pixel within 1e−5 per channel. Every pixel, wherever it sits
// in a row (the last partial block included), runs the same instructions, so the
// result never depends on how the rows are split.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "film/chain/chain.hpp"
#include "film/profile.hpp"

namespace film::color_fast {

enum class Mode : std::uint8_t {
    Neutral,  // c ≤ 0 and k ≤ 0: the neutral rendering only
    Film,     // c ≥ 1 and k ≥ 1: the film render as it is
    Curve,    // c ≥ 1, k < 1: the film lightness moved toward the flat rendering's
    Colour,   // otherwise: also blended toward the neutral rendering's colour
};

// One hue tweak row with what its span to the next row needs.
struct TweakRow {
    float hue;       // degrees
    float span;      // degrees to the next row, 0..360
    float shift;     // degrees
    float dshift;    // next row's shift − this one's
    float scale;     // chroma factor
    float dscale;    // next row's scale − this one's
};

// Everything the kernel reads, made once per call from the profile, the look and the fractions.
struct Plan {
    Mode mode = Mode::Neutral;
    bool monochrome = false;
    bool negative = false;  // the photo-range mapping before the flat and neutral renderings
    float c = 0;            // film_color / 100
    float k = 0;            // curve / 100
    // Tone table: per channel, per entry, the value and the step to the next entry
    // (index (channel × LUT_SIZE + entry) × 2).
    std::vector<float> tone;
    Rgb top{};                  // last table entry per channel
    Rgb black{};                // max(first entry, 1e−6): the silver mix's floor
    Rgb floor{};                // this kernel's render of black
    Rgb tint{1, 1, 1};
    Rgb mono_weights{};
    Rgb neutral_weights{};
    Matrix3 matrix{};
    const spectral::Grid* grid = nullptr;
    float silver = 0;
    float saturation = 1;
    std::vector<TweakRow> tweaks;
};

Plan plan(const Profile& profile, const chain::Look& look, float c, float k);

// `width` pixels of interleaved RGB from `in` to `out` (which may be the same row).
void row(const Plan& plan, const float* in, float* out, std::size_t width);

}  // namespace film::color_fast
