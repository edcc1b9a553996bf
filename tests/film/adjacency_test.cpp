/*
 * Checks the film model's adjacency and inter-image effects: how their matrices and blur widths
 * are chosen, and what they do to pixels. The pixel tests build a synthetic strip, run it through
 * the code under test, and compare with a plain per-pixel formula to a small tolerance or with a
 * baseline kernel bit for bit. In both effects pixels become layer exposures and densities, a
 * shift in stops is worked out per layer, and the change goes back to pixels, through the inverse
 * layer matrix for colour stocks. KAVRIK_INTERIMAGE is read once per process, so tests that set it
 * run in child processes.
 */
#include "film/adjacency.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "film/chain/cache.hpp"
#include "film/color.hpp"
#include "film/color_fast.hpp"
#include "film/grain/noise.hpp"
#include "film/params.hpp"
#include "film/profile.hpp"

namespace {

namespace adjacency = film::adjacency;
using film::Matrix3;
using film::params::FilmFormat;
using film::params::FilmParams;
using film::stock::Stock;

// Size and full are equal, so the view is the uncropped picture at that many pixels. Only their
// ratio to the film's width matters to the tests below: 6000 pixels give 6 µm each, 300 give 120
// µm.
film::View whole(std::uint64_t size) {
    film::View v;
    v.size = size;
    v.full = size;
    return v;
}

TEST(InterimageOverride, Parsing) {
    // The six numbers fill the places off the diagonal, row by row; the diagonal stays zero, so a
    // layer has no inter-image effect on itself.
    const Matrix3 six{{{0, 0.1f, 0.2f}, {0.3f, 0, 0.4f}, {0.5f, 0.6f, 0}}};
    struct Case {
        const char* text;
        bool override_;
        const char* refused = "";  // a number the film model cannot hold
    };
    // Pieces that do not read as numbers are dropped before the count, and exactly six must
    // remain. So a stray x among seven pieces is harmless, while 0.6x or 0x1 among six leaves five
    // and fails. A number out of bounds fails the whole text even as a surplus seventh piece, and
    // is reported as it was written.
    const Case cases[] = {
        {"0.1,0.2,0.3,0.4,0.5,0.6", true},
        {"0.1 , 0.2,x,0.3,0.4,0.5,0.6", true},  // unreadable piece skipped
        {"0.1,0.2,0.3,0.4,0.5,0.6,", true},     // trailing comma: one empty piece
        {" +0.1,\t0.2,0.3,0.4,0.5,0.6 ", true},
        {"1e-1,2e-1,0.3,0.4,0.5,0.6", true},
        {"0.1,0.2,0.3", false},
        {"0.1,0.2,0.3,0.4,0.5,0.6,0.7", false},
        {"", false},
        {"0.1,0.2,0.3,0.4,0.5,0.6x", false},
        {"0.1,0.2,0.3,0.4,0.5,++0.6", false},
        {"0.1,0.2,0.3,0.4,0.5,+-0.6", false},
        {"-0.1,0.2,0.3,0.4,0.5,0.6", true},
        {"0x1,0.1,0.2,0.3,0.4,0.5", false},
        {"2,-2,0,0,0,0", true},  // the bounds themselves
        // Only finite numbers within the bounds: one other refuses the rest.
        {"0.1,0.2,0.3,0.4,0.5, nan", false, "nan"},
        {"0.1,0.2,0.3,0.4,0.5,inf", false, "inf"},
        {"0.1,0.2,0.3,0.4,0.5,1e999", false, "1e999"},
        {"100,0.2,0.3,0.4,0.5,0.6", false, "100"},
        {"0.1,0.2,0.3,0.4,0.5,-1e30", false, "-1e30"},
        {"0.1,0.2,0.3,0.4,0.5,0.6,2.001", false, "2.001"},
    };
    for (const auto& c : cases) {
        std::string refused;
        const auto m = adjacency::parse_override(c.text, &refused);
        EXPECT_EQ(m.has_value(), c.override_) << '"' << c.text << '"';
        EXPECT_EQ(refused, c.refused) << '"' << c.text << '"';
        // Only the texts that spell 0.1 to 0.6 in plain decimals are compared with the matrix.
        // Those with an exponent or a minus sign, and the one at the bounds, are checked just for
        // being accepted.
        if (m && std::string_view(c.text).find_first_of("e-") == std::string_view::npos && c.text[0] != '2') {
            EXPECT_EQ(*m, six) << '"' << c.text << '"';
        }
    }
}

TEST(InterimageMatrix, StockOwnOrZeroOnBlackAndWhite) {
    // The test environment leaves KAVRIK_INTERIMAGE unset.
    EXPECT_EQ(adjacency::interimage_matrix(film::profile(Stock::Portra400)), film::profile(Stock::Portra400).interimage);
    EXPECT_EQ(adjacency::interimage_matrix(film::profile(Stock::TriX400)), Matrix3{});
    // A colour stock whose own matrix is zero: unlike TriX400 it does take an override, as
    // override_in_child shows.
    EXPECT_EQ(adjacency::interimage_matrix(film::profile(Stock::Kodachrome64)), Matrix3{});
}

// Must run in a process that has not yet asked for a matrix, since the first call fixes the
// override for good. Black-and-white stock has to stay at zero even with an override set. Success
// is 42, so that an ordinary exit with 0 or 1 cannot pass for it.
int override_in_child() {
    ::setenv("KAVRIK_INTERIMAGE", "0.1,0.2,0.3,0.4,0.5,0.6", 1);
    const Matrix3 want{{{0, 0.1f, 0.2f}, {0.3f, 0, 0.4f}, {0.5f, 0.6f, 0}}};
    bool ok = adjacency::interimage_matrix(film::profile(Stock::Kodachrome64)) == want &&
              adjacency::interimage_matrix(film::profile(Stock::Portra400)) == want &&
              adjacency::interimage_matrix(film::profile(Stock::TriX400)) == Matrix3{};
    ::setenv("KAVRIK_INTERIMAGE", "1,1,1,1,1,1", 1);  // read once: no effect now
    ok = ok && adjacency::interimage_matrix(film::profile(Stock::Portra400)) == want;
    return ok ? 42 : 1;
}

// One number out of bounds drops the override as a whole: nothing is clamped to 2, and the five
// good numbers are not used either.
int refused_in_child() {
    ::setenv("KAVRIK_INTERIMAGE", "100,0.2,0.3,0.4,0.5,0.6", 1);
    bool ok = adjacency::interimage_matrix(film::profile(Stock::Portra400)) == film::profile(Stock::Portra400).interimage &&
              adjacency::interimage_matrix(film::profile(Stock::Kodachrome64)) == Matrix3{};
    return ok ? 42 : 1;
}

// The override is read once per process, so it is checked in a child process.
TEST(InterimageMatrixDeathTest, EnvironmentOverrideForColourStocksOnly) {
    // The threadsafe style starts the test program afresh for each child instead of only forking.
    // A forked child would inherit an override already read by another test in this process, and
    // its setenv would come too late.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _Exit ends the child with the helper's result at once, without running exit handlers or
    // static destructors. In the second check the pattern is anchored at both ends, so a warning
    // printed once per call, not once per process, would fail: the helper asks for two matrices.
    EXPECT_EXIT(std::_Exit(override_in_child()), ::testing::ExitedWithCode(42), "");
    // Refused once, with a word on standard error; the stocks keep theirs.
    EXPECT_EXIT(std::_Exit(refused_in_child()), ::testing::ExitedWithCode(42),
                "^warning: KAVRIK_INTERIMAGE: 100 is not a number from -2 to 2; the stocks keep their own inter-image "
                "matrices\n$");
}

// The product is summed in double so that the check adds little rounding of its own to the float
// inverse.
TEST(InverseMatrix, InvertsLayerMatrixAndFlagsSingular) {
    for (Stock s : {Stock::Portra400, Stock::Kodachrome64, Stock::Velvia50}) {
        const Matrix3& m = film::profile(s).matrix;
        const Matrix3 inv = adjacency::inverse_matrix(m);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int k = 0; k < 3; ++k) v += double(inv[r][k]) * m[k][c];
                EXPECT_NEAR(v, r == c ? 1.0 : 0.0, 1e-5);
            }
    }
    // The black-and-white matrix has no inverse. The result says so by a first element that is not
    // finite, so it must not be multiplied into pixels; MatchesThePixelFormula uses a zero matrix
    // in its place.
    const Matrix3 bw = adjacency::inverse_matrix(film::profile(Stock::TriX400).matrix);
    EXPECT_FALSE(std::isfinite(bw[0][0]));
}

