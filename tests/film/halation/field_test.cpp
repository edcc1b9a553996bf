/*
 * Tests the plane filters behind the halation field, then the field built from a whole photo. The
 * filters are checked for constant planes, for dark or repeated edges, for the spread of a single
 * lit cell and against rows worked out by hand. The field tests place a bright square on a dark
 * ground and read the cells of the result, where channels 0 and 1 hold the red and green glow and
 * channel 2 tells how much a cell counts as a lamp.
 */
#include "film/halation/field.hpp"

#include <cmath>
#include <numeric>

#include <gtest/gtest.h>

#include "film/halation/halation.hpp"

namespace {

namespace field = film::halation::field;
using film::halation::HalationConstants;
using film::halation::source::Source;
using film::params::FilmFormat;

// The square is not clipped to the image, so callers must keep x0 + side and y0 + side within its
// size.
image_buf::RgbImage dark_with_light(std::uint32_t w, std::uint32_t h, std::uint32_t x0, std::uint32_t y0,
                                    std::uint32_t side, float value) {
    image_buf::RgbImage img(w, h);
    for (float& v : img.data) v = 0.02f;
    for (std::uint32_t y = y0; y < y0 + side; ++y)
        for (std::uint32_t x = x0; x < x0 + side; ++x)
            for (int c = 0; c < 3; ++c) img.row(y)[3 * x + c] = value;
    return img;
}

// Measures the horizontal spread only, as the second moment about cx. Dividing by the sum makes
// the result independent of the total light.
double variance_of_impulse(const field::Plane& p, std::size_t w, std::size_t cx, std::size_t cy) {
    double sum = 0, var = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const double dx = double(i % w) - double(cx);
        const double dy = double(i / w) - double(cy);
        sum += p[i];
        var += p[i] * dx * dx;
        (void)dy;
    }
    return var / sum;
}

TEST(HalationBlur, ConstantPlaneWithRepeatedEdgesStaysConstant) {
    for (float sigma : {0.1f, 2.0f, 20.0f}) {
        const field::Plane p(30 * 20, 0.7f);
        // With repeated edges a window reads 0.7 everywhere, even at sigma 20, where it reaches
        // past the plane, so weights that sum to 1 must return 0.7.
        const field::Plane out = field::blur(p, 30, 20, true, sigma);
        for (float v : out) EXPECT_NEAR(v, 0.7f, 1e-5f) << sigma;
    }
}

TEST(HalationBlur, DarkEdgesDimTheBorder) {
    const field::Plane p(40 * 40, 1.0f);
    const field::Plane out = field::blur(p, 40, 40, false, 3.0f);
    EXPECT_NEAR(out[20 * 40 + 20], 1.0f, 1e-4f);
    // Along one axis the corner sees half the kernel plus half the centre tap: 0.5 + 0.133 / 2 =
    // 0.5665 for sigma 3. Squared for both axes, that is 0.321.
    EXPECT_NEAR(out[0], 0.32f, 0.01f);  // a corner sees a quarter of the kernel and half the centre taps
}

TEST(HalationBlur, ImpulseSpreadsWithTheAskedSigma) {
    // Both the Gaussian taps and the three-box cascade (above 16 cells).
    for (float sigma : {3.0f, 24.0f}) {
        // The impulse sits 150 cells from the edges, over six sigma even at 24, so hardly any
        // light is lost and the sum can be held to 1.
        const std::size_t n = 301, c = 150;
        field::Plane p(n * n, 0.0f);
        p[c * n + c] = 1.0f;
        const field::Plane out = field::blur(p, n, n, false, sigma);
        EXPECT_NEAR(std::accumulate(out.begin(), out.end(), 0.0), 1.0, 1e-4) << sigma;
        EXPECT_NEAR(std::sqrt(variance_of_impulse(out, n, c, c)), sigma, 0.06 * sigma) << sigma;
        EXPECT_NEAR(out[c * n + c - 7], out[c * n + c + 7], 1e-7f);
        // The variance covers only x, so this ties the vertical spread to the horizontal one.
        EXPECT_NEAR(out[(c - 7) * n + c], out[c * n + c - 7], 1e-6f);
    }
}

