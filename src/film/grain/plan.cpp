/*
 * Turns a field key into kernels, amplitudes, seeds and gains without drawing any noise.
 * FieldPlan::new_ chooses one layer or three and has layer_plan convert film micrometres to pixels
 * and build each layer's octaves, sharpening, optics and gain. rms then predicts the grain's
 * strength from the finished plan alone, so a change to a kernel or weight moves that figure too.
 */
#include "film/grain/plan.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "film/grain/optics.hpp"
#include "film/grain/rms.hpp"

namespace film::grain::plan {

namespace {

struct OctaveShape {
    float scale;   // of the grain size
    float weight;  // share of the variance
};

constexpr std::array<OctaveShape, 2> kFine = {{{0.8f, 0.6f}, {1.25f, 0.4f}}};
constexpr std::array<OctaveShape, 3> kSmooth = {{{0.6f, 0.45f}, {1.0f, 0.3f}, {2.5f, 0.5f}}};
constexpr std::array<OctaveShape, 3> kCoarse = {{{0.5f, 0.45f}, {1.0f, 0.4f}, {1.6f, 0.15f}}};

constexpr std::uint32_t kFastSeed = 0x0FA57000u;
constexpr std::uint32_t kGolden = 0x9E3779B9u;
constexpr std::array<float, 3> kDyeSize = {1.1f, 1.0f, 1.2f};

std::span<const OctaveShape> octave_shapes(params::GrainCharacter c) {
    switch (c) {
        case params::GrainCharacter::Fine: return kFine;
        case params::GrainCharacter::Smooth: return kSmooth;
        case params::GrainCharacter::Coarse: return kCoarse;
    }
    return kFine;
}

float base_softness(params::GrainCharacter c) {
    return c == params::GrainCharacter::Smooth ? 0.3f : 0.0f;
}

}  // namespace

LayerPlan layer_plan(const FieldKey& key, std::uint32_t seed, float size_um, float extra_px) {
    const float um_px = key.frame_um / float(key.size);
    const float px = size_um / um_px;
    const bool coarse = key.character == params::GrainCharacter::Coarse;
    const float soft = base_softness(key.character) + 1.5f * key.softness;
    // The 0.7 px floor keeps softening at work on tiny grain: 0.2 px with a softness of 0.3 still
    // gets 0.21 px of blur.
    const float sigma = std::max(px, 0.7f) * soft;

    LayerPlan lp;
    std::uint32_t k = 0;
    for (const OctaveShape& o : octave_shapes(key.character)) {
        const float s = o.scale * px;
        Octave oct;
        // Variances of successive Gaussian blurs add, so one kernel stands for grain size,
        // softness and extra blur together.
        oct.kernel = noise::grain_kernel(std::sqrt(s * s + sigma * sigma + extra_px * extra_px));
        // The weight is a variance and the noise is scaled linearly, hence the root.
        oct.amp = std::sqrt(o.weight);
        oct.seed = seed + 7919u * k;
        lp.octaves.push_back(std::move(oct));
        ++k;
    }
    const float constant = coarse ? std::max(key.sharpen, 3.0f) : key.sharpen;
    // Below one pixel the kernel stops shrinking and the weight falls instead: coarse grain of 0.5
    // px with sharpen 1 gets 0.2 × 0.5 × 3 = 0.3.
    if (coarse || key.sharpen > 0.0f)
        lp.sharpen = Sharpen{noise::kernel(std::max(px, 1.0f)), 0.2f * std::min(px, 1.0f) * constant};
    lp.optics = optics::output_optics(key, um_px);
    // Blurring unit pixel noise over more pixels lowers its deviation in proportion to um_px;
    // dividing by um_px roughly cancels that, so grain wider than a pixel keeps its strength
    // across view sizes.
    lp.gain = (coarse ? 53.125f : 42.5f) / um_px;
    return lp;
}

FieldPlan FieldPlan::new_(const FieldKey& key) {
    const float g = key.fast ? key.grain_um * 1.6f : (key.optics ? key.grain_um * 0.75f : key.grain_um);
    const std::uint32_t q = key.fast ? key.seed ^ kFastSeed : key.seed;

    FieldPlan p;
    if (key.monochrome || key.grain_color <= 0.0f) {
        p.layers.push_back(layer_plan(key, q, g, 0.0f));
    } else if (!key.chroma) {
        // k + 1 is never zero, so no layer reuses the plain seed q; the product wraps at 32 bits.
        for (std::uint32_t k = 0; k < 3; ++k)
            p.layers.push_back(layer_plan(key, q ^ ((k + 1) * kGolden), g * kDyeSize[k], 0.0f));
        p.mix = mix::mix_dye_layers(key.channel_ratios, key.grain_color);
    } else {
        const bool on = *key.chroma == params::ChromaNr::On;
        const float um_px = key.frame_um / float(key.size);
        // At 10 µm per pixel this is 0.6 px or 0.35 px; layer 1 goes without it.
        const float extra = (on ? 6.0f : 3.5f) / um_px;
        for (std::uint32_t k = 0; k < 3; ++k)
            p.layers.push_back(layer_plan(key, q ^ ((k + 1) * kGolden), g, k == 1 ? 0.0f : extra));
        p.mix = mix::scan_matrix(key.channel_ratios, key.grain_color, on);
    }
    p.lattice = lattice::Lattice::new_(key.full, key.size);
    p.x = key.x;
    p.y = key.y;
    p.width = key.width;
    p.height = key.height;
    return p;
}

float FieldPlan::rms() const {
    if (layers.empty()) return 0.0f;
    if (!mix) return float(std::sqrt(rms::layer_variance(layers[0])));
    double v = 0.0;
    // Layers count as independent, so variances add under squared weights: weights 0.2, 0.7 and
    // 0.1 on unit variances give 0.54, an RMS of about 0.73.
    for (std::size_t k = 0; k < layers.size() && k < 3; ++k) {
        const double m = (*mix)[1][k];
        v += m * m * rms::layer_variance(layers[k]);
    }
    return float(std::sqrt(v));
}

}  // namespace film::grain::plan