TEST(ViewMargin, WorkedExamples) {
    FilmParams portra = FilmParams::defaults_for(Stock::Portra400);
    // Sigma grows in step with the view: 0.35 px at 300 pixels is 7 px at 6000. Three sigmas and
    // half a pixel, rounded up, make 22.
    EXPECT_EQ(adjacency::view_margin(portra, whole(6000)), 25u);  // film blur 3 + adjacency 22
    EXPECT_EQ(adjacency::view_margin(FilmParams::defaults_for(Stock::None), whole(6000)), 0u);

    // Adjacency sigma: 0.35 px at 120 µm per pixel applies, 0.233 does not.
    EXPECT_NEAR(adjacency::sigma_px(film::profile(Stock::Portra400), portra, whole(300)), 0.35f, 1e-6f);
    // sigma_px reports the narrow blur as it is and does not turn it into zero; leaving it out is
    // up to the code that applies the effect.
    EXPECT_NEAR(adjacency::sigma_px(film::profile(Stock::Portra400), portra, whole(200)), 0.2333f, 1e-4f);
    EXPECT_EQ(adjacency::sigma_px(film::profile(Stock::Vision250D), FilmParams::defaults_for(Stock::Vision250D),
                                  whole(6000)),
              0.0f);

    // pro400h at 1.5 µm per pixel would need sigma 100: it stops at 80.
    const FilmParams pro = FilmParams::defaults_for(Stock::Pro400H);
    // The cap also bounds the margin, and so the extra pixels needed around a view: 3 * 80 + 0.5
    // rounds up to 241, where sigma 100 would need 301.
    EXPECT_EQ(adjacency::sigma_px(film::profile(Stock::Pro400H), pro, whole(24000)), 80.0f);
    // Here 3 * 4.1 / 1.5 + 0.5 is 8.7, rounded up to 9, for a total margin of 250.
    const std::uint64_t film_blur = std::uint64_t(std::ceil(3.0f * 4.1f / 1.5f + 0.5f));
    EXPECT_EQ(adjacency::view_margin(pro, whole(24000)), film_blur + 241u);

    // A print adds the enlarger's kernel.
    FilmParams printed = portra;
    printed.output = film::params::Output::Print;
    printed.print_sharpness = 0;
    // Compared with the 25 of the same stock and view without a print. Only the growth is checked,
    // not its amount.
    EXPECT_GT(adjacency::view_margin(printed, whole(6000)), 25u);
}

