/*
 * Checks the film colour maths in layers: first the OKLab transforms, then the tone table, the
 * film render and its blend with the photo, and last the row and block kernels. of() turns a stock
 * into its default edit, profile and look, which the tests pass on together. The one-pixel
 * functions are compared with fixed numbers and with each other, then serve as the reference for
 * the row code, within a small tolerance. Kernels for different instruction sets are held to a
 * stricter rule: equal bits on the same inputs.
 */
#include "film/color.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>
#include <string>

#include "film/chain/cache.hpp"
#include "film/color_fast.hpp"
#include "film/highlights.hpp"

namespace {

using film::Rgb;
using film::params::FilmParams;
using film::stock::Stock;
namespace color = film::color;

// A tolerance of 0 demands equal values, though -0 still matches 0. A NaN fails at any tolerance
// because its comparison is false, and a failing channel does not stop the others from being
// reported.
void expect_rgb(const Rgb& got, const Rgb& want, float tol) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], tol) << "channel " << c;
}

// The profile is a plain pointer to what film::profile hands out and is not owned here, so a test
// that wants a changed profile copies it first.
struct Fixture {
    FilmParams edit;
    const film::Profile* profile;
    film::chain::cache::SharedLook look;
};

// The look comes from the stock's untouched defaults. A test that changes a setting, such as the
// filter, has to build its own edit and look.
Fixture of(Stock s) {
    Fixture f;
    f.edit = FilmParams::defaults_for(s);
    f.profile = &film::profile(s);
    f.look = film::chain::cache::look(f.edit);
    return f;
}

TEST(Oklab, PublishedValuesAndRoundTrip) {
    expect_rgb(color::linear_to_oklab({1, 1, 1}), {1, 0, 0}, 1e-4);
    expect_rgb(color::linear_to_oklab({0, 0, 0}), {0, 0, 0}, 0);
    // Reference values of the published transform.
    expect_rgb(color::linear_to_oklab({1, 0, 0}), {0.6279554f, 0.2248631f, 0.1258463f}, 1e-4);
    expect_rgb(color::linear_to_oklab({0, 0, 1}), {0.4520137f, -0.0324570f, -0.3115281f}, 1e-4);
    // One colour lies above 1 and one has a negative channel, so the pair of transforms must
    // neither clamp nor lose the sign at the cube root.
    for (const Rgb& c : {Rgb{0.2f, 0.5f, 0.9f}, Rgb{1.5f, 0.01f, 0.3f}, Rgb{-0.1f, 0.4f, 0.2f}})
        expect_rgb(color::oklab_to_linear(color::linear_to_oklab(c)), c, 1e-4);
}

TEST(ColorPixel, BothFractionsZeroGiveTheClampedPhoto) {
    const Fixture portra = of(Stock::Portra400);
    // The last two arguments are the colour fraction c and the curve fraction k. Zero tolerance
    // means 0.3 must come back unchanged: a trip through OKLab and back could already shift its
    // last bits.
    expect_rgb(film::color_pixel({0.3f, 1.7f, -0.2f}, *portra.profile, *portra.look, 0, 0), {0.3f, 1, 0}, 0);
    const Fixture trix = of(Stock::TriX400);
    // A black-and-white stock has no photo colour to return, so the photo side is its luminance:
    // 0.06378 + 0.42912 + 0.00722 = 0.50012 in all three channels.
    const float grey = 0.2126f * 0.3f + 0.7152f * 0.6f + 0.0722f * 0.1f;
    expect_rgb(film::color_pixel({0.3f, 0.6f, 0.1f}, *trix.profile, *trix.look, 0, 0), {grey, grey, grey}, 1e-6);
}

