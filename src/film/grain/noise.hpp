#pragma once
// Gaussian kernels and separable blurs of the film engine.
//
// A kernel is an odd-length list of f32 taps, centred, summing to 1; a single
// tap is always [1]. A plane is width × height f32 values, row-major. The
// blurs run in parallel over bands of rows; each output sums its taps in tap
// order, so the result does not depend on the split.
#include <cstddef>
#include <span>
#include <vector>

#include "film/grain/buffer.hpp"

namespace film::grain::noise {

using Kernel = std::vector<float>;
using Plane = std::vector<float>;

// A grain plane: width × height f32, row-major, values unset until written.
using Buffer = buffer::Buffer;

// The engine's Gaussian of standard deviation `sigma` pixels, each tap the
// Gaussian integrated over its pixel. Below 0.05 px (or not finite) it is [1].
Kernel kernel(float sigma);

// The octave blur for grain of `size` pixels: blurring unit pixel noise by it
// along rows and columns keeps the variance a continuous blur of that size
// keeps once averaged over pixels. Sizes at or below 0.001 px count as 0.001;
// such grain keeps almost all its variance and gets a nearly single-tap kernel.
Kernel grain_kernel(float size);

// Whether this processor's blurs (all of them: the grain's and the film's
// own) take one fused multiply-add per tap (AVX2 or AVX-512): their last bits
// then differ from the plain build's, which rounds each product apart. Before
// the film's curve that can reach a few 16-bit steps in a rare deepest
// shadow; every processor with fused multiply-add gives the same bits.
bool fused_here();

// Blurs `plane` (width × height) along rows, then columns, repeating the edge
// pixels; any kernel width works, even one wider than the plane.
Plane convolve_separable(const Plane& plane, std::size_t width, std::size_t height,
                         const Kernel& k);

// The same blur written into `out` (width × height, not aliasing `plane`), for
// callers that keep their planes between calls.
void convolve_separable(const float* plane, float* out, std::size_t width, std::size_t height, const Kernel& k);

// Only rows [first_row, end_row) of that blur, into the same rows of `out`:
// the same values, bit for bit. The plane's rows beyond the kernel's reach of
// them are never read, nor are the other rows of `out` written.
void convolve_rows(const float* plane, float* out, std::size_t width, std::size_t height, std::size_t first_row,
                   std::size_t end_row, const Kernel& k);

// The same blur of an image of `channels` interleaved values a pixel (width ×
// height pixels), each channel on its own, in place: every channel gets the
// values convolve_separable gives its plane, bit for bit.
void convolve_interleaved(float* values, std::size_t width, std::size_t height, std::size_t channels,
                          const Kernel& k);

// One step of a chain of clamped blurs: the blur by `kernel`, or, when
// `unsharp`, the mask v + amount × (v − blurred v); times `gain` unless it is 1.
struct BlurStep {
    const Kernel* kernel;
    bool unsharp = false;
    float amount = 0.0f;
    float gain = 1.0f;
};

// The steps applied to `plane` one after another, into a fresh buffer, in one
// pass with no plane between them: the same values as one call per step (a
// blur's gain as a pass of its own after it). A single-tap blur keeps every
// value, so its unsharp mask is the plane itself (times the gain).
Buffer blur_chain(const float* plane, std::size_t width, std::size_t height, std::span<const BlurStep> steps);

// Valid-mode separable blur of a noise block of (width + 2r) × (height + 2r),
// r = k.size() / 2: returns width × height values, no index clamped.
Plane noise_field_blur(const Plane& block, std::size_t width, std::size_t height,
                       const Kernel& k);

// One term of a sum of valid-mode blurs: a noise block of (width + 2r) ×
// (height + 2r), r = kernel->size() / 2, stored or made a row pair at a time,
// and its weight.
struct BlurTerm {
    const float* block;   // the block, or null when `make_pair` makes its rows
    const Kernel* kernel;
    float amp;
    // Makes block columns [c0, c1) of row pair m of the block: rows 2m − phase
    // into `top` and the next into `bottom`, each c1 − c0 values; a row
    // outside the block comes as null. Called with `rows`, in increasing m
    // within a task.
    void (*make_pair)(const void* rows, std::size_t m, std::size_t c0, std::size_t c1, float* top,
                      float* bottom) = nullptr;
    const void* rows = nullptr;
    std::size_t phase = 0;  // 0 or 1
};

// Σ amp × the valid-mode blur of each block, terms added in order, written
// over `out` (width × height) or, unless `assign`, added to it, in one pass
// over `out`. The same values as one noise_field_accumulate per term.
void noise_fields_sum(std::span<const BlurTerm> terms, std::size_t width, std::size_t height, float* out,
                      bool assign = true);

// The octave sum of `terms` (as noise_fields_sum writes it) taken through
// `steps` as blur_chain does, into a fresh buffer, with no plane between
// them: each task makes the rows and columns of the sum its blurs reach.
// The same values as the sum into a plane, then blur_chain of it.
Buffer blur_chain(std::span<const BlurTerm> terms, std::size_t width, std::size_t height,
                  std::span<const BlurStep> steps);

// The valid-mode blur of `block` times `amp`, added to `out` (width × height),
// or written over it when `assign`; no full-size intermediate is made.
void noise_field_accumulate(const float* block, std::size_t width, std::size_t height, const Kernel& k,
                            float amp, float* out, bool assign);

}  // namespace film::grain::noise
