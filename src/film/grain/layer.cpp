#include "film/grain/layer.hpp"

#include <array>
#include <span>

#include "film/grain/parallel.hpp"

namespace film::grain::plan {

noise::Buffer LayerPlan::run(const lattice::Lattice& lattice, std::int64_t x, std::int64_t y, std::uint64_t width,
                             std::uint64_t height) const {
    const std::size_t w = std::size_t(width), h = std::size_t(height);
    if (w == 0 || h == 0) return noise::Buffer(w * h);
    // Every octave's noise first. Where pixels are cells the last refinement
    // of each octave's noise is left to the pass that sums their blurs, which
    // makes it a few rows at a time and never stores it whole.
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
    // The sharpening and the optics run as one chain of blurs over the
    // octaves' sum, each row going through every step while in cache, with no
    // plane between the sum and the steps nor between the steps. Each unsharp
    // mask lays itself on in its blur's output, and the last step carries the
    // layer's gain (the same operations in the same order as one pass per
    // step and one for the gain, so the same values).
    std::array<noise::BlurStep, 3> steps{};
    std::size_t n = 0;
    if (sharpen) steps[n++] = noise::BlurStep{&sharpen->kernel, true, sharpen->weight};
    switch (optics.kind) {
        case OpticsKind::none:
            break;
        case OpticsKind::print:
            steps[n++] = noise::BlurStep{&optics.print};
            break;
        case OpticsKind::scan:
            steps[n++] = noise::BlurStep{&optics.spot};
            steps[n++] = noise::BlurStep{&optics.wide, true, optics.amount};
            break;
    }
    const float g = gain;
    if (n > 0) steps[n - 1].gain = g;
    noise::Buffer out = noise::blur_chain(terms, w, h, std::span<const noise::BlurStep>(steps.data(), n));
    if (n == 0 && g != 1.0f) {
        parallel::rows(h, w, [&](std::size_t y0, std::size_t y1) {
            for (std::size_t i = y0 * w; i < y1 * w; ++i) out[i] *= g;
        });
    }
    return out;
}

}  // namespace film::grain::plan
