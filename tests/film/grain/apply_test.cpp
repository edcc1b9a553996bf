/*
 * Runs the grain step over small synthetic images and checks its plan, its output range and its
 * agreement with a plain per-pixel form. GrainRun gathers the inputs in a fixed order: profile and
 * look first, then the plan and response points derived from the look, then the cached noise
 * fields. Its run method hands them to grain::apply, which reads an exposure array and changes a
 * colour array in place, both with three floats per pixel. Several tests pass run a plan with one
 * field altered, so that two results can differ only through that field.
 */
#include "film/grain/apply.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <limits>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "color_math/color_math.hpp"
#include "film/chain/cache.hpp"
#include "film/grain/grain.hpp"
#include "film/params.hpp"
#include "film/profile.hpp"
#include "film/grain/sweep_rows.hpp"

namespace grain = film::grain;
namespace params = film::params;
using film::stock::Stock;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The seed set here belongs to the view and is separate from the grain_seed that edit puts into
// the settings.
film::View small_view() {
    film::View v;
    v.size = 400;
    v.full = 3000;
    v.seed = 5;
    return v;
}

// One render's worth of grain inputs for a stock and edit over an area.
struct GrainRun {
    // Points at the object film::profile hands out by reference; the run does not own it.
    const film::Profile* profile;
    film::chain::cache::SharedLook look;
    grain::GrainPlan plan;
    grain::ResponsePoints points;
    grain::GrainCache cache;

    GrainRun(Stock s, const params::FilmParams& p, std::size_t w, std::size_t h)
        : profile(&film::profile(s)), look(film::chain::cache::look(p)) {
        // The optional is dereferenced unchecked, so p.amount must not be 0: that setting gives no
        // plan, as PlanFromSettings shows.
        plan = *grain::apply_plan(*profile, *look, p);
        points = grain::response_points(*look);
        // The fields cover w × h pixels, so the arrays given to run hold 3 * w * h floats. Tests
        // that need only a row of n pixels pass n and 1.
        cache.prepare(w, h, *profile, p, small_view());
    }

    // The colours come in by value because apply overwrites them; the caller's array stays
    // unchanged and can feed the next run or serve as the reference.
    std::vector<float> run(const std::vector<float>& exposure, std::vector<float> out,
                           const grain::GrainPlan* other = nullptr) const {
        // Only film stocks get a fast field. For Stock::None the optional stays empty, so it must
        // not be dereferenced and apply receives a null pointer.
        const grain::GrainFields* fast = profile->is_film ? &*cache.fast : nullptr;
        grain::apply(other ? *other : plan, points, *cache.slow, fast, cache.slow->rms, *profile, *look, 0,
                     exposure, out);
        return out;
    }
};

// Settings under a fixed seed number, so that runs being compared share the same noise.
params::FilmParams edit(Stock s) {
    params::FilmParams p = params::FilmParams::defaults_for(s);
    p.grain_seed = params::GrainSeed::of_number(77);
    return p;
}

std::vector<float> grey_pixels(std::size_t n, float v) { return std::vector<float>(3 * n, v); }

}  // namespace

TEST(GrainApply, PlanFromSettings) {
    params::FilmParams p = edit(Stock::Portra400);
    const film::Profile& prof = film::profile(Stock::Portra400);
    const auto look = film::chain::cache::look(p);
    p.amount = 0;
    EXPECT_FALSE(grain::apply_plan(prof, *look, p).has_value());
    p.amount = 50;
    // With these settings the expected amplitude is 0.0065 times the look's gain, which the check
    // below allows to be off by 1e-7.
    const grain::GrainPlan g = *grain::apply_plan(prof, *look, p);
    // Amount 50, ISO at box speed, push 0: the stock's constant times the look's gain.
    EXPECT_NEAR(g.amplitude, look->grain_gain * 0.65f / 100.0f, 1e-7);
    EXPECT_FLOAT_EQ(g.shadows, 1.0f);
    EXPECT_FLOAT_EQ(g.fusion, 1.0f);
    EXPECT_TRUE(g.in_film);

    // A look whose gain came out non-finite counts as gain 1.
    film::chain::Look broken = *look;
    broken.grain_gain = kNaN;
    const grain::GrainPlan b = *grain::apply_plan(prof, broken, p);
    EXPECT_NEAR(b.amplitude, 0.65f / 100.0f, 1e-7);
    // One bad response sample is enough for the check: the second value of every response point
    // must still be finite.
    broken.response[5] = kNaN;
    for (const auto& pt : grain::response_points(broken)) EXPECT_TRUE(std::isfinite(pt[1]));
}

