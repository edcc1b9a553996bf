/*
 * These tests follow grain settings through two steps: GrainFields::key_for reduces a stock, its
 * parameters and a view to a FieldKey, and FieldPlan::new_ turns that key into layers of noise
 * octaves with kernels, seeds, gain, sharpening and optics. No noise is generated, so the
 * expectations are numbers worked out by hand or kernels built from them. Key equality is tested
 * by itself because it decides whether a field can be reused. The last test covers the matrix that
 * mixes the dye layers.
 */
#include "film/grain/plan.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "film/grain/grain.hpp"
#include "film/grain/mix.hpp"
#include "film/grain/noise.hpp"
#include "film/params.hpp"
#include "film/profile.hpp"

namespace grain = film::grain;
namespace noise = film::grain::noise;
namespace params = film::params;
using film::stock::Stock;

namespace {

// The origin and the scale keep the defaults of View; the key test changes those two itself.
film::View view_of(std::uint64_t size, std::uint64_t full, std::uint32_t seed = 9) {
    film::View v;
    v.size = size;
    v.full = full;
    v.seed = seed;
    return v;
}

grain::FieldKey key_of(Stock s, const params::FilmParams& p, const film::View& v, std::uint64_t w = 64,
                       std::uint64_t h = 48) {
    return grain::GrainFields::key_for(w, h, film::profile(s), p, v);
}

// The numbered seed takes precedence over the view's seed, so the expected layer seeds don't
// depend on what view_of passes.
params::FilmParams defaults(Stock s, std::uint32_t seed = 1234) {
    params::FilmParams p = params::FilmParams::defaults_for(s);
    p.grain_seed = params::GrainSeed::of_number(seed);
    return p;
}

}  // namespace

// portra400 on 35 mm at ISO 400, size 4000: 9 µm per pixel, grain 5 µm; the
// slow field's grain 3.75 µm = 0.4167 px, the fast field's 8 µm = 0.8889 px.
TEST(GrainPlan, Portra400WorkedExample) {
    const params::FilmParams p = defaults(Stock::Portra400);
    const grain::FieldKey slow = key_of(Stock::Portra400, p, view_of(4000, 4000));
    EXPECT_EQ(slow.frame_um, 36000.0f);
    EXPECT_FLOAT_EQ(slow.grain_um, 5.0f);
    EXPECT_EQ(slow.seed, 1234u);
    ASSERT_TRUE(slow.chroma.has_value());  // a scanned colour negative
    ASSERT_TRUE(slow.optics.has_value());

    const grain::plan::FieldPlan sp = grain::plan::FieldPlan::new_(slow);
    ASSERT_EQ(sp.layers.size(), 3u);
    const float px_slow = 3.75f / 9.0f;
    EXPECT_NEAR(px_slow, 0.4167f, 1e-4f);
    const auto& lum = sp.layers[1];  // the luminance layer has no extra blur
    ASSERT_EQ(lum.octaves.size(), 2u);
    // The octaves straddle the grain size: 0.8 × 0.4167 = 0.333 px and 1.25 × 0.4167 = 0.521 px.
    EXPECT_EQ(lum.octaves[0].kernel, noise::grain_kernel(0.8f * px_slow));
    EXPECT_EQ(lum.octaves[1].kernel, noise::grain_kernel(1.25f * px_slow));
    // The amplitude is the root of 0.6, about 0.775, because it is the variances of independent
    // octaves that add up, not their amplitudes.
    EXPECT_FLOAT_EQ(lum.octaves[0].amp, std::sqrt(0.6f));
    // This is 42.5 / 9; coarse grain, tested further down, has a gain 1.25 times as large.
    EXPECT_NEAR(lum.gain, 4.7222f, 1e-4f);
    EXPECT_FALSE(lum.sharpen.has_value());  // colour stocks do not sharpen fine grain

    // Only the flag differs from the slow key, so the change from 3.75 µm to 8 µm is made by the
    // plan and not by the key.
    grain::FieldKey fast = slow;
    fast.fast = true;
    const grain::plan::FieldPlan fp = grain::plan::FieldPlan::new_(fast);
    const float px_fast = 8.0f / 9.0f;
    EXPECT_NEAR(px_fast, 0.8889f, 1e-4f);
    EXPECT_EQ(fp.layers[1].octaves[0].kernel, noise::grain_kernel(0.8f * px_fast));
}

