#pragma once
// Optics between the film and the output: the blur and sharpening a grain
// layer gets (output_optics), and the optical print's blur of the image itself
// (print_kernel, blur_rgb).
#include <cstddef>
#include <optional>
#include <span>

#include "film/grain/grain.hpp"
#include "film/grain/layer.hpp"
#include "film/grain/noise.hpp"
#include "film/params.hpp"

namespace film::grain::optics {

// The optics a layer's noise goes through after the film, at `um_px`
// micrometres of film per output pixel.
plan::LayerOptics output_optics(const FieldKey& key, float um_px);

// The enlarger-and-paper blur of an optical print in output pixels for a view
// whose long side is `view_size`; none for a slide, for scan or cinema output,
// or when the kernel would be a single tap.
std::optional<noise::Kernel> print_kernel(const params::FilmParams& params, std::uint64_t view_size);

// Blurs the three channels of an interleaved RGB image (width × height × 3
// values) in place, edges repeated.
void blur_rgb(std::span<float> rgb, std::size_t width, std::size_t height, const noise::Kernel& k);

}  // namespace film::grain::optics