TEST(GrainApply, BlackGrainByOutput) {
    struct Case {
        const char* name;
        Stock stock;
        params::Output output;
        bool black;
        float low, high;
    };
    // Only the scan of a negative uses the range 0.2 to 0.45; the other rows use 0.03 to 0.2. The
    // printed negative has no black grain, yet its plan still carries a range.
    const Case cases[] = {
        {"scanned negative", Stock::Portra400, params::Output::Scan, true, 0.2f, 0.45f},
        {"scanned b&w negative", Stock::TriX400, params::Output::Scan, true, 0.2f, 0.45f},
        {"printed negative", Stock::Portra400, params::Output::Print, false, 0.03f, 0.2f},
        {"slide", Stock::Kodachrome64, params::Output::Print, true, 0.03f, 0.2f},
        {"no film", Stock::None, params::Output::Scan, true, 0.03f, 0.2f},
    };
    for (const auto& c : cases) {
        params::FilmParams p = edit(c.stock);
        p.output = c.output;
        const auto look = film::chain::cache::look(p);
        const grain::GrainPlan g = *grain::apply_plan(film::profile(c.stock), *look, p);
        EXPECT_EQ(g.black > 0, c.black) << c.name;
        EXPECT_EQ(g.black_range[0], c.low) << c.name;
        EXPECT_EQ(g.black_range[1], c.high) << c.name;
    }
}

// Every stock and every character: whatever comes in (NaN, ±inf, out of
// range, a poisoned field), every value comes out finite within 0..1.
TEST(GrainApply, OutputStaysFiniteWithinZeroToOne) {
    // Ten values and a 10 × 10 area: colour follows the column and exposure the row, so each
    // colour start meets each exposure start once.
    const std::vector<float> values = {0.0f, 0.18f, 1.0f, 1.7f, -0.3f, 1e30f, kNaN, kInf, -kInf, 0.003f};
    const std::size_t w = values.size(), h = values.size();
    std::vector<float> in(3 * w * h), ex(3 * w * h);
    for (std::size_t j = 0; j < h; ++j)
        for (std::size_t i = 0; i < w; ++i)
            for (std::size_t c = 0; c < 3; ++c) {
                // The channel shifts give a pixel unequal channels. Pixel (0, 0) gets colours 0,
                // 0.18, 1 and exposures 0, 1, -0.3, so broken and ordinary values also meet inside
                // one pixel.
                in[3 * (j * w + i) + c] = values[(i + c) % w];
                ex[3 * (j * w + i) + c] = values[(j + 2 * c) % w];
            }
    for (Stock s : film::stock::ALL) {
        for (auto ch : {params::GrainCharacter::Fine, params::GrainCharacter::Smooth, params::GrainCharacter::Coarse}) {
            params::FilmParams p = edit(s);
            p.character = ch;
            p.amount = 100;
            p.shadows = p.highlights = 100;
            GrainRun setup(s, p, w, h);
            for (float fusion : {0.0f, 0.5f, 1.0f}) {
                // Fusion is changed on a copy, which lets one set of noise fields serve all three
                // values and keeps the original plan for the run after the loop.
                grain::GrainPlan plan = setup.plan;
                plan.fusion = fusion;
                const auto out = setup.run(ex, in, &plan);
                // A NaN fails both comparisons, so this one condition also proves that the value
                // is a number.
                for (float v : out) ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << film::stock::slug(s) << " " << v;
            }
            // A field gone bad must not reach a pixel either.
            setup.cache.slow->planes[0][3] = kNaN;
            // The damage is done after the ordinary runs and ends with this setup; the next
            // character builds its own fields.
            setup.cache.slow->planes[0][4] = kInf;
            for (float v : setup.run(ex, in)) ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << film::stock::slug(s);
        }
    }
}

