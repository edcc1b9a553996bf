/*
 * Builds the noise fields behind the grain and checks their plane counts, their agreement between
 * crops and whole views, and their reuse. A key gathers the area, stock, settings and view;
 * GrainFields::build turns it into planes, and setting the key's fast flag selects the fast field
 * instead of the slow one. GrainCache keeps a slow field and, for film, a fast one, and builds
 * them anew when their key changes. The plan made from the same key serves as the reference for
 * the rms and for the mixing of layers.
 */
#include "film/grain/grain.hpp"

#include <cmath>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "film/grain/plan.hpp"
#include "film/params.hpp"
#include "film/profile.hpp"

namespace grain = film::grain;
namespace params = film::params;
using film::stock::Stock;

namespace {

// size is the scale of the view, not the width of the area built. A crop and its whole therefore
// share size and full and differ in x and y, with the area's own width and height going to
// key_for.
film::View view_at(std::uint64_t x, std::uint64_t y, std::uint64_t size, std::uint64_t full) {
    film::View v;
    v.x = x;
    v.y = y;
    v.size = size;
    v.full = full;
    v.seed = 31;
    return v;
}

params::FilmParams edit(Stock s) {
    params::FilmParams p = params::FilmParams::defaults_for(s);
    p.grain_seed = params::GrainSeed::of_number(2024);
    return p;
}

}  // namespace

TEST(GrainFields, PlanesPerStock) {
    struct Case {
        Stock stock;
        std::size_t planes;
    };
    for (const Case c : {Case{Stock::Portra400, 3}, Case{Stock::TriX400, 1}, Case{Stock::None, 3}}) {
        const auto k = grain::GrainFields::key_for(40, 30, film::profile(c.stock), edit(c.stock),
                                                   view_at(0, 0, 1000, 4000));
        const grain::GrainFields f = grain::GrainFields::build(k);
        ASSERT_EQ(f.planes.size(), c.planes);
        for (const auto& p : f.planes) EXPECT_EQ(p.size(), 40u * 30u);
        EXPECT_EQ(f.key, k);
        EXPECT_GT(f.rms, 0.0f);
        // The rms must equal the plan's value exactly, so it cannot vary with the noise that
        // happens to fall on these 1200 pixels.
        EXPECT_EQ(f.rms, grain::plan::FieldPlan::new_(k).rms());
    }
}

// A band or crop of the view gets the grain the whole view has there, once
// its clamped blurs are out of reach of the band's edge.
TEST(GrainFields, CropMatchesTheWholeBeyondItsReach) {
    for (Stock s : {Stock::None, Stock::Portra400, Stock::TriX400}) {
        const film::Profile& prof = film::profile(s);
        const params::FilmParams p = edit(s);
        const auto wk = grain::GrainFields::key_for(120, 90, prof, p, view_at(0, 0, 1500, 4000));
        // The crop spans columns 37 to 86 and rows 21 to 60, well inside the 120 × 90 whole, so
        // its own edges are the nearer ones.
        const auto ck = grain::GrainFields::key_for(50, 40, prof, p, view_at(37, 21, 1500, 4000));
        const std::uint64_t r = grain::reach(ck);
        if (s == Stock::None) {
            EXPECT_EQ(r, 0u);  // no sharpening, no optics: exact everywhere
        } else {
            EXPECT_GT(r, 0u);
        }
        const auto whole = grain::GrainFields::build(wk);
        const auto crop = grain::GrainFields::build(ck);
        // Only pixels at least r from the crop's edges are compared, so r must stay below 20 for
        // any rows to remain. Crop pixel (0, 0) corresponds to index 21 * 120 + 37 = 2557 of the
        // whole.
        for (std::size_t c = 0; c < crop.planes.size(); ++c)
            for (std::uint64_t y = r; y < 40 - r; ++y)
                for (std::uint64_t x = r; x < 50 - r; ++x)
                    ASSERT_NEAR(crop.planes[c][y * 50 + x], whole.planes[c][(y + 21) * 120 + x + 37], 1e-4)
                        << film::stock::slug(s) << " plane " << c << " at " << x << "," << y;
    }
}

TEST(GrainFields, BuildDoesNotDependOnTheThreadCount) {
    const auto k = grain::GrainFields::key_for(300, 200, film::profile(Stock::Portra400), edit(Stock::Portra400),
                                               view_at(5, 7, 2100, 6000));
    // This build has to come first: the limit below holds until the end of the test.
    const grain::GrainFields many = grain::GrainFields::build(k);
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
    const grain::GrainFields one = grain::GrainFields::build(k);
    EXPECT_EQ(one.planes, many.planes);
}

