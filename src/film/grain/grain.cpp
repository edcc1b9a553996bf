/*
 * Turns film settings and a view into grain keys, synthesises the planes of a key and keeps the
 * last two fields for reuse. GrainCache::prepare derives the slow key through key_for, copies it
 * for the fast field, and calls build where a kept field's key differs. build and reach both
 * expand a key through plan::FieldPlan, so the planes and the overlap reported for them rest on
 * the same layers. Settings enter through key_for alone: one that alters the planes but is left
 * out of the key would leave a stale field in the cache.
 */
#include "film/grain/grain.hpp"

#include <algorithm>
#include <cmath>

#include "film/grain/parallel.hpp"
#include "film/grain/plan.hpp"
#include "film/stock.hpp"

namespace film::grain {

namespace {

// Blur radius of a kernel: the pixels it looks past an edge.
std::uint64_t radius(const noise::Kernel& k) { return k.size() / 2; }

}  // namespace

FieldKey GrainFields::key_for(std::uint64_t width, std::uint64_t height, const Profile& profile,
                              const params::FilmParams& params, const View& view) {
    const float frame = params::frame_long_side_um(params.format);
    const bool slide = profile.kind == Kind::Slide;

    FieldKey k;
    k.x = view.x;
    k.y = view.y;
    k.width = width;
    k.height = height;
    k.size = view.size;
    k.full = view.full;
    k.frame_um = frame / view.scale;

    // The iso setting counts twentieths of a doubling: 0 gives 100, 20 gives 200, -20 gives 50.
    const double grain_iso = 100.0 * std::exp2(double(params.iso) / 20.0);
    const double size_factor = push_row(profile, params.push).grain_size;
    // Size grows with the fifth root of the speed ratio: at twice the profile's ISO, grain is
    // 2^0.2, about 1.15 times as large, before the push factor.
    k.grain_um = float(size_factor * profile.grain_size_um * std::pow(grain_iso / profile.iso, 0.2));

    k.softness = params.softness / 100.0f;
    k.grain_color = params.grain_color / 100.0f;
    k.sharpen = profile.grain_sharpening;
    k.channel_ratios = profile.layer_grain;
    k.monochrome = profile.monochrome;
    k.character = params.character;
    // At full frame (36000 µm), sharpness 100 gives no blur, 50 gives 4 µm and 0 gives 8 µm; half
    // the frame length doubles the blur.
    if (!slide && params.output == params::Output::Print)
        k.print_um = (1.0f - params.print_sharpness / 100.0f) * 8.0f * 36000.0f / frame;
    k.seed = params.grain_seed.kind == params::GrainSeed::Kind::Number ? params.grain_seed.number : view.seed;
    if (profile.is_film) {
        // A slide's choice is fixed, so changing the output or scanner setting leaves its key
        // equal and its field kept.
        if (slide)
            k.optics = OpticsChoice{params::Output::Scan, params::Scanner::None};
        else
            k.optics = OpticsChoice{params.output, params.scanner};
    }
    if (profile.kind == Kind::ColorNegative && params.output == params::Output::Scan) k.chroma = params.chroma_nr;
    k.fast = false;
    return k;
}

GrainFields GrainFields::build(const FieldKey& key) {
    const plan::FieldPlan p = plan::FieldPlan::new_(key);
    GrainFields f;
    f.key = key;
    f.rms = p.rms();
    const std::int64_t x = std::int64_t(p.x), y = std::int64_t(p.y);
    for (const plan::LayerPlan& layer : p.layers) f.planes.push_back(layer.run(p.lattice, x, y, p.width, p.height));
    if (p.mix && f.planes.size() == 3) {
        // Mixed per pixel in place: each pixel reads its three layer values
        // before writing its three channels.
        const mix::Mix3 m = *p.mix;
        float* l0 = f.planes[0].data();
        float* l1 = f.planes[1].data();
        float* l2 = f.planes[2].data();
        const std::size_t w = std::size_t(p.width);
        // Tasks get whole rows, so no two write the same pixel; with w = 100, rows [2, 4) are
        // indices 200 to 399.
        parallel::rows(std::size_t(p.height), w, [&](std::size_t y0, std::size_t y1) {
            for (std::size_t i = y0 * w; i < y1 * w; ++i) {
                const float a = l0[i], b = l1[i], c = l2[i];
                l0[i] = m[0][0] * a + m[0][1] * b + m[0][2] * c;
                l1[i] = m[1][0] * a + m[1][1] * b + m[1][2] * c;
                l2[i] = m[2][0] * a + m[2][1] * b + m[2][2] * c;
            }
        });
    }
    return f;
}

void GrainCache::prepare(std::uint64_t width, std::uint64_t height, const Profile& profile,
                         const params::FilmParams& params, const View& view) {
    const FieldKey k = GrainFields::key_for(width, height, profile, params, view);
    FieldKey kf = k;
    kf.fast = true;
    const bool make_slow = !slow || !(slow->key == k);
    const bool make_fast = profile.is_film && (!fast || !(fast->key == kf));
    // Both old fields go before a new one is made. The fields are made one
    // after another: each layer's blurs already split into a few tasks per
    // core, and layers made at the same time would each hold their own
    // temporaries (tens of MB more at a streamed render's peak, for no
    // shorter wall time).
    if (make_slow) slow.reset();
    // An emptied slot also keeps a failed build harmless to later calls: if build throws, the next
    // prepare finds no field and makes it again.
    if (make_fast) fast.reset();
    if (make_slow) slow = GrainFields::build(k);
    if (make_fast) fast = GrainFields::build(kf);
}

void GrainCache::clear() {
    slow.reset();
    fast.reset();
}

// Radii add up within a layer and the largest layer total counts: a sharpening kernel of 3 with
// scan kernels of 5 and 9 reaches 1 + 2 + 4 = 7 pixels.
std::uint64_t reach(const FieldKey& key) {
    const plan::FieldPlan p = plan::FieldPlan::new_(key);
    std::uint64_t most = 0;
    for (const plan::LayerPlan& l : p.layers) {
        std::uint64_t r = l.sharpen ? radius(l.sharpen->kernel) : 0;
        switch (l.optics.kind) {
            case plan::OpticsKind::none: break;
            case plan::OpticsKind::print: r += radius(l.optics.print); break;
            case plan::OpticsKind::scan: r += radius(l.optics.spot) + radius(l.optics.wide); break;
        }
        most = std::max(most, r);
    }
    return most;
}

std::uint64_t field_reach(const Profile& profile, const params::FilmParams& params, const View& view) {
    FieldKey k = GrainFields::key_for(1, 1, profile, params, view);
    std::uint64_t r = reach(k);
    if (profile.is_film) {
        // Flips the same flag as prepare, so the overlap covers both fields it would build.
        k.fast = true;
        r = std::max(r, reach(k));
    }
    return r;
}

}  // namespace film::grain