// A vertical step between two halves, the same in every row. The channels are scaled by 1, 0.8 and
// 0.6, so the edge is slightly warm and not neutral, and the layers do not all see the same value.
std::vector<float> edge_image(std::size_t w, std::size_t h, float left, float right) {
    std::vector<float> img(w * h * 3);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                img[(y * w + x) * 3 + c] = (x < w / 2 ? left : right) * (c == 0 ? 1.0f : c == 1 ? 0.8f : 0.6f);
    return img;
}

// On a flat area the blurred density equals the density itself, so there is no difference to
// amplify. At the edge the shift saturates at 0.08 stops either way, which keeps each layer's
// exposure between about 0.946 and 1.057 times what it was.
TEST(Adjacency, FlatAreaUnchangedEdgeBoundedBySaturation) {
    for (Stock s : {Stock::Portra400, Stock::TriX400}) {
        const FilmParams params = FilmParams::defaults_for(s);
        const auto& profile = film::profile(s);
        const auto look = film::chain::cache::look(params);
        const std::size_t w = 80, h = 6;
        const film::View view = whole(600);  // 60 µm per pixel: sigma 0.7 px

        std::vector<float> flat(w * h * 3, 0.3f);
        const auto flat_before = flat;
        adjacency::apply(flat, w, h, profile, *look, params, view);
        for (std::size_t i = 0; i < flat.size(); ++i) EXPECT_NEAR(flat[i], flat_before[i], 1e-6f);

        auto img = edge_image(w, h, 0.02f, 2.0f);
        const auto before = img;
        adjacency::apply(img, w, h, profile, *look, params, view);
        bool moved = false;
        for (std::size_t i = 0; i < img.size(); ++i) {
            // The bound holds for layer exposures, not for pixel channels, because each layer is
            // shifted on its own and the inverse matrix then mixes the changes. Both images are
            // therefore taken back to layers before the ratio is formed.
            const auto lb = film::color::layer_exposures(profile, *look, {before[i / 3 * 3], before[i / 3 * 3 + 1], before[i / 3 * 3 + 2]});
            const auto la = film::color::layer_exposures(profile, *look, {img[i / 3 * 3], img[i / 3 * 3 + 1], img[i / 3 * 3 + 2]});
            for (int ch = 0; ch < 3; ++ch) {
                // A layer with no exposure has no meaningful ratio.
                if (lb[ch] <= 0) continue;
                const float ratio = la[ch] / lb[ch];
                EXPECT_LE(ratio, std::exp2(0.08f) * 1.0001f);
                EXPECT_GE(ratio, std::exp2(-0.08f) / 1.0001f);
                // Without this, an effect that did nothing would satisfy both bounds.
                moved = moved || std::fabs(ratio - 1.0f) > 1e-3f;
            }
        }
        EXPECT_TRUE(moved) << "the edge gained no contrast";
    }
}