TEST(GrainPlan, LayerAndOctaveSeeds) {
    const params::FilmParams p = defaults(Stock::Portra400, 1234);
    const grain::FieldKey slow = key_of(Stock::Portra400, p, view_of(4000, 4000));
    // The three constants are 1, 2 and 3 times 0x9E3779B9 modulo 2^32. Changing any of them
    // changes the grain that a given seed produces.
    const std::uint32_t layer_seeds[3] = {1234u ^ 0x9E3779B9u, 1234u ^ 0x3C6EF372u, 1234u ^ 0xDAA66D2Bu};
    const auto sp = grain::plan::FieldPlan::new_(slow);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(sp.layers[k].octaves[0].seed, layer_seeds[k]);
        // The sum is unsigned, so a layer seed near the top of the range wraps round instead of
        // overflowing.
        EXPECT_EQ(sp.layers[k].octaves[1].seed, layer_seeds[k] + 7919u);
    }
    grain::FieldKey fast = slow;
    fast.fast = true;
    const auto fp = grain::plan::FieldPlan::new_(fast);
    // The fast field first mixes a constant of its own into the seed and then the layer's
    // constant, so the two fields draw from different seeds although their keys share one.
    EXPECT_EQ(fp.layers[0].octaves[0].seed, (1234u ^ 0x0FA57000u) ^ 0x9E3779B9u);

    // Without a Number setting the view's resolved seed is used.
    params::FilmParams r = p;
    r.grain_seed = params::GrainSeed::random();
    EXPECT_EQ(key_of(Stock::Portra400, r, view_of(4000, 4000, 77)).seed, 77u);
}

TEST(GrainPlan, LayerCountAndMixByStock) {
    struct Case {
        const char* name;
        Stock stock;
        float grain_color;
        params::Output output;
        std::size_t layers;
        bool mixed;
    };
    // A mix goes with three layers and is absent with one. A single layer results from a black and
    // white stock, even at grain colour 45, or from grain colour 0 on a colour stock; having no
    // film counts as colour here.
    const Case cases[] = {
        {"colour negative scanned", Stock::Portra400, 45, params::Output::Scan, 3, true},
        {"colour negative printed", Stock::Portra400, 45, params::Output::Print, 3, true},
        {"grain colour 0", Stock::Portra400, 0, params::Output::Scan, 1, false},
        {"black and white", Stock::TriX400, 45, params::Output::Scan, 1, false},
        {"no film", Stock::None, 45, params::Output::Scan, 3, true},
    };
    for (const auto& c : cases) {
        params::FilmParams p = defaults(c.stock);
        p.grain_color = c.grain_color;
        p.output = c.output;
        const auto fp = grain::plan::FieldPlan::new_(key_of(c.stock, p, view_of(2000, 4000)));
        EXPECT_EQ(fp.layers.size(), c.layers) << c.name;
        EXPECT_EQ(fp.mix.has_value(), c.mixed) << c.name;
    }
}

TEST(GrainPlan, NoFilmUsesTheFullGrainSizeAndNoOptics) {
    const params::FilmParams p = defaults(Stock::None);
    const grain::FieldKey k = key_of(Stock::None, p, view_of(4000, 4000));
    EXPECT_FALSE(k.optics.has_value());
    EXPECT_FALSE(k.chroma.has_value());
    const auto fp = grain::plan::FieldPlan::new_(k);
    // The count is asserted first because layers[1] is read below and would be out of range in a
    // plan of one layer.
    ASSERT_EQ(fp.layers.size(), 3u);
    // Layer 1 of the dye mix keeps the size unscaled.
    EXPECT_EQ(fp.layers[1].octaves[0].kernel, noise::grain_kernel(0.8f * (k.grain_um / 9.0f)));
    EXPECT_EQ(fp.layers[1].optics.kind, grain::plan::OpticsKind::none);
}