TEST(ColorPixel, BothFractionsOneGiveTheFilmRenderExactly) {
    for (Stock s : {Stock::Portra400, Stock::Velvia50, Stock::TriX400, Stock::CineStill800T}) {
        const Fixture f = of(s);
        for (const Rgb& c : {Rgb{0.18f, 0.18f, 0.18f}, Rgb{0.6f, 0.1f, 0.05f}, Rgb{2.5f, 1.9f, 0.7f}}) {
            const Rgb a = film::color_pixel(c, *f.profile, *f.look, 1, 1);
            const Rgb b = color::render(*f.profile, *f.look, c);
            // Exact equality, so at c = k = 1 the blend may not add even a rounding error to the
            // film render.
            EXPECT_EQ(a, b) << film::stock::slug(s);
        }
    }
}

TEST(ColorPixel, BlackMapsToTheFloorAndTheColourBlendScalesIt) {
    const Fixture f = of(Stock::Portra400);
    const Rgb floor = f.look->floor;
    expect_rgb(color::render(*f.profile, *f.look, {0, 0, 0}), floor, 0);
    // At k = 0.5 black still lands on the full floor, not on half of it: the curve blend alone
    // does not scale the floor.
    expect_rgb(film::color_pixel({0, 0, 0}, *f.profile, *f.look, 1, 0.5f), floor, 1e-6);
    // with_curve of a zero range keeps the floor; with_colour multiplies it by c.
    expect_rgb(color::with_curve({0, 0, 0}, floor, floor, 0.3f), floor, 1e-6);
    // Called directly with c = 0.5, the colour blend does scale it: a floor of 0.02 would come out
    // as 0.01.
    const Rgb half = color::with_colour({0, 0, 0}, {0, 0, 0}, floor, floor, 0.5f, 1);
    expect_rgb(half, {floor[0] * 0.5f, floor[1] * 0.5f, floor[2] * 0.5f}, 1e-6);
}

TEST(ColorPixel, CurveOnlyKeepsThePhotoHue) {
    // c = 0, k = 1: the film's tone on the photo's own colour (a colour stock, no highlights).
    const Fixture f = of(Stock::Velvia50);
    // An orange, whose OKLab a and b are both positive. Its hue angle is therefore far from the
    // jump between -180° and 180°, and the two atan2 results can be compared directly.
    const Rgb in = {0.3f, 0.15f, 0.05f};
    const Rgb out = film::color_pixel(in, *f.profile, *f.look, 0, 1);
    const Rgb a = color::linear_to_oklab(in), b = color::linear_to_oklab(out);
    // The tolerance is in radians, about 0.06°. Lightness and chroma are free to change here; only
    // the direction in the a-b plane is held.
    EXPECT_NEAR(std::atan2(a[2], a[1]), std::atan2(b[2], b[1]), 1e-3);
}

TEST(ColorPixel, ZeroFractionsLeaveANegativesHighlightsToThePhoto) {
    // With c = k = 0 a negative returns the neutral rendering of the light it is given.
    const Fixture f = of(Stock::Portra400);
    // Light of 4 clips to exactly 1, with no roll-off from the film's shoulder.
    expect_rgb(film::color_pixel({4, 4, 4}, *f.profile, *f.look, 0, 0), {1, 1, 1}, 0);
}

TEST(Tone, ExtrapolatesAboveTheTableTowardOne) {
    const Fixture f = of(Stock::Portra400);
    const float top = f.look->top[1];
    // Twelve stops above mid grey: 0.18 * 4096 = 737.28.
    const float e12 = 0.18f * std::exp2(12.0f);
    // A quarter of the gap between the top entry and 1 is left at this light. A top of 0.96, for
    // example, would give 1 - 0.04 * 0.25 = 0.99.
    EXPECT_NEAR(color::tone(*f.look, 1, e12), 1 - (1 - top) * 0.25f, 1e-6);
    // Equality with 1 is allowed because the remaining gap becomes too small for a float to hold;
    // going past 1 is not.
    EXPECT_LE(color::tone(*f.look, 1, 1e30f), 1.0f);
    EXPECT_EQ(color::tone(*f.look, 1, 0.0f), f.look->lut[0][1]);
    // A NaN compares false with everything, so it has to be steered to the first entry on purpose
    // before it can become a table index. Zero and negative light end there too.
    EXPECT_EQ(color::tone(*f.look, 1, std::nanf("")), f.look->lut[0][1]);
    EXPECT_EQ(color::tone(*f.look, 1, -1.0f), f.look->lut[0][1]);
}

