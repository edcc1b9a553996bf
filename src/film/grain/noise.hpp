#pragma once
// Gaussian kernels and separable blurs of the film engine.
//
// A kernel is an odd-length list of f32 taps, centred, summing to 1; a single
// tap is always [1]. A plane is width × height f32 values, row-major. Both
// blurs run their row and column passes in parallel over rows; the result
// does not depend on the split.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace film::grain::noise {

using Kernel = std::vector<float>;
using Plane = std::vector<float>;

// Memory of big grain planes, kept for reuse: a field build makes and drops
// dozens of planes of the same few sizes, and fresh pages cost a fault each.
// Sizes are rounded up to a class; at most a few freed blocks are kept.
void* plane_allocate(std::size_t bytes);
void plane_release(void* p, std::size_t bytes) noexcept;

// Leaves new elements unset (the big grain planes are filled by parallel
// passes; zero-filling them first would be one more serial pass over fresh
// memory) and takes its memory from the plane pool.
template <class T>
struct UninitAllocator {
    using value_type = T;
    UninitAllocator() = default;
    template <class U>
    UninitAllocator(const UninitAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(plane_allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { plane_release(p, n * sizeof(T)); }
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const UninitAllocator<U>&) const noexcept {
        return true;
    }
};

// A grain plane: width × height f32, row-major, values unset until written.
using Buffer = std::vector<float, UninitAllocator<float>>;

// The engine's Gaussian of standard deviation `sigma` pixels, each tap the
// Gaussian integrated over its pixel. Below 0.05 px (or not finite) it is [1].
Kernel kernel(float sigma);

// The octave blur for grain of `size` pixels: blurring unit pixel noise by it
// along rows and columns keeps the variance a continuous blur of that size
// keeps once averaged over pixels. [1] for grain well below a pixel.
Kernel grain_kernel(float size);

// Blurs `plane` (width × height) along rows, then columns, repeating the edge
// pixels; any kernel width works, even one wider than the plane.
Plane convolve_separable(const Plane& plane, std::size_t width, std::size_t height,
                         const Kernel& k);

// The same blur into a fresh buffer (the grain's own planes).
Buffer convolve_buffer(const float* plane, std::size_t width, std::size_t height, const Kernel& k);

// Valid-mode separable blur of a noise block of (width + 2r) × (height + 2r),
// r = k.size() / 2: returns width × height values, no index clamped.
Plane noise_field_blur(const Plane& block, std::size_t width, std::size_t height,
                       const Kernel& k);

// The valid-mode blur of `block` times `amp`, added to `out` (width × height),
// or written over it when `assign`; no full-size intermediate is made.
void noise_field_accumulate(const float* block, std::size_t width, std::size_t height, const Kernel& k,
                            float amp, float* out, bool assign);

}  // namespace film::grain::noise