TEST(GrainPlan, OpticsByOutput) {
    struct Case {
        const char* name;
        Stock stock;
        params::Output output;
        float print_sharpness;
        grain::plan::OpticsKind want;
    };
    // Sharpness matters only in the print rows: at 100 a print has no optics step and at 0 it has
    // one, while cinema has none even at 0. The slide row ends as a scan although a print is asked
    // for.
    const Case cases[] = {
        {"scan", Stock::TriX400, params::Output::Scan, 100, grain::plan::OpticsKind::scan},
        {"cinema", Stock::TriX400, params::Output::Cinema, 0, grain::plan::OpticsKind::none},
        {"print, sharp", Stock::TriX400, params::Output::Print, 100, grain::plan::OpticsKind::none},
        {"print, soft", Stock::TriX400, params::Output::Print, 0, grain::plan::OpticsKind::print},
        {"slide asked to print", Stock::Velvia50, params::Output::Print, 0, grain::plan::OpticsKind::scan},
    };
    for (const auto& c : cases) {
        params::FilmParams p = defaults(c.stock);
        p.output = c.output;
        p.print_sharpness = c.print_sharpness;
        p.scanner = params::Scanner::Noritsu;
        const grain::FieldKey k = key_of(c.stock, p, view_of(4000, 4000));
        const auto fp = grain::plan::FieldPlan::new_(k);
        EXPECT_EQ(fp.layers[0].optics.kind, c.want) << c.name;
    }
    // A slide always gets the desktop scanner, whatever the settings say.
    params::FilmParams s = defaults(Stock::Velvia50);
    s.output = params::Output::Print;
    s.scanner = params::Scanner::Frontier;
    const grain::FieldKey k = key_of(Stock::Velvia50, s, view_of(4000, 4000));
    // The key stores the choice after it has been resolved, not the raw settings, so slides that
    // differ only in the requested scanner can still have equal keys.
    EXPECT_EQ(k.optics, (grain::OpticsChoice{params::Output::Scan, params::Scanner::None}));
    EXPECT_EQ(k.print_um, 0.0f);
    EXPECT_FALSE(k.chroma.has_value());
}

TEST(GrainPlan, CoarseGrainIsAlwaysSharpened) {
    params::FilmParams p = defaults(Stock::Portra400);
    p.character = params::GrainCharacter::Coarse;
    const auto fp = grain::plan::FieldPlan::new_(key_of(Stock::Portra400, p, view_of(4000, 4000)));
    // The weight is read through the optional, so its presence must be asserted first. The
    // expected value is 0.2 × 0.4167 × 3 = 0.25.
    ASSERT_TRUE(fp.layers[1].sharpen.has_value());
    // 0.2 × min(px, 1) × max(sharpen 0, 3) at px = 0.4167.
    EXPECT_NEAR(fp.layers[1].sharpen->weight, 0.2f * (3.75f / 9.0f) * 3.0f, 1e-6f);
    EXPECT_NEAR(fp.layers[1].gain, 53.125f / 9.0f, 1e-5f);
    // Coarse grain has a third octave; the default character of this stock has two.
    EXPECT_EQ(fp.layers[1].octaves.size(), 3u);
}

