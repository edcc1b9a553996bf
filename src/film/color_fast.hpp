#pragma once
// The row kernel behind film::color_pixels: the formulas of film::color_pixel, in
// their order, on blocks of 8 or 16 pixels held as structure of arrays, with branch-free
// cube roots, logarithms, powers, arc tangents and sines in place of the library's.
// It agrees with color_pixel within 1e−5 per channel. Every pixel, wherever it sits
// in a row (the last partial block included), runs the same instructions, so the
// result never depends on how the rows are split. The inter-image pass of the
// film stages runs on the same vector pieces.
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

// The rows' values by row number, for a lookup per lane; the entry after the last
// row is a lane in no row's (span 0, shift 0, scale 1).
struct TweakTable {
    static constexpr std::size_t SIZE = 8;
    float span[SIZE], shift[SIZE], dshift[SIZE], scale[SIZE], dscale[SIZE];
};

// Everything the kernel reads, made once per call from the profile, the look and the fractions.
struct Plan {
    Mode mode = Mode::Neutral;
    bool monochrome = false;
    bool negative = false;  // the photo-range mapping before the flat and neutral renderings
    float c = 0;            // film_color / 100
    float k = 0;            // curve / 100
    // Tone table: per entry, per channel, the value and the step to the next entry
    // (index (entry × 3 + channel) × 2), so one entry's six floats are a run.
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
    TweakTable tweak_table{};  // filled when there are fewer rows than its size
};

Plan plan(const Profile& profile, const chain::Look& look, float c, float k);

// The instruction sets the kernels are built for. Every one gives the same bits.
enum class Isa : std::uint8_t {
    Baseline,  // any x86-64 (or the build's own target elsewhere)
    Avx2,      // 8 lanes in one register
    Avx512,    // 16 lanes in one register
};
bool supports(Isa isa);
// The widest one this processor runs, found once.
Isa best_isa();

// `width` pixels of interleaved RGB from `in` to `out` (which may be the same row).
// `isa` must be supported.
void row(const Plan& plan, const float* in, float* out, std::size_t width, Isa isa = best_isa());

// What the inter-image pass of a colour stock reads (see adjacency::apply_interimage).
struct InterimagePlan {
    const spectral::Grid* grid = nullptr;  // the stock's spectral grid, if any
    Matrix3 layer{};                       // the stock's layer matrix
    Rgb row_sum{};                         // its row sums: a grey's layer exposure per unit luminance
    Matrix3 matrix{};                      // the inter-image matrix
    Rgb gain{};                            // the look's stops per unit density
    Matrix3 inverse{};                     // the layer matrix's inverse
    const chain::Look* look = nullptr;     // for its density table
};

// The inter-image effect on `count` interleaved RGB pixels in place, on the same
// vector blocks (every pixel the same instructions wherever it sits).
void interimage(const InterimagePlan& plan, float* px, std::size_t count, Isa isa = best_isa());

// A colour stock's layer exposures (its matrix plus the grid's correction, never
// negative) of `count` interleaved pixels into three planes, as color::layer_exposures.
void layer_exposures(const spectral::Grid* grid, const Matrix3& matrix, const float* px, std::size_t count, float* l0,
                     float* l1, float* l2, Isa isa = best_isa());

// The adjacency effect's passes, on the same vector blocks. A colour stock's layer
// exposures of `count` interleaved pixels into the planes kept[0..2] and the look's
// densities of them into dens[0..2].
void layer_densities(const spectral::Grid* grid, const Matrix3& matrix, const chain::Look& look, const float* px,
                     std::size_t count, float* const* kept, float* const* dens, Isa isa = best_isa());
// interimage, then layer_densities of its result (the plan's grid, layer matrix and
// look), in one pass: the same bits as the two calls.
void interimage_densities(const InterimagePlan& plan, float* px, std::size_t count, float* const* kept,
                          float* const* dens, Isa isa = best_isa());
// saturate · tanh(g (d − blurred)) in place of `count` values of d.
void adjacency_shift(float* d, const float* blurred, std::size_t count, float g, float saturate, Isa isa = best_isa());
// Each layer's exposure kept[ch] changed by kept[ch] · (2^shift[ch] − 1), brought
// back to the `count` interleaved RGB pixels by `inverse` (added in place).
void adjacency_apply(float* px, const float* const* shift, const float* const* kept, const Matrix3& inverse,
                     std::size_t count, Isa isa = best_isa());

// The same for a black-and-white stock, whose one layer's exposure is max(weights · rgb, 0)
// (the look's mono weights): its densities of `count` interleaved pixels into `dens`, and
// every channel of those pixels times 2^shift where that exposure is above 0.
void mono_densities(const Rgb& weights, const chain::Look& look, const float* px, std::size_t count, float* dens,
                    Isa isa = best_isa());
void mono_adjacency_apply(float* px, const float* shift, const Rgb& weights, std::size_t count, Isa isa = best_isa());

// highlights::expand_px on `count` interleaved pixels in place, with float
// logarithms and powers: within a few units in the last place of the library's.
void expand(float* px, std::size_t count, Isa isa = best_isa());

}  // namespace film::color_fast