TEST(Render, GreyHasNoSceneChromaSoTheSkewLimitLeavesIt) {
    // Portra's tables (tinted, so the toned grey has chroma) through a plain identity
    // matrix: the scene is exactly grey and only the tones remain.
    const Fixture f = of(Stock::Portra400);
    // The changes go into a copy, so the profile shared with other tests keeps its own matrix and
    // tweaks.
    film::Profile p = *f.profile;
    p.matrix = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    p.spectral = nullptr;
    p.hue_tweaks = {};
    // Any other saturation would scale the chroma of the toned grey, and the exact comparison
    // below would then fail for a reason unrelated to the skew limit.
    ASSERT_EQ(f.look->saturation, 1.0f);
    for (float v : {0.01f, 0.18f, 0.3f, 2.0f}) {
        const Rgb toned = {color::tone(*f.look, 0, v), color::tone(*f.look, 1, v), color::tone(*f.look, 2, v)};
        // Guards the premise: if red and blue toned alike there would be no tint to lose, and the
        // next check would prove nothing.
        ASSERT_NE(toned[0], toned[2]);
        EXPECT_EQ(color::render(p, *f.look, {v, v, v}), toned);
    }
}

TEST(Render, OrthochromaticStockThroughRedFilterIsBlackEverywhere) {
    FilmParams edit = FilmParams::defaults_for(Stock::OrthoPlus80);
    edit.filter = film::params::BwFilter::Red;
    const auto look = film::chain::cache::look(edit);
    const film::Profile& p = film::profile(Stock::OrthoPlus80);
    // With all three weights at zero no scene colour exposes the layer, so even a pure red of 5
    // must give exactly the floor.
    EXPECT_EQ(look->mono_weights, (Rgb{0, 0, 0}));
    for (const Rgb& c : {Rgb{1, 1, 1}, Rgb{5, 0, 0}, Rgb{0.2f, 0.8f, 0.9f}})
        expect_rgb(color::render(p, *look, c), look->floor, 0);
}

TEST(HueTweaks, ARowHueTakesThatRowsShiftAndScale) {
    // Build a fake profile with tweak rows and a look whose tables are the identity
    // (so render reduces to the tweak).
    static const film::HueTweak rows[] = {{0, 0, 1}, {120, 10, 0.5f}, {240, 0, 1}};
    film::Profile p = film::profile(Stock::Portra400);
    p.spectral = nullptr;
    p.matrix = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    p.hue_tweaks = rows;
    // The kind is changed on the copy only; the look below is filled by hand and not taken from
    // the cache.
    p.kind = film::Kind::Slide;  // keeps the skew limit's share fixed
    film::chain::Look look;
    for (std::size_t i = 0; i < film::chain::LUT_SIZE; ++i) {
        // Each entry holds the very light it stands for, so the entry at 0 stops is 0.18 and tone
        // returns its input there.
        const float v = float(0.18 * std::exp2(film::chain::lut_stops(i)));
        look.lut[i] = {v, v, v};
    }
    // Tones above the table are worked out from top, not from the table, so a hand-built look has
    // to set it to the last entry itself.
    look.top = look.lut.back();
    // A colour at OKLab hue 120°: its chroma halves and the hue moves by 10°.
    const float h = 120.0f * 3.14159265f / 180.0f;
    const Rgb in = color::oklab_to_linear({0.6f, 0.05f * std::cos(h), 0.05f * std::sin(h)});
    const Rgb out = color::render(p, look, in);
    const Rgb lab = color::linear_to_oklab(out);
    // A row reads hue, shift in degrees, chroma scale. The rows at 0 and 240 are neutral, so the
    // middle one accounts for the change: chroma 0.05 * 0.5 = 0.025 and hue 120 + 10 = 130.
    EXPECT_NEAR(std::hypot(lab[1], lab[2]), 0.025f, 2e-3);
    EXPECT_NEAR(std::atan2(lab[2], lab[1]) * 180.0f / 3.14159265f, 130.0f, 1.0f);

    // A single row: the span to itself is 0, so away from its own hue nothing changes.
    static const film::HueTweak one[] = {{120, 0, 0.5f}};
    p.hue_tweaks = one;
    const float h2 = 200.0f * 3.14159265f / 180.0f;
    const Rgb off = color::oklab_to_linear({0.6f, 0.05f * std::cos(h2), 0.05f * std::sin(h2)});
    const Rgb off_row = color::linear_to_oklab(color::render(p, look, off));
    // The colour sits 80° from the only row. Were that row applied everywhere the chroma would
    // drop to 0.025, and a division by the zero span would give a NaN, which fails here as well.
    EXPECT_NEAR(std::hypot(off_row[1], off_row[2]), 0.05f, 2e-3);
}

