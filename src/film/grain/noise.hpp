#pragma once
// Gaussian kernels and separable blurs of the film engine.
//
// A kernel is an odd-length list of f32 taps, centred, summing to 1; a single
// tap is always [1]. A plane is width × height f32 values, row-major. Both
// blurs run their row and column passes in parallel over rows; the result
// does not depend on the split.
#include <cstddef>
#include <vector>

namespace film::grain::noise {

using Kernel = std::vector<float>;
using Plane = std::vector<float>;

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

// Valid-mode separable blur of a noise block of (width + 2r) × (height + 2r),
// r = k.size() / 2: returns width × height values, no index clamped.
Plane noise_field_blur(const Plane& block, std::size_t width, std::size_t height,
                       const Kernel& k);

}  // namespace film::grain::noise