// Each case edits a fresh copy of the same parameters and view, then compares the new key with k0.
// A setting that affects the field but is left out of the key would let an outdated field be
// reused; one that is included needlessly would force the field to be made again.
TEST(GrainKey, EqualityDecidesReuse) {
    const params::FilmParams base = defaults(Stock::Portra400);
    const film::View v = view_of(3000, 6000);
    const grain::FieldKey k0 = key_of(Stock::Portra400, base, v);
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*edit)(params::FilmParams&, film::View&);
        bool same;
    };
    // Rows marked true are settings that stay out of the key. Print sharpness is among them only
    // while the output is a scan, which is why it is tested again below with a print.
    const Case cases[] = {
        {"amount", [](params::FilmParams& p, film::View&) { p.amount = 80; }, true},
        {"fusion", [](params::FilmParams& p, film::View&) { p.fusion = 10; }, true},
        {"tonal weights", [](params::FilmParams& p, film::View&) { p.shadows = p.mids = p.highlights = 70; }, true},
        {"colour and curve", [](params::FilmParams& p, film::View&) { p.film_color = 20; p.curve = 90; }, true},
        {"print sharpness on a scan", [](params::FilmParams& p, film::View&) { p.print_sharpness = 10; }, true},
        {"character", [](params::FilmParams& p, film::View&) { p.character = params::GrainCharacter::Smooth; }, false},
        {"softness", [](params::FilmParams& p, film::View&) { p.softness = 30; }, false},
        {"grain iso", [](params::FilmParams& p, film::View&) { p.iso = 60; }, false},
        {"push", [](params::FilmParams& p, film::View&) { p.push = 1; }, false},
        {"format", [](params::FilmParams& p, film::View&) { p.format = params::FilmFormat::Medium; }, false},
        {"scanner", [](params::FilmParams& p, film::View&) { p.scanner = params::Scanner::Frontier; }, false},
        {"chroma nr", [](params::FilmParams& p, film::View&) { p.chroma_nr = params::ChromaNr::Off; }, false},
        {"seed", [](params::FilmParams& p, film::View&) { p.grain_seed = params::GrainSeed::of_number(1); }, false},
        {"view size", [](params::FilmParams&, film::View& w) { w.size = 2999; }, false},
        {"view origin", [](params::FilmParams&, film::View& w) { w.x = 1; }, false},
        {"grain scale", [](params::FilmParams&, film::View& w) { w.scale = 2; }, false},
    };
    for (const auto& c : cases) {
        params::FilmParams p = base;
        film::View w = v;
        c.edit(p, w);
        EXPECT_EQ(key_of(Stock::Portra400, p, w) == k0, c.same) << c.name;
    }
    // Print sharpness matters once the output is a print.
    params::FilmParams printed = base;
    printed.output = params::Output::Print;
    params::FilmParams softer = printed;
    softer.print_sharpness = 40;
    EXPECT_FALSE(key_of(Stock::Portra400, printed, v) == key_of(Stock::Portra400, softer, v));

    // A NaN compares unequal even to itself, so a key holding one can't match any key, and its
    // field is not reused.
    grain::FieldKey nan = k0;
    nan.softness = NAN;
    EXPECT_FALSE(nan == nan);
}

TEST(GrainMix, DyeLayerMixEnds) {
    const std::array<float, 3> p{0.8f, 1.0f, 1.4f};
    // At 0 every row takes its noise from the middle layer alone, so the channels move together.
    // At 1 each row takes its own layer. In both cases p scales whole rows: the last row has 1.4
    // in column 1 for grey and in column 2 for own.
    const auto grey = grain::mix::mix_dye_layers(p, 0.0f);
    const grain::mix::Mix3 grey_want{{{0, 0.8f, 0}, {0, 1, 0}, {0, 1.4f, 0}}};
    const auto own = grain::mix::mix_dye_layers(p, 1.0f);
    const grain::mix::Mix3 own_want{{{0.8f, 0, 0}, {0, 1, 0}, {0, 0, 1.4f}}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(grey[r][c], grey_want[r][c], 1e-6) << r << c;
            EXPECT_NEAR(own[r][c], own_want[r][c], 1e-6) << r << c;
        }
    // From 0.45 up the common part is gone and each row has unit length.
    const auto mid = grain::mix::mix_dye_layers({1, 1, 1}, 0.6f);
    // Unit length keeps the strength of the grain: mixing independent layers of equal variance
    // with weights whose squares sum to 1 leaves that variance unchanged.
    for (const auto& row : mid) {
        double n = 0;
        for (float v : row) n += double(v) * v;
        EXPECT_NEAR(n, 1.0, 1e-5);
    }
}