TEST(GrainApply, FusionBlendsOverlayAndEmulsionInLinearLight) {
    const params::FilmParams p = edit(Stock::Portra400);
    const std::size_t n = 64;
    GrainRun setup(Stock::Portra400, p, n, 1);
    const auto ex = grey_pixels(n, 0.18f);
    const auto in = grey_pixels(n, 0.2f);  // mid-grey: no clamp bites
    grain::GrainPlan over = setup.plan, inside = setup.plan, half = setup.plan;
    over.fusion = 0;
    inside.fusion = 1;
    half.fusion = 0.5f;
    const auto a = setup.run(ex, in, &over), b = setup.run(ex, in, &inside), m = setup.run(ex, in, &half);
    bool differ = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(m[i], 0.5f * (a[i] + b[i]), 1e-6);
        // The threshold is a hundred times the tolerance above. If both ends were equal, the
        // halfway check would pass without showing any blending.
        differ |= std::fabs(a[i] - b[i]) > 1e-4f;
    }
    EXPECT_TRUE(differ);
}

TEST(GrainApply, NoFilmGrainFollowsOutputLightnessOnly) {
    const params::FilmParams p = edit(Stock::None);
    const std::size_t n = 50;
    GrainRun setup(Stock::None, p, n, 1);
    EXPECT_FALSE(setup.plan.in_film);
    const auto in = grey_pixels(n, 0.3f);
    // The two exposures are 500 times apart, yet the results must be equal bit for bit.
    const auto a = setup.run(grey_pixels(n, 0.01f), in);
    const auto b = setup.run(grey_pixels(n, 5.0f), in);
    EXPECT_EQ(a, b);
    // Rules out the trivial way to pass the equality above, which is adding no grain at all.
    EXPECT_NE(a, in);
}

TEST(GrainApply, OnePlaneGivesEveryChannelTheSameGrain) {
    const std::size_t n = 40;
    const auto in = grey_pixels(n, 0.25f);
    for (const float colour : {0.0f, 45.0f}) {
        params::FilmParams p = edit(Stock::None);
        p.grain_color = colour;
        GrainRun setup(Stock::None, p, n, 1);
        // The colours double as exposure, which has no influence without film.
        const auto out = setup.run(in, in);
        bool channels_differ = false;
        for (std::size_t i = 0; i < n; ++i)
            channels_differ |= out[3 * i] != out[3 * i + 1] || out[3 * i + 1] != out[3 * i + 2];
        // At colour 0 one unequal channel in any pixel fails the test; at 45 a single one among
        // the 40 pixels is enough.
        EXPECT_EQ(channels_differ, colour > 0) << colour;
    }
}

// The black grain of a scanned negative fades out between L 0.2 and 0.45.
TEST(GrainApply, ScannedBlackGrainFadesAboveItsRange) {
    const params::FilmParams p = edit(Stock::Portra400);
    const std::size_t n = 32;
    GrainRun setup(Stock::Portra400, p, n, 1);
    // Without black grain in the plan, both plans would be the same and the comparison of bright
    // pixels would prove nothing.
    ASSERT_GT(setup.plan.black, 0.0f);
    grain::GrainPlan no_black = setup.plan;
    no_black.black = 0;
    // Lightness 0.6 lies above the upper limit of 0.45 and 0.1 below the lower limit of 0.2, so
    // neither falls in the fade itself.
    const float bright = color_math::lstar_to_y(0.6f), dark = color_math::lstar_to_y(0.1f);
    const auto ex = grey_pixels(n, 0.18f);
    // Exact equality: above the range the black grain must add nothing, not merely very little.
    EXPECT_EQ(setup.run(ex, grey_pixels(n, bright)), setup.run(ex, grey_pixels(n, bright), &no_black));
    EXPECT_NE(setup.run(ex, grey_pixels(n, dark)), setup.run(ex, grey_pixels(n, dark), &no_black));
}