TEST(ColorPixels, APixelDoesNotDependOnWhereItSitsOrHowTheRowsSplit) {
    // Rows of 37, one row of all pixels, every pixel alone and in place: the vector
    // blocks fall differently each time, the values must not change by a bit.
    for (Stock s : {Stock::Gold200, Stock::TriX400}) {
        const Fixture f = of(s);
        // 37 leaves a remainder for blocks of 4, 8 and 16, and so do the 851 pixels taken as one
        // row, but the two cut the image at different places.
        const std::size_t w = 37, h = 23;
        std::vector<float> in(w * h * 3), rows(w * h * 3), line(w * h * 3);
        // 7919 shares no factor with 1000, so the values jump about and run through all 1000 steps
        // from 0 to 3.996 before repeating. Neighbouring pixels differ, which makes a mix-up
        // between lanes visible.
        for (std::size_t i = 0; i < in.size(); ++i) in[i] = float((i * 7919) % 1000) / 250.0f;
        // Neither fraction is 0 or 1, so both blends have work to do.
        film::color_pixels(in.data(), rows.data(), w, h, *f.profile, *f.look, 0.7f, 0.4f);
        film::color_pixels(in.data(), line.data(), w * h, 1, *f.profile, *f.look, 0.7f, 0.4f);
        std::vector<float> inplace = in;
        // Source and destination are the same buffer here, so a kernel must read a pixel in full
        // before it writes over it.
        film::color_pixels(inplace.data(), inplace.data(), w, h, *f.profile, *f.look, 0.7f, 0.4f);
        EXPECT_EQ(rows, line);
        EXPECT_EQ(rows, inplace);
        // A single pixel cannot fill a block, so this takes whatever path handles a partial one.
        for (std::size_t p = 0; p < w * h; ++p) {
            float one[3];
            film::color_pixels(&in[p * 3], one, 1, 1, *f.profile, *f.look, 0.7f, 0.4f);
            for (int c = 0; c < 3; ++c) ASSERT_EQ(one[c], rows[p * 3 + c]) << film::stock::slug(s) << " pixel " << p;
        }
    }
}

TEST(ColorPixel, EveryStockStaysFiniteAndInRangeOnHostileInput) {
    const float nan = std::nanf("");
    const Rgb cases[] = {{nan, 0.5f, 0.5f}, {INFINITY, 0, 0}, {-INFINITY, 1, 1}, {-5, -5, -5}, {1e30f, 1e30f, 1e30f},
                         {0, 0, 0},         {1e-9f, 0, 0}};
    for (Stock s : film::stock::ALL) {
        const Fixture f = of(s);
        for (const Rgb& c : cases) {
            for (float cf : {0.0f, 0.5f, 1.0f}) {
                Rgb in = c;
                // A negative is given light that has been through the highlight expansion, so the
                // bad values pass through that step as well.
                if (film::is_negative(f.profile->kind)) in = film::highlights::expand_px(in);
                const Rgb out = film::color_pixel(in, *f.profile, *f.look, cf, 0.5f);
                // Testing both bounds also rejects a NaN, since each comparison with it is false.
                for (float v : out) EXPECT_TRUE(v >= 0 && v <= 1) << film::stock::slug(s) << " " << v;
            }
        }
    }
}

}  // namespace

