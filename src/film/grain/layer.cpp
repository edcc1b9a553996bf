#include "film/grain/layer.hpp"

#include "film/grain/parallel.hpp"

namespace film::grain::plan {

namespace {

// out = (out + weight × (out − b)) × gain, pixel by pixel: the layer's last
// pass may carry its gain, saving a pass over the plane (same operations in
// the same order, so the same values).
void unsharp(noise::Buffer& out, const noise::Buffer& b, float weight, std::size_t width, std::size_t height,
             float gain = 1.0f) {
    parallel::rows(height, width, [&](std::size_t y0, std::size_t y1) {
        if (gain == 1.0f)
            for (std::size_t i = y0 * width; i < y1 * width; ++i) out[i] = out[i] + weight * (out[i] - b[i]);
        else
            for (std::size_t i = y0 * width; i < y1 * width; ++i) out[i] = (out[i] + weight * (out[i] - b[i])) * gain;
    });
}

}  // namespace

noise::Buffer LayerPlan::run(const lattice::Lattice& lattice, std::int64_t x, std::int64_t y, std::uint64_t width,
                             std::uint64_t height) const {
    const std::size_t w = std::size_t(width), h = std::size_t(height);
    noise::Buffer out(w * h);
    if (w == 0 || h == 0) return out;
    if (octaves.empty()) {
        parallel::rows(h, w, [&](std::size_t y0, std::size_t y1) {
            std::fill(out.begin() + std::ptrdiff_t(y0 * w), out.begin() + std::ptrdiff_t(y1 * w), 0.0f);
        });
    }
    bool first = true;
    for (const Octave& oct : octaves) {
        const std::size_t r = oct.kernel.size() / 2;
        const std::int64_t ri = std::int64_t(r);
        const noise::Buffer block = lattice::white(lattice, x - ri, y - ri, width + 2 * r, height + 2 * r, oct.seed);
        const float amp = oct.amp;
        if (oct.kernel.size() == 1) {
            parallel::rows(h, w, [&](std::size_t y0, std::size_t y1) {
                if (first)
                    for (std::size_t i = y0 * w; i < y1 * w; ++i) out[i] = amp * block[i];
                else
                    for (std::size_t i = y0 * w; i < y1 * w; ++i) out[i] += amp * block[i];
            });
        } else {
            noise::noise_field_accumulate(block.data(), w, h, oct.kernel, amp, out.data(), first);
        }
        first = false;
    }
    const float g = gain;
    bool gained = false;  // the gain already went with the last pass
    if (sharpen) {
        const noise::Buffer b = noise::convolve_buffer(out.data(), w, h, sharpen->kernel);
        gained = optics.kind == OpticsKind::none;
        unsharp(out, b, sharpen->weight, w, h, gained ? g : 1.0f);
    }
    switch (optics.kind) {
        case OpticsKind::none:
            break;
        case OpticsKind::print:
            out = noise::convolve_buffer(out.data(), w, h, optics.print);
            break;
        case OpticsKind::scan: {
            noise::Buffer b = noise::convolve_buffer(out.data(), w, h, optics.spot);
            const noise::Buffer c = noise::convolve_buffer(b.data(), w, h, optics.wide);
            unsharp(b, c, optics.amount, w, h, g);
            gained = true;
            out = std::move(b);
            break;
        }
    }
    if (!gained && g != 1.0f)
        parallel::rows(h, w, [&](std::size_t y0, std::size_t y1) {
            for (std::size_t i = y0 * w; i < y1 * w; ++i) out[i] *= g;
        });
    return out;
}

}  // namespace film::grain::plan