TEST(GrainCache, ReusesFieldsWhileTheKeyIsEqual) {
    const film::Profile& prof = film::profile(Stock::Portra400);
    params::FilmParams p = edit(Stock::Portra400);
    const film::View v = view_at(0, 0, 800, 800);
    grain::GrainCache cache;
    cache.prepare(32, 24, prof, p, v);
    ASSERT_TRUE(cache.slow && cache.fast);
    EXPECT_FALSE(cache.slow->key.fast);
    EXPECT_TRUE(cache.fast->key.fast);
    // Mark the kept fields: a reuse keeps the marks, a rebuild loses them.
    cache.slow->planes[0][0] = 1e6f;
    cache.fast->planes[0][0] = 1e6f;
    // Amount and fusion take effect when grain is applied, not when noise is made, so changing
    // them must leave the keys equal.
    p.amount = 90;
    p.fusion = 0;
    cache.prepare(32, 24, prof, p, v);
    EXPECT_EQ(cache.slow->planes[0][0], 1e6f);
    EXPECT_EQ(cache.fast->planes[0][0], 1e6f);
    // Softness shapes the noise itself, so both fields must be rebuilt.
    p.softness = 40;
    cache.prepare(32, 24, prof, p, v);
    EXPECT_NE(cache.slow->planes[0][0], 1e6f);
    EXPECT_NE(cache.fast->planes[0][0], 1e6f);

    // No film: the fast slot is neither built nor touched.
    grain::GrainCache none;
    none.prepare(32, 24, film::profile(Stock::None), edit(Stock::None), v);
    EXPECT_TRUE(none.slow.has_value());
    EXPECT_FALSE(none.fast.has_value());
    none.clear();
    EXPECT_FALSE(none.slow.has_value());
}

TEST(GrainFields, FieldReachCoversSlowAndFast) {
    const film::Profile& prof = film::profile(Stock::TriX400);
    params::FilmParams p = edit(Stock::TriX400);
    p.character = params::GrainCharacter::Coarse;
    const film::View v = view_at(0, 0, 6000, 6000);
    // field_reach is given no area, so the smallest one will do for the key it is compared with.
    auto k = grain::GrainFields::key_for(1, 1, prof, p, v);
    const std::uint64_t slow = grain::reach(k);
    k.fast = true;
    const std::uint64_t fast = grain::reach(k);
    // A caller that pads by this one number has enough margin for both fields, hence the larger of
    // the two.
    EXPECT_EQ(grain::field_reach(prof, p, v), std::max(slow, fast));
    EXPECT_GE(fast, slow);
    EXPECT_EQ(grain::field_reach(film::profile(Stock::None), edit(Stock::None), v), 0u);
}

// A three-layer field is each layer's noise mixed per pixel by the plan's
// matrix: dye layers of a colour negative printed, and a scanned negative's
// luminance and colour-difference layers; one layer stays unmixed.
TEST(GrainFields, ThreeLayersAreMixedPerPixel) {
    struct Case {
        const char* name;
        Stock stock;
        params::Output output;
        std::size_t planes;
    };
    const Case cases[] = {
        {"dye layers, print", Stock::Portra400, params::Output::Print, 3},
        {"scanned negative", Stock::Gold200, params::Output::Scan, 3},
        {"black and white", Stock::TriX400, params::Output::Scan, 1},
    };
    for (const Case& c : cases) {
        params::FilmParams p = edit(c.stock);
        p.output = c.output;
        for (bool fast : {false, true}) {
            // The origin 3, 11 and the area 1100 × 60 must match the arguments of each layer's run
            // below, or the two sides would compare different pixels.
            auto k = grain::GrainFields::key_for(1100, 60, film::profile(c.stock), p, view_at(3, 11, 6000, 6000));
            k.fast = fast;
            const grain::plan::FieldPlan plan = grain::plan::FieldPlan::new_(k);
            const grain::GrainFields f = grain::GrainFields::build(k);
            ASSERT_EQ(f.planes.size(), c.planes) << c.name;
            std::vector<grain::noise::Buffer> layers;
            // Each layer is made alone on the plan's lattice, before any mixing, to give the
            // reference its raw inputs.
            for (const auto& l : plan.layers) layers.push_back(l.run(plan.lattice, 3, 11, 1100, 60));
            for (std::size_t i = 0; i < 1100 * 60; ++i) {
                for (std::size_t ch = 0; ch < c.planes; ++ch) {
                    float want = layers[0][i];
                    if (plan.mix) {
                        const auto& m = *plan.mix;
                        // Each output channel has its own row of the matrix, with one weight per
                        // layer. This indexes three layers, so a plan with a mix must have that
                        // many.
                        want = m[ch][0] * layers[0][i] + m[ch][1] * layers[1][i] + m[ch][2] * layers[2][i];
                    }
                    // The tolerance grows with the value, since float rounding does too: 1e-5 near
                    // zero and 4e-5 for a value of 3.
                    ASSERT_NEAR(f.planes[ch][i], want, 1e-5f * (1.0f + std::fabs(want)))
                        << c.name << (fast ? " fast" : " slow") << ", channel " << ch << " at " << i;
                }
            }
        }
    }
}