TEST(Interimage, GreyUntouchedColourChanged) {
    const FilmParams params = FilmParams::defaults_for(Stock::Portra400);
    const auto& profile = film::profile(Stock::Portra400);
    const auto look = film::chain::cache::look(params);
    const Matrix3 inter = adjacency::interimage_matrix(profile);
    const Matrix3 inv = adjacency::inverse_matrix(profile.matrix);
    // Two greys and a saturated red. The effect works on how far a layer's density departs from
    // that of a grey of equal luminance, so the greys must come back unchanged, within rounding.
    std::vector<float> px = {0.18f, 0.18f, 0.18f, 0.9f, 0.9f, 0.9f, 0.6f, 0.1f, 0.05f};
    const auto before = px;
    adjacency::apply_interimage(px, profile, *look, inter, inv);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(px[i], before[i], 1e-5f);
    EXPECT_GT(std::fabs(px[6] - before[6]) + std::fabs(px[7] - before[7]) + std::fabs(px[8] - before[8]), 1e-4f);

    auto same = before;
    // A zero matrix must leave the pixels exactly as they were, hence the comparison without a
    // tolerance.
    adjacency::apply_interimage(same, profile, *look, Matrix3{}, inv);
    EXPECT_EQ(same, before);
}

// Pixels across the range the density table covers and past both ends: black,
// a negative value, deep shadow, grey, saturated colours, clipped lights.
std::vector<float> colour_strip(std::size_t pixels) {
    // Needs at least two pixels: the position divides by pixels - 1, and the second pixel is
    // written to below.
    std::vector<float> img(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
        const float t = float(i) / float(pixels - 1);
        const float level = std::exp2(-14.0f + 22.0f * t);  // 2^-14 .. 2^8
        // The three channels follow different curves over the strip, so the mix of colours changes
        // along with the level.
        img[3 * i] = level * (0.5f + 0.5f * std::sin(9.0f * t));
        img[3 * i + 1] = level * (0.5f + 0.5f * std::cos(5.0f * t));
        img[3 * i + 2] = level * t;
    }
    img[0] = img[1] = img[2] = 0.0f;
    // Only the second pixel's red is negative; its green and blue keep their values from the loop.
    img[3] = -0.2f;
    return img;
}

// The tolerance is absolute up to 1 and relative above it: 2e-6 for a value of 0.01, 2e-4 for one
// of 100. A failed ASSERT leaves only this helper, so the calling test goes on.
void expect_close(const std::vector<float>& got, const std::vector<float>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], want[i], 2e-6f * std::max(1.0f, std::fabs(want[i]))) << what << " value " << i;
}

