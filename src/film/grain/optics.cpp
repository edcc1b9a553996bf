/*
 * Lengths measured on the film in micrometres are divided by the micrometres one pixel covers, and
 * the resulting pixel sigmas become Gaussian kernels. output_optics stores such kernels in a
 * layer's recipe, while blur_rgb applies one to the image itself. A smaller view covers more film
 * per pixel, so the same optics shrink and can end as a single tap.
 */
#include "film/grain/optics.hpp"

#include <algorithm>

#include "film/stock.hpp"

namespace film::grain::optics {

namespace {

struct ScannerOptics {
    float spot_um;    // optical blur on the film
    float radius_um;  // unsharp mask reach on the film
    float amount;     // unsharp mask strength
};

ScannerOptics scanner_optics(params::Scanner s) {
    switch (s) {
        case params::Scanner::None: return {2.54f, 6.35f, 0.5f};
        case params::Scanner::Frontier: return {3.6f, 12.0f, 1.3f};
        case params::Scanner::Noritsu: return {1.8f, 12.0f, 2.2f};
    }
    return {2.54f, 6.35f, 0.5f};
}

}  // namespace

plan::LayerOptics output_optics(const FieldKey& key, float um_px) {
    plan::LayerOptics o;
    if (!key.optics) return o;
    switch (key.optics->output) {
        case params::Output::Print:
        case params::Output::Cinema: {
            noise::Kernel k = noise::kernel(key.print_um / um_px);
            // A single tap is [1], so the layer keeps its default optics instead of a blur that
            // changes nothing.
            if (k.size() < 2) return o;
            o.kind = plan::OpticsKind::print;
            o.print = std::move(k);
            return o;
        }
        case params::Output::Scan: {
            const ScannerOptics s = scanner_optics(key.optics->scanner);
            float amount = s.amount;
            if (key.monochrome && key.optics->scanner != params::Scanner::None) amount *= 0.15f;
            o.kind = plan::OpticsKind::scan;
            o.spot = noise::kernel(s.spot_um / um_px);
            o.wide = noise::kernel(s.radius_um / um_px);
            // The mask fades as its radius shrinks below a pixel: 12 µm at 28.8 µm per pixel gives
            // 14.4 / 28.8 = 0.5, halving the amount.
            o.amount = amount * std::clamp(s.radius_um * 1.2f / um_px, 0.0f, 1.0f);
            return o;
        }
    }
    return o;
}

std::optional<noise::Kernel> print_kernel(const params::FilmParams& params, std::uint64_t view_size) {
    const float frame = params::frame_long_side_um(params.format);
    float d = 0.0f;
    if (!film::stock::is_slide(params.stock) && params.output == params::Output::Print)
        d = (1.0f - params.print_sharpness / 100.0f) * 8.0f * 36000.0f / frame;
    // With a 36000 µm frame, sharpness 50 gives d = 4 µm; a 3600-pixel view has 10 µm per pixel,
    // so sigma is 0.4. When d stays 0 the kernel is [1] and nothing is returned.
    noise::Kernel k = noise::kernel(d / (frame / float(view_size)));
    if (k.size() < 2) return std::nullopt;
    return k;
}

void blur_rgb(std::span<float> rgb, std::size_t width, std::size_t height, const noise::Kernel& k) {
    if (k.size() <= 1 || width == 0 || height == 0) return;
    // In place on the interleaved values: no plane of a channel taken out
    // and written back.
    noise::convolve_interleaved(rgb.data(), width, height, 3, k);
}

}  // namespace film::grain::optics
