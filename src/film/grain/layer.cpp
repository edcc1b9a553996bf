#include "film/grain/layer.hpp"

#include "film/grain/parallel.hpp"

namespace film::grain::plan {

noise::Buffer LayerPlan::run(const lattice::Lattice& lattice, std::int64_t x, std::int64_t y, std::uint64_t width,
                             std::uint64_t height) const {
    const std::size_t w = std::size_t(width), h = std::size_t(height);
    noise::Buffer out(w * h);
    if (w == 0 || h == 0) return out;
    if (octaves.empty()) {
        parallel::rows(h, w, [&](std::size_t y0, std::size_t y1) {
            std::fill(out.begin() + std::ptrdiff_t(y0 * w), out.begin() + std::ptrdiff_t(y1 * w), 0.0f);
        });
    } else {
        // Every octave's noise first, then one pass sums their blurs. Where
        // pixels are cells the last refinement of each octave's noise is made
        // inside that pass, a few rows at a time, and never stored whole.
        std::vector<noise::Buffer> blocks;
        std::vector<lattice::LastLevel> lasts;
        std::vector<noise::BlurTerm> terms;
        blocks.reserve(octaves.size());
        lasts.reserve(octaves.size());
        terms.reserve(octaves.size());
        for (const Octave& oct : octaves) {
            const std::size_t r = oct.kernel.size() / 2;
            const std::int64_t ri = std::int64_t(r);
            const std::int64_t bx = x - ri, by = y - ri;
            const std::uint64_t bw = width + 2 * r, bh = height + 2 * r;
            if (auto last = lattice::white_last_level(lattice, bx, by, bw, bh, oct.seed)) {
                lasts.push_back(std::move(*last));
                noise::BlurTerm t{nullptr, &oct.kernel, oct.amp};
                t.make_pair = &lattice::last_level_pair;
                t.rows = &lasts.back();
                t.phase = std::size_t(lasts.back().cr.y0 & 1);
                terms.push_back(t);
            } else {
                blocks.push_back(lattice::white(lattice, bx, by, bw, bh, oct.seed));
                terms.push_back(noise::BlurTerm{blocks.back().data(), &oct.kernel, oct.amp});
            }
        }
        noise::noise_fields_sum(terms, w, h, out.data());
    }
    // Each unsharp mask is one blur pass laying the mask on in its output; the
    // layer's last pass carries its gain, saving a pass over the plane (same
    // operations in the same order, so the same values).
    const float g = gain;
    bool gained = false;  // the gain already went with the last pass
    if (sharpen) {
        gained = optics.kind == OpticsKind::none;
        out = noise::unsharp_buffer(out.data(), w, h, sharpen->kernel, sharpen->weight, gained ? g : 1.0f);
    }
    switch (optics.kind) {
        case OpticsKind::none:
            break;
        case OpticsKind::print:
            out = noise::convolve_buffer(out.data(), w, h, optics.print);
            break;
        case OpticsKind::scan: {
            const noise::Buffer b = noise::convolve_buffer(out.data(), w, h, optics.spot);
            out = noise::unsharp_buffer(b.data(), w, h, optics.wide, optics.amount, g);
            gained = true;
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