// Both effects against their per-pixel formulas written out plainly, on a
// strip that does not fill a whole number of the vector passes' blocks.
TEST(Interimage, MatchesThePixelFormula) {
    for (Stock s : {Stock::Portra400, Stock::Ektar100}) {
        const FilmParams params = FilmParams::defaults_for(s);
        const auto& profile = film::profile(s);
        const auto look = film::chain::cache::look(params);
        // Made-up coefficients, different in every place, so that a swapped row and column would
        // show.
        const Matrix3 m = {{{0.0f, 0.3f, 0.1f}, {0.2f, 0.0f, 0.25f}, {0.15f, 0.3f, 0.0f}}};
        const Matrix3 inv = adjacency::inverse_matrix(profile.matrix);
        auto img = colour_strip(301);
        auto want = img;
        for (std::size_t p = 0; p < 301; ++p) {
            float* px = want.data() + 3 * p;
            const auto l = film::color::layer_exposures(profile, *look, {px[0], px[1], px[2]});
            // The weights add up to 1, so a grey pixel's luminance is its own value. The clamp
            // keeps a negative pixel from giving a negative neutral exposure.
            const float y = std::max(0.2126f * px[0] + 0.7152f * px[1] + 0.0722f * px[2], 0.0f);
            float excess[3], delta[3];
            for (int ch = 0; ch < 3; ++ch) {
                // What this layer would receive from a grey of the same luminance: the matrix row
                // applied to y in all three channels.
                const float n = y * (profile.matrix[ch][0] + profile.matrix[ch][1] + profile.matrix[ch][2]);
                excess[ch] = adjacency::density(*look, ch, l[ch]) - adjacency::density(*look, ch, n);
            }
            // A separate loop, because each layer's shift needs the excess of all three. A layer
            // denser than its neutral holds the others back, hence the minus sign; the result is
            // in stops, so a shift of -1 halves the exposure and makes delta -0.5 times l.
            for (int ch = 0; ch < 3; ++ch) {
                const float shift = -(m[ch][0] * excess[0] + m[ch][1] * excess[1] + m[ch][2] * excess[2]) *
                                    look->adjacency_gain[ch];
                delta[ch] = l[ch] * (std::exp2(shift) - 1.0f);
            }
            // The change in layer exposure is taken back to a change in RGB and added, so a pixel
            // with zero shifts keeps its value instead of going through the matrix and its
            // inverse.
            for (int c = 0; c < 3; ++c) px[c] += inv[c][0] * delta[0] + inv[c][1] * delta[1] + inv[c][2] * delta[2];
        }
        adjacency::apply_interimage(img, profile, *look, m, inv);
        expect_close(img, want, film::stock::slug(s).data());
    }
}

// The vector pass on every instruction set this processor runs gives the
// baseline kernel's bits, on a strip with black, negative, NaN and infinite values.
TEST(Interimage, EveryInstructionSetGivesTheSameBits) {
    using film::color_fast::Isa;
    for (Stock s : {Stock::Portra400, Stock::Gold200}) {
        const FilmParams params = FilmParams::defaults_for(s);
        const auto& profile = film::profile(s);
        const auto look = film::chain::cache::look(params);
        const film::color_fast::InterimagePlan plan = adjacency::interimage_plan(
            profile, *look, adjacency::interimage_matrix(profile), adjacency::inverse_matrix(profile.matrix));
        // 1003 pixels leave a remainder in blocks of 8 (3 over) and of 16 (11 over), so the code
        // for a partial last block runs as well.
        auto strip = colour_strip(1003);
        // The third pixel's red and the fourth pixel's green.
        strip[6] = std::nanf("");
        strip[10] = std::numeric_limits<float>::infinity();
        auto baseline = strip;
        film::color_fast::interimage(plan, baseline.data(), 1003, Isa::Baseline);
        for (Isa isa : {Isa::Avx2, Isa::Avx512}) {
            // Running a kernel the processor lacks would stop the test with an illegal
            // instruction, so such sets are passed over.
            if (!film::color_fast::supports(isa)) continue;
            auto got = strip;
            film::color_fast::interimage(plan, got.data(), 1003, isa);
            // Bytes are compared, not floats: NaN never equals itself, and -0 equals +0, so a
            // float comparison would both fail on good results and miss a changed sign.
            ASSERT_EQ(std::memcmp(got.data(), baseline.data(), got.size() * sizeof(float)), 0)
                << film::stock::slug(s) << " instruction set " << int(isa);
        }
    }
}