// The block kernel against the plain per-pixel form: every stock, every
// character, with and without a fast field, over rows whose colours and
// exposures sweep black to far over white (and a few broken values), of a
// length that leaves a partial last block.
TEST(GrainApply, BlockKernelMatchesPerPixelForm) {
    // 609 pixels is an odd count, so no even block width divides it.
    const std::size_t w = 203, h = 3, n = w * h;
    auto [in, ex] = grain_rows::sweep(n);
    float worst = 0.0f;
    for (Stock s : film::stock::ALL) {
        for (auto ch : {params::GrainCharacter::Fine, params::GrainCharacter::Smooth, params::GrainCharacter::Coarse}) {
            params::FilmParams p = edit(s);
            p.character = ch;
            p.amount = 80;
            p.shadows = 70;
            GrainRun setup(s, p, w, h);
            const grain::GrainFields* fast = setup.profile->is_film ? &*setup.cache.fast : nullptr;
            // The cast gives both list entries one type, which the loop needs to deduce the list.
            // Without film both entries are null.
            for (const grain::GrainFields* f : {fast, static_cast<const grain::GrainFields*>(nullptr)}) {
                for (float fusion : {0.0f, 0.6f, 1.0f}) {
                    grain::GrainPlan plan = setup.plan;
                    plan.fusion = fusion;
                    // Both forms work in place, so each starts from its own copy of the same
                    // colours.
                    std::vector<float> a = in, b = in;
                    grain::apply(plan, setup.points, *setup.cache.slow, f, setup.cache.slow->rms, *setup.profile,
                                 *setup.look, 0, ex, a);
                    grain::apply_reference(plan, setup.points, *setup.cache.slow, f, setup.cache.slow->rms,
                                           *setup.profile, *setup.look, 0, ex, b);
                    for (std::size_t i = 0; i < a.size(); ++i) {
                        const float d = std::fabs(a[i] - b[i]);
                        worst = std::max(worst, d);
                        // A NaN difference fails here, because the comparison is then false;
                        // std::max above would have kept the old worst value and hidden it.
                        ASSERT_LE(d, 1e-5f) << a[i] << " vs " << b[i] << " " << film::stock::slug(s) << " character " << int(ch) << " value " << i
                                            << " in " << in[i] << " fusion " << fusion;
                    }
                }
            }
        }
    }
    RecordProperty("worst", std::to_string(worst));
    // %g also shows differences below 1e-6, which the six decimals of std::to_string round away.
    std::printf("largest difference from the per-pixel form: %g\n", double(worst));
}

// Pixels handed over in pieces that start and end mid-block come out exactly
// as in one call: no pixel's value depends on its neighbours in a block.
TEST(GrainApply, PiecesAtAnyOffsetMatchOneCall) {
    const std::size_t w = 61, h = 5, n = w * h;
    for (Stock s : {Stock::Portra400, Stock::TriX400, Stock::None}) {
        GrainRun setup(s, edit(s), w, h);
        std::vector<float> in(3 * n), ex(3 * n);
        for (std::size_t i = 0; i < in.size(); ++i) {
            // 37 and 101 share no factor, so the values visit all 101 steps from 0 to 1 in
            // scattered order: 0, 0.37, 0.74, 0.10.
            in[i] = float((i * 37) % 101) / 100.0f;
            // The exponent runs through 180 steps of a tenth, from 0 to 17.9, also in scattered
            // order.
            ex[i] = 0.001f * std::pow(2.0f, float((i * 11) % 180) / 10.0f);  // up to ~2^18 × 0.001
        }
        const auto whole = setup.run(ex, in);
        std::vector<float> pieces = in;
        const grain::GrainFields* fast = setup.profile->is_film ? &*setup.cache.fast : nullptr;
        // The lengths grow as 1, 5, 17, 53, 161, so pieces start at pixels 0, 1, 6, 23, 76 and
        // 237. The last is cut to the 68 pixels that remain of 305.
        for (std::size_t p0 = 0, len = 1; p0 < n; p0 += len, len = len * 3 + 2) {
            const std::size_t p1 = std::min(n, p0 + len);
            // The fields cover the whole area, so apply needs p0 to find the noise for a piece,
            // while the spans start at the piece itself. The piece at pixel 6 with 17 pixels takes
            // 51 floats from index 18.
            grain::apply(setup.plan, setup.points, *setup.cache.slow, fast, setup.cache.slow->rms, *setup.profile,
                         *setup.look, p0, std::span<const float>(ex).subspan(3 * p0, 3 * (p1 - p0)),
                         std::span<float>(pieces).subspan(3 * p0, 3 * (p1 - p0)));
        }
        EXPECT_EQ(pieces, whole) << film::stock::slug(s);
    }
}
