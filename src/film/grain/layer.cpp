#include "film/grain/layer.hpp"

#include "film/grain/parallel.hpp"

namespace film::grain::plan {

namespace {

// out = out + weight × (out − b), pixel by pixel.
void unsharp(std::vector<float>& out, const std::vector<float>& b, float weight, std::size_t width,
             std::size_t height) {
    parallel::rows(height, width, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t i = y0 * width; i < y1 * width; ++i) out[i] = out[i] + weight * (out[i] - b[i]);
    });
}

}  // namespace

std::vector<float> LayerPlan::run(const lattice::Lattice& lattice, std::int64_t x, std::int64_t y,
                                  std::uint64_t width, std::uint64_t height) const {
    const std::size_t w = std::size_t(width), h = std::size_t(height);
    std::vector<float> out(w * h, 0.0f);
    if (w == 0 || h == 0) return out;
    for (const Octave& oct : octaves) {
        const std::size_t r = oct.kernel.size() / 2;
        const std::int64_t ri = std::int64_t(r);
        const std::vector<float> block =
            lattice::white(lattice, x - ri, y - ri, width + 2 * r, height + 2 * r, oct.seed);
        const std::vector<float> blurred =
            oct.kernel.size() == 1 ? std::vector<float>{} : noise::noise_field_blur(block, w, h, oct.kernel);
        const std::vector<float>& noise = oct.kernel.size() == 1 ? block : blurred;
        const float amp = oct.amp;
        parallel::rows(h, w, [&](std::size_t y0, std::size_t y1) {
            for (std::size_t i = y0 * w; i < y1 * w; ++i) out[i] += amp * noise[i];
        });
    }
    if (sharpen) {
        const std::vector<float> b = noise::convolve_separable(out, w, h, sharpen->kernel);
        unsharp(out, b, sharpen->weight, w, h);
    }
    switch (optics.kind) {
        case OpticsKind::none:
            break;
        case OpticsKind::print:
            out = noise::convolve_separable(out, w, h, optics.print);
            break;
        case OpticsKind::scan: {
            std::vector<float> b = noise::convolve_separable(out, w, h, optics.spot);
            const std::vector<float> c = noise::convolve_separable(b, w, h, optics.wide);
            unsharp(b, c, optics.amount, w, h);
            out = std::move(b);
            break;
        }
    }
    const float g = gain;
    parallel::rows(h, w, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t i = y0 * w; i < y1 * w; ++i) out[i] *= g;
    });
    return out;
}

}  // namespace film::grain::plan