// The adjacency passes on every instruction set this processor runs give the
// baseline kernels' bits, over a run that ends in a partial block, with black,
// negative, NaN and infinite values among the pixels.
TEST(Adjacency, EveryInstructionSetGivesTheSameBits) {
    using film::color_fast::Isa;
    const Stock s = Stock::Portra400;
    const auto& profile = film::profile(s);
    const auto look = film::chain::cache::look(FilmParams::defaults_for(s));
    const Matrix3 inv = adjacency::inverse_matrix(profile.matrix);
    const std::size_t n = 1003;
    auto strip = colour_strip(n);
    strip[6] = std::nanf("");
    strip[10] = std::numeric_limits<float>::infinity();
    struct Out {
        std::vector<float> kept[3], dens[3], px;
    };
    // Runs the passes in the order they depend on: layer_densities fills the kept and density
    // planes, adjacency_shift turns the densities into shifts in place, and adjacency_apply uses
    // both to change the pixels. The dens planes returned therefore hold shifts.
    auto run = [&](Isa isa) {
        Out o;
        float* k[3];
        float* d[3];
        for (int c = 0; c < 3; ++c) {
            o.kept[c].assign(n, 0.0f);
            o.dens[c].assign(n, 0.0f);
            k[c] = o.kept[c].data();
            d[c] = o.dens[c].data();
        }
        film::color_fast::layer_densities(profile.spectral, profile.matrix, *look, strip.data(), n, k, d, isa);
        // A blurred plane that is not the density itself, so the shift is not zero.
        std::vector<float> blurred(n);
        // Filled before the shifts, because the next loop overwrites dens[0]. Since 7 and 1003
        // share no factor, each density is used exactly once, only in another order.
        for (std::size_t i = 0; i < n; ++i) blurred[i] = o.dens[0][(i * 7) % n];
        for (int c = 0; c < 3; ++c) film::color_fast::adjacency_shift(d[c], blurred.data(), n, 1.7f, 0.08f, isa);
        o.px = strip;
        film::color_fast::adjacency_apply(o.px.data(), d, k, inv, n, isa);
        return o;
    };
    const Out baseline = run(Isa::Baseline);
    auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
    };
    for (Isa isa : {Isa::Avx2, Isa::Avx512}) {
        if (!film::color_fast::supports(isa)) continue;
        const Out got = run(isa);
        for (int c = 0; c < 3; ++c) {
            EXPECT_TRUE(same(got.kept[c], baseline.kept[c])) << "layer " << c << " instruction set " << int(isa);
            EXPECT_TRUE(same(got.dens[c], baseline.dens[c])) << "shift " << c << " instruction set " << int(isa);
        }
        EXPECT_TRUE(same(got.px, baseline.px)) << "pixels, instruction set " << int(isa);
    }
}

// Deep shadows, where a last-bit change upstream of the film render turns the
// colour: levels up to 0.05 in uneven mixes, with black, NaN and infinity.
std::vector<float> shadow_strip(std::size_t pixels) {
    // Needs at least six pixels, as the fixed values below reach into the sixth. The square crowds
    // the strip towards black: halfway along, the level is 0.0125, a quarter of the top.
    std::vector<float> img(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
        const float t = float(i) / float(pixels - 1);
        const float level = 0.05f * t * t;
        img[3 * i] = level * (0.5f + 0.5f * std::sin(37.0f * t));
        img[3 * i + 1] = level * (0.5f + 0.5f * std::cos(23.0f * t));
        img[3 * i + 2] = level * (0.3f + 0.7f * std::sin(11.0f * t) * std::sin(11.0f * t));
    }
    img[9] = std::nanf("");
    img[13] = std::numeric_limits<float>::infinity();
    img[15] = -0.01f;
    return img;
}