TEST(HalationBlur, RowPassesByHand) {
    const field::Plane row = {1, 2, 3};
    const field::Plane edge = field::box_rows(row, 3, 1, true);
    const field::Plane zero = field::box_rows(row, 3, 1, false);
    // Repeating the edge gives (1 + 1 + 2) / 3. With dark edges the divisor stays 3, so the last
    // cell becomes (2 + 3 + 0) / 3.
    EXPECT_FLOAT_EQ(edge[0], 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(edge[1], 2.0f);
    EXPECT_FLOAT_EQ(edge[2], 8.0f / 3.0f);
    EXPECT_FLOAT_EQ(zero[0], 1.0f);
    EXPECT_FLOAT_EQ(zero[2], 5.0f / 3.0f);

    const field::Plane taps_out = field::blur_rows(row, 3, {0.25f, 0.5f, 0.25f}, false);
    // The missing neighbour counts as 0: 0.5 * 1 + 0.25 * 2 = 1.
    EXPECT_FLOAT_EQ(taps_out[0], 1.0f);
    EXPECT_FLOAT_EQ(taps_out[2], 2.0f);

    const field::Plane m = field::max_rows({-1.0f, 0.5f, -2.0f, -0.2f, -3.0f}, 5, 1);
    // The maximum never falls below 0: cell 3 sees -2, -0.2 and -3, all inside the row, and still
    // yields 0.
    const field::Plane want = {0.5f, 0.5f, 0.5f, 0.0f, 0.0f};
    EXPECT_EQ(m, want);

    const field::Plane t = field::transpose({1, 2, 3, 4, 5, 6}, 3, 2);
    EXPECT_EQ(t, (field::Plane{1, 4, 2, 5, 3, 6}));
}

TEST(HalationField, NoHighlightNoField) {
    // A light of 0.7 is too dim to count as a highlight, and build reports that with an empty
    // optional instead of a field of zeros.
    const Source s = Source::of_size(dark_with_light(32, 32, 10, 10, 4, 0.7f), 1024);
    EXPECT_FALSE(field::Field::build(s, HalationConstants{}, FilmFormat::Mm35).has_value());
}

TEST(HalationField, SmallLightGlowsAroundItselfAndIsALamp) {
    // The light covers cells 254 to 257 on both axes, so mirrored cells have indices that add up
    // to 511, such as 250 and 261.
    const Source s = Source::of_size(dark_with_light(512, 512, 254, 254, 4, 4.0f), 1024);
    const auto f = field::Field::build(s, HalationConstants{}, FilmFormat::Mm35);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->width, 512u);
    EXPECT_EQ(f->factor, 1u);
    auto at = [&](std::size_t x, std::size_t y) { return f->cells[y * f->width + x]; };
    // Symmetric about the light's centre (between cells 255 and 256).
    EXPECT_NEAR(at(250, 255)[0], at(261, 255)[0], 1e-5f);
    EXPECT_NEAR(at(255, 250)[0], at(255, 261)[0], 1e-5f);
    EXPECT_GT(at(250, 255)[0], 0.0f);
    EXPECT_FLOAT_EQ(at(250, 255)[0], at(250, 255)[1]);  // a clipped white lights red and green alike
    EXPECT_EQ(at(0, 0)[0], 0.0f);
    // A small clipped light on a dark ground is a lamp next to itself.
    EXPECT_GT(at(255, 255)[2], 0.8f);
    for (const auto& c : f->cells) {
        EXPECT_GE(c[0], 0.0f);
        EXPECT_GE(c[1], 0.0f);
    }
}

TEST(HalationField, LargeBrightAreaIsNoLamp) {
    const Source s = Source::of_size(dark_with_light(64, 64, 8, 8, 48, 4.0f), 1024);
    const auto f = field::Field::build(s, HalationConstants{}, FilmFormat::Mm35);
    ASSERT_TRUE(f.has_value());
    // The cell lies 24 cells inside the 48-wide square. The same brightness that makes a 4-cell
    // light a lamp must not do so here.
    EXPECT_LT(f->cells[32 * 64 + 32][2], 0.05f);
}

}  // namespace