namespace {

// A dense set of scene colours: a grey ramp over 24 stops, saturated primaries and
// secondaries at many levels, pseudo-random colours up to 8 (fixed LCG), tiny and
// negative values, and the hostile NaN and infinities.
std::vector<Rgb> dense_inputs() {
    std::vector<Rgb> v;
    for (int i = 0; i <= 480; ++i) {
        // Steps of a twentieth of a stop, from -14 to +10 stops around mid grey; i = 280 gives
        // 0.18 itself.
        const float g = 0.18f * std::exp2(-14.0f + float(i) / 20.0f);
        v.push_back({g, g, g});
    }
    const Rgb hues[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {1, 0.5f, 0}, {0.2f, 0.1f, 1}};
    for (const Rgb& h : hues)
        for (int i = 0; i <= 60; ++i) {
            // Quarter-stop steps from 2^-12 up to 2^3 = 8.
            const float s = std::exp2(-12.0f + float(i) / 4.0f);
            v.push_back({h[0] * s, h[1] * s, h[2] * s});
        }
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        // Unsigned arithmetic wraps at 2^32 by definition, so the fixed seed yields the same
        // colours on each machine and in each run.
        seed = seed * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly. The quotient is
        // therefore at least 0 and below 1.
        return float(seed >> 8) / float(1 << 24);
    };
    for (int i = 0; i < 6000; ++i) {
        const float scale = i % 3 == 0 ? 8.0f : (i % 3 == 1 ? 1.0f : 0.05f);
        // Initialisers inside braces are evaluated from left to right, so the channel order of the
        // sequence is fixed. Arguments of an ordinary function call would not promise that.
        v.push_back({next() * scale, next() * scale, next() * scale});
    }
    const float nan = std::nanf("");
    for (const Rgb& c : {Rgb{0, 0, 0}, Rgb{1e-9f, 0, 0}, Rgb{1e-7f, 2e-7f, 0}, Rgb{-0.2f, 0.3f, 0.5f},
                         Rgb{-5, -5, -5}, Rgb{0.5f, -0.01f, 2}, Rgb{1e30f, 1e30f, 1e30f}, Rgb{1e20f, 0, 0},
                         Rgb{nan, 0.5f, 0.5f}, Rgb{INFINITY, 0, 0}, Rgb{-INFINITY, 1, 1}, Rgb{INFINITY, INFINITY, INFINITY}})
        v.push_back(c);
    return v;
}

TEST(ColorPixels, FastRowsFollowThePixelFunctionForEveryStock) {
    const std::vector<Rgb> inputs = dense_inputs();
    // Row widths that leave a partial block at the end.
    const std::size_t w = 29;
    // Rounds up: 6981 inputs fill 240 rows and 21 pixels of the last. The 8 pixels left over stay
    // zero and are not compared.
    const std::size_t h = (inputs.size() + w - 1) / w;
    const std::pair<float, float> fractions[] = {{1, 0.5f}, {1, 1}, {1, 0}, {0, 0}, {0.5f, 0.5f}, {0, 1}, {0.5f, 1}, {0.3f, 0}};
    float worst = 0;
    for (Stock s : film::stock::ALL) {
        const Fixture f = of(s);
        // Both forms run for each stock, negative or not, so the kernels also meet the expanded
        // highlights.
        for (bool expanded : {false, true}) {
            std::vector<float> in(w * h * 3, 0.0f), out(w * h * 3);
            for (std::size_t p = 0; p < inputs.size(); ++p) {
                const Rgb c = expanded ? film::highlights::expand_px(inputs[p]) : inputs[p];
                for (int ch = 0; ch < 3; ++ch) in[p * 3 + ch] = c[ch];
            }
            for (const auto& [cf, kf] : fractions) {
                film::color_pixels(in.data(), out.data(), w, h, *f.profile, *f.look, cf, kf);
                for (std::size_t p = 0; p < inputs.size(); ++p) {
                    const Rgb want = film::color_pixel({in[p * 3], in[p * 3 + 1], in[p * 3 + 2]}, *f.profile, *f.look, cf, kf);
                    for (int ch = 0; ch < 3; ++ch) {
                        const float got = out[p * 3 + ch];
                        // The range comes first, so a NaN stops the test here; std::max below
                        // would silently pass over it.
                        ASSERT_TRUE(got >= 0 && got <= 1) << film::stock::slug(s) << " pixel " << p;
                        const float d = std::fabs(got - want[ch]);
                        worst = std::max(worst, d);
                        // The fast rows may differ from the pixel function, but by no more than
                        // about 1/400 of an 8-bit step.
                        ASSERT_LE(d, 1e-5f) << film::stock::slug(s) << " c " << cf << " k " << kf << " pixel " << p
                                            << " (" << in[p * 3] << ", " << in[p * 3 + 1] << ", " << in[p * 3 + 2]
                                            << ") channel " << ch << ": " << got << " vs " << want[ch];
                    }
                }
            }
        }
    }
    RecordProperty("worst", std::to_string(worst));
}