// Equal bits, so a NaN matches the same NaN and -0 differs from +0.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Inter-image inside adjacency's first pass gives the bits of the two passes one
// after the other (through memory), on every instruction set, with a partial block.
TEST(Adjacency, InterimageInTheFirstPassGivesTheSameBitsAsTwoPasses) {
    using film::color_fast::Isa;
    for (Stock s : {Stock::Portra400, Stock::Ektar100, Stock::CineStill800T}) {
        const auto& profile = film::profile(s);
        const auto look = film::chain::cache::look(FilmParams::defaults_for(s));
        const Matrix3 inv = adjacency::inverse_matrix(profile.matrix);
        const Matrix3 m = adjacency::interimage_matrix(profile);
        const film::color_fast::InterimagePlan plan = adjacency::interimage_plan(profile, *look, m, inv);
        for (const auto& strip : {shadow_strip(1003), colour_strip(1003)}) {
            const std::size_t n = strip.size() / 3;
            struct Out {
                std::vector<float> px, kept[3], dens[3];
            };
            // Sizes the planes and hands out pointers into them; the vectors must not be resized
            // while the kernels write through k and d.
            auto planes = [n](Out& o, float** k, float** d) {
                for (int c = 0; c < 3; ++c) {
                    o.kept[c].assign(n, 0.0f);
                    o.dens[c].assign(n, 0.0f);
                    k[c] = o.kept[c].data();
                    d[c] = o.dens[c].data();
                }
            };
            // The reference order: interimage rewrites the pixels, and layer_densities must then
            // read those changed pixels, not the strip.
            auto two_passes = [&](Isa isa) {
                Out o;
                float *k[3], *d[3];
                planes(o, k, d);
                o.px = strip;
                film::color_fast::interimage(plan, o.px.data(), n, isa);
                film::color_fast::layer_densities(profile.spectral, profile.matrix, *look, o.px.data(), n, k, d, isa);
                return o;
            };
            // The single kernel must do both jobs: leave the changed pixels in px and fill the
            // planes from them.
            auto one_pass = [&](Isa isa) {
                Out o;
                float *k[3], *d[3];
                planes(o, k, d);
                o.px = strip;
                film::color_fast::interimage_densities(plan, o.px.data(), n, k, d, isa);
                return o;
            };
            // One reference for all: the combined pass is held to the separate baseline passes on
            // each set, the baseline included, so two sets that agree with each other but not with
            // the reference still fail.
            const Out want = two_passes(Isa::Baseline);
            for (Isa isa : {Isa::Baseline, Isa::Avx2, Isa::Avx512}) {
                if (!film::color_fast::supports(isa)) continue;
                const Out got = one_pass(isa);
                const std::string what = std::string(film::stock::slug(s)) + " instruction set " + std::to_string(int(isa));
                EXPECT_TRUE(same_bits(got.px, want.px)) << what;
                for (int c = 0; c < 3; ++c) {
                    EXPECT_TRUE(same_bits(got.kept[c], want.kept[c])) << what << " layer " << c;
                    EXPECT_TRUE(same_bits(got.dens[c], want.dens[c])) << what << " density " << c;
                }
            }
        }
    }
}

// apply with an inter-image matrix is apply_interimage then apply, bit for bit:
// when the first pass carries it, when the adjacency blur is too narrow to run,
// and with a matrix of zeros (no effect at all, not even -0 turned to +0).
TEST(Adjacency, WithInterimageIsBothEffectsInTurn) {
    const Stock s = Stock::Portra400;
    const FilmParams params = FilmParams::defaults_for(s);
    const auto& profile = film::profile(s);
    const auto look = film::chain::cache::look(params);
    const std::size_t w = 37, h = 29;  // rows of a partial block
    struct Case {
        const char* what;
        std::uint64_t view_size;
        Matrix3 matrix;
    };
    const Case cases[] = {
        {"in the first pass", 1200, adjacency::interimage_matrix(profile)},
        {"no adjacency blur", 60, adjacency::interimage_matrix(profile)},
        {"zero matrix", 1200, Matrix3{}},
    };
    // Guards the case names below: the blur is about 1.4 px at 1200 pixels and 0.07 px at 60, on
    // either side of 0.3. Should the profile change, these stop the test before it checks the
    // wrong path.
    ASSERT_GE(adjacency::sigma_px(profile, params, whole(1200)), 0.3f);
    ASSERT_LT(adjacency::sigma_px(profile, params, whole(60)), 0.3f);
    for (const Case& c : cases) {
        auto img = shadow_strip(w * h);
        img[20] = -0.0f;
        auto want = img;
        // Inter-image comes first, since adjacency has to blur the densities of the pixels it has
        // already changed.
        adjacency::apply_interimage(want, profile, *look, c.matrix, adjacency::inverse_matrix(profile.matrix));
        adjacency::apply(want, w, h, profile, *look, params, whole(c.view_size));
        adjacency::apply(img, w, h, profile, *look, params, whole(c.view_size), c.matrix);
        EXPECT_TRUE(same_bits(img, want)) << c.what;
    }
}

// The same for a black-and-white stock's two passes (one layer).
TEST(Adjacency, BlackAndWhitePassesGiveTheSameBitsOnEveryInstructionSet) {
    using film::color_fast::Isa;
    const auto look = film::chain::cache::look(FilmParams::defaults_for(Stock::TriX400));
    const std::size_t n = 1003;
    auto strip = colour_strip(n);
    strip[6] = std::nanf("");
    strip[10] = std::numeric_limits<float>::infinity();
    strip[13] = -0.5f;
    auto run = [&](Isa isa) {
        std::vector<float> dens(n, 0.0f);
        film::color_fast::mono_densities(look->mono_weights, *look, strip.data(), n, dens.data(), isa);
        std::vector<float> shift(n);
        // A shuffled copy of the densities plays the blurred plane, giving shifts of both signs
        // without running a real blur.
        for (std::size_t i = 0; i < n; ++i) shift[i] = 0.3f * (dens[(i * 7) % n] - dens[i]);
        std::vector<float> px = strip;
        film::color_fast::mono_adjacency_apply(px.data(), shift.data(), look->mono_weights, n, isa);
        // Returns one vector, n densities and then 3n pixel values, so a single comparison covers
        // both passes.
        dens.insert(dens.end(), px.begin(), px.end());
        return dens;
    };
    const std::vector<float> baseline = run(Isa::Baseline);
    for (Isa isa : {Isa::Avx2, Isa::Avx512}) {
        if (!film::color_fast::supports(isa)) continue;
        const std::vector<float> got = run(isa);
        ASSERT_EQ(got.size(), baseline.size());
        EXPECT_EQ(std::memcmp(got.data(), baseline.data(), got.size() * sizeof(float)), 0) << "instruction set " << int(isa);
    }
}

TEST(Adjacency, MatchesThePixelFormula) {
    for (Stock s : {Stock::Portra400, Stock::TriX400}) {
        const FilmParams params = FilmParams::defaults_for(s);
        const auto& profile = film::profile(s);
        const auto look = film::chain::cache::look(params);
        const std::size_t w = 43, h = 7;
        const film::View view = whole(1200);  // 30 µm per pixel: sigma 1.4 px
        auto img = colour_strip(w * h);
        auto want = img;
        // A black-and-white stock has one layer, so only the first exposure, gain and shift are
        // used.
        const int layers = profile.monochrome ? 1 : 3;
        const auto k = film::grain::noise::kernel(adjacency::sigma_px(profile, params, view));
        // All shifts are finished before a pixel changes, because each depends on its neighbours'
        // densities through the blur; working in place would feed changed pixels into later ones.
        std::vector<film::grain::noise::Plane> shift(std::size_t(layers), film::grain::noise::Plane(w * h));
        for (int ch = 0; ch < layers; ++ch) {
            film::grain::noise::Plane d(w * h);
            for (std::size_t i = 0; i < w * h; ++i) {
                const auto l = film::color::layer_exposures(profile, *look, {want[3 * i], want[3 * i + 1], want[3 * i + 2]});
                d[i] = adjacency::density(*look, ch, l[ch]);
            }
            const auto b = film::grain::noise::convolve_separable(d, w, h, k);
            // The tanh is a soft limit: small differences pass nearly unchanged, a raw shift of
            // 0.08 becomes about 0.061, and large ones approach 0.08 without passing it.
            for (std::size_t i = 0; i < w * h; ++i)
                shift[ch][i] = 0.08f * std::tanh(look->adjacency_gain[ch] * profile.adjacency_amount * (d[i] - b[i]) / 0.08f);
        }
        const Matrix3 inv = profile.monochrome ? Matrix3{} : adjacency::inverse_matrix(profile.matrix);
        for (std::size_t i = 0; i < w * h; ++i) {
            float* px = want.data() + 3 * i;
            const auto l = film::color::layer_exposures(profile, *look, {px[0], px[1], px[2]});
            if (profile.monochrome) {
                // All three channels get the same factor, so their ratios stay as they were. A
                // pixel with no exposure, or a negative one, is left alone.
                if (l[0] > 0.0f)
                    for (int c = 0; c < 3; ++c) px[c] *= std::exp2(shift[0][i]);
                continue;
            }
            float delta[3];
            for (int ch = 0; ch < 3; ++ch) delta[ch] = l[ch] * (std::exp2(shift[ch][i]) - 1.0f);
            // As in the inter-image formula, layer changes return to RGB through the inverse
            // matrix and are added to the pixel.
            for (int c = 0; c < 3; ++c) px[c] += inv[c][0] * delta[0] + inv[c][1] * delta[1] + inv[c][2] * delta[2];
        }
        adjacency::apply(img, w, h, profile, *look, params, view);
        expect_close(img, want, film::stock::slug(s).data());
    }
}

}  // namespace