// Every kernel this processor runs (AVX2, AVX-512) must give the baseline kernel's
// bits, or a render would depend on the machine it ran on.
TEST(ColorPixels, EveryInstructionSetGivesTheBaselineKernelsBits) {
    using film::color_fast::Isa;
    const std::vector<Rgb> inputs = dense_inputs();
    const std::size_t n = inputs.size();
    const std::pair<float, float> fractions[] = {{1, 0.5f}, {1, 1}, {0, 0}, {0.5f, 0.5f}, {0.3f, 0}};
    std::string tried;
    for (Isa isa : {Isa::Avx2, Isa::Avx512}) {
        // Running a kernel the processor lacks would end in an illegal instruction, so the set is
        // skipped and left out of tried.
        if (!film::color_fast::supports(isa)) continue;
        tried += isa == Isa::Avx2 ? "avx2 " : "avx512 ";
        for (Stock s : film::stock::ALL) {
            const Fixture f = of(s);
            for (bool expanded : {false, true}) {
                std::vector<float> in(n * 3), picked(n * 3), baseline(n * 3);
                for (std::size_t p = 0; p < n; ++p) {
                    const Rgb c = expanded ? film::highlights::expand_px(inputs[p]) : inputs[p];
                    for (int ch = 0; ch < 3; ++ch) in[p * 3 + ch] = c[ch];
                }
                for (const auto& [cf, kf] : fractions) {
                    // Both kernels work from the same plan, so a difference can only come from the
                    // kernels themselves.
                    const film::color_fast::Plan plan = film::color_fast::plan(*f.profile, *f.look, cf, kf);
                    film::color_fast::row(plan, in.data(), picked.data(), n, isa);
                    film::color_fast::row(plan, in.data(), baseline.data(), n, Isa::Baseline);
                    // Compared as integers because float equality would accept -0 for 0 and reject
                    // two identical NaNs.
                    for (std::size_t i = 0; i < n * 3; ++i)
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(picked[i]), std::bit_cast<std::uint32_t>(baseline[i]))
                            << tried << film::stock::slug(s) << " c " << cf << " k " << kf << " value " << i;
                }
            }
        }
    }
    RecordProperty("instruction_sets", tried);
}

// The check above passes with nothing tried where a compiler leaves the wide
// kernels out of its build; a processor that has them must get them.
TEST(ColorPixels, TheWideKernelsAreThereForAProcessorThatHasThem) {
#if defined(__x86_64__)
    using film::color_fast::Isa;
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this processor";
    EXPECT_TRUE(film::color_fast::supports(Isa::Avx2));
    EXPECT_NE(film::color_fast::best_isa(), Isa::Baseline);
    // The wide kernel counts as available only when all four AVX-512 subsets are present. The
    // check works both ways: a processor with just some of them must be reported as unsupported.
    const bool has_512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
    EXPECT_EQ(film::color_fast::supports(Isa::Avx512), has_512);
#else
    GTEST_SKIP() << "the wide kernels are x86-64's";
#endif
}

}  // namespace

namespace {

// The block form against the one-pixel form, for a colour stock with a spectral
// grid, one without, and a black-and-white stock, over a run longer than the
// internal chunk so that the chunk seams are crossed.
TEST(LayerExposures, BlockMatchesOnePixelAtATime) {
    const float inf = std::numeric_limits<float>::infinity();
    // Five hand-picked pixels come first: black, a negative channel, an infinity, a nearly black
    // one and a bright one.
    std::vector<float> px = {0, 0, 0, -0.2f, 0.1f, 0.3f, inf, 0.5f, 0.2f, 1e-8f, 0, 0, 4.0f, 0.01f, 0.02f};
    // The remainders 17, 23 and 13 share no factor, so the three channels drift apart and all 200
    // colours differ. That makes 205 pixels, which is no multiple of 4, 8 or 16.
    for (int i = 0; i < 200; ++i) {
        px.push_back(float(i % 17) / 9.0f);
        px.push_back(float((i * 7) % 23) / 11.0f);
        px.push_back(float((i * 5) % 13) / 6.0f);
    }
    const std::size_t n = px.size() / 3;
    for (Stock s : {Stock::Portra400, Stock::TriX400, Stock::Ektar100, Stock::Velvia50}) {
        const Fixture f = of(s);
        std::vector<float> l0(n), l1(n), l2(n);
        // Every instruction set's kernel gives the baseline one's bits.
        if (!f.profile->monochrome) {
            using film::color_fast::Isa;
            std::vector<float> b0(n), b1(n), b2(n), v0(n), v1(n), v2(n);
            film::color_fast::layer_exposures(f.profile->spectral, f.profile->matrix, px.data(), n, b0.data(), b1.data(),
                                              b2.data(), Isa::Baseline);
            for (Isa isa : {Isa::Avx2, Isa::Avx512}) {
                if (!film::color_fast::supports(isa)) continue;
                film::color_fast::layer_exposures(f.profile->spectral, f.profile->matrix, px.data(), n, v0.data(),
                                                  v1.data(), v2.data(), isa);
                // memcmp compares raw bytes, 4 to a float, so NaNs and the sign of zero count too.
                EXPECT_TRUE(std::memcmp(v0.data(), b0.data(), n * 4) == 0 && std::memcmp(v1.data(), b1.data(), n * 4) == 0 &&
                            std::memcmp(v2.data(), b2.data(), n * 4) == 0)
                    << film::stock::slug(s) << " instruction set " << int(isa);
            }
        }
        color::layer_exposures_block(*f.profile, *f.look, px.data(), n, l0.data(), l1.data(), l2.data());
        for (std::size_t i = 0; i < n; ++i) {
            const Rgb want = color::layer_exposures(*f.profile, *f.look, {px[3 * i], px[3 * i + 1], px[3 * i + 2]});
            const Rgb got = {l0[i], l1[i], l2[i]};
            for (int c = 0; c < 3; ++c) {
                // Three cases are needed: a NaN equals nothing, and the difference of two equal
                // infinities is a NaN, so EXPECT_NEAR would fail on matching results.
                if (std::isnan(want[c])) {
                    EXPECT_TRUE(std::isnan(got[c])) << "pixel " << i;
                } else if (std::isinf(want[c])) {
                    EXPECT_EQ(got[c], want[c]) << "pixel " << i;
                } else {
                    // The allowance is absolute up to 1 and relative above: 1e-6 for a value of
                    // 0.01, 4e-6 for a value of 4.
                    EXPECT_NEAR(got[c], want[c], 1e-6f * std::fmax(1.0f, std::fabs(want[c]))) << "pixel " << i << " channel " << c;
                }
            }
        }
    }
}

}  // namespace
