/*
 * Checks the colour conversions against worked numbers and against each other. The table lookups
 * for sRGB are held to the exact formulas, the block encoder to the one-value encoder, and
 * lightness to its own inverse. The last test turns tone curves given as a gamma, a table or
 * parameters into functions, and expects no function from incomplete ones.
 */
#include "color_math/color_math.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace color_math;

TEST(SrgbTables, HoldTheTransferFunctionAtTheirNodes) {
    const auto& d = decode_table();
    const auto& e = encode_table();
    EXPECT_EQ(d[0], 0.0f);
    EXPECT_EQ(d[4096], 1.0f);
    EXPECT_EQ(e[0], 0.0f);
    EXPECT_NEAR(e[4096], 1.0f, 1e-6);
    // Node i of the decode table stands for the encoded value i / 4096, so node 2048 is 0.5.
    EXPECT_FLOAT_EQ(d[2048], std::pow((0.5f + 0.055f) / 1.055f, 2.4f));
    // The encode table is indexed by the square root of linear light.
    EXPECT_FLOAT_EQ(e[2048], 1.055f * std::pow(0.25f, 0.41666666f) - 0.055f);
    // Strictly rising nodes mean that no two neighbours share a value, so different inputs are not
    // merged on a flat stretch.
    for (std::size_t i = 1; i < TABLE_SIZE; ++i) {
        ASSERT_GT(d[i], d[i - 1]);
        ASSERT_GT(e[i], e[i - 1]);
    }
}

TEST(SrgbEncoding, WorkedValues) {
    // By the formula: 1.055 × 0.18^(1/2.4) − 0.055 = 0.4614.
    EXPECT_NEAR(linear_to_srgb(0.18f), 0.4614f, 1e-4);
    EXPECT_EQ(linear_to_srgb(-1.0f), 0.0f);
    EXPECT_EQ(linear_to_srgb(5.0f), linear_to_srgb(1.0f));
    EXPECT_NEAR(linear_to_srgb(1.0f), 1.0f, 1e-6);
    // The clamped form turns NaN into 0, whereas the unclamped one below hands it on.
    EXPECT_EQ(linear_to_srgb(std::numeric_limits<float>::quiet_NaN()), 0.0f);

    // Negative values mirror the positive curve: 0.5 encodes to 0.735, so −0.5 gives −0.735. Close
    // to zero the straight part applies, and −0.001 × 12.92 = −0.01292.
    EXPECT_FLOAT_EQ(linear_to_srgb_unclamped(-1.0f), -1.0f);
    EXPECT_NEAR(linear_to_srgb_unclamped(5.0f), 2.0080f, 1e-4);
    EXPECT_NEAR(linear_to_srgb_unclamped(2.0f), 1.353f, 1e-3);
    EXPECT_NEAR(linear_to_srgb_unclamped(-0.5f), -0.735f, 1e-3);
    EXPECT_EQ(linear_to_srgb_unclamped(0.18f), linear_to_srgb(0.18f));
    EXPECT_TRUE(std::isnan(linear_to_srgb_unclamped(std::nanf(""))));
    EXPECT_NEAR(linear_to_srgb_unclamped(-0.001f), -0.01292f, 1e-6);
}

// The block form must give the one-value form's result for every lane, in range
// or not, whatever the length and the offset of the run (partial blocks too).
TEST(SrgbTables, BlockEncodingMatchesOneValueAtATime) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> values = {0.0f, -0.0f, 1.0f, 1e-9f, 0.0031308f, 0.5f, 0.999999f, 1.0000001f, -1e-4f,
                                 -2.0f, 7.5f, inf, -inf, std::nanf(""), 0.18f, 0.02f, 0.73f};
    // Squares of i / 4096 have their roots on the table's nodes; the last two, for 4097 and 4098,
    // lie just past 1.
    for (int i = 0; i < 4099; ++i) values.push_back(float(i) / 4096.0f * float(i) / 4096.0f);
    for (std::size_t offset : {0u, 1u, 3u}) {
        for (std::size_t n : {values.size() - offset, std::size_t(0), std::size_t(5), std::size_t(13)}) {
            std::vector<float> block = values;
            linear_to_srgb_unclamped_values(block.data() + offset, n);
            for (std::size_t i = 0; i < values.size(); ++i) {
                // Values outside the run must stay as they were, which would expose a partial
                // block written too far.
                const bool touched = i >= offset && i < offset + n;
                const float want = touched ? linear_to_srgb_unclamped(values[i]) : values[i];
                // NaN equals nothing, itself included, so it needs its own check. The others must
                // match exactly, without a tolerance.
                if (std::isnan(want)) {
                    EXPECT_TRUE(std::isnan(block[i])) << i;
                } else {
                    EXPECT_EQ(block[i], want) << "value " << values[i] << " at " << i << " offset " << offset;
                }
            }
        }
    }
}

TEST(SrgbEncoding, TablesRoundTripWithinInterpolation) {
    for (int i = 0; i <= 1000; ++i) {
        const float v = i / 1000.0f;
        ASSERT_NEAR(linear_to_srgb(srgb_to_linear(v)), v, 2e-4) << v;
        ASSERT_NEAR(srgb_to_linear(v), srgb_to_linear_exact(v), 1e-5) << v;
        ASSERT_NEAR(linear_to_srgb(v), linear_to_srgb_exact(v), 2e-4) << v;
    }
    EXPECT_EQ(srgb_to_linear(0.0f), 0.0f);
    EXPECT_NEAR(srgb_to_linear(1.0f), 1.0f, 1e-6);
    // Past 1 the last interval continues; below 0 the first one.
    EXPECT_GT(srgb_to_linear(1.1f), 1.0f);
    EXPECT_LT(srgb_to_linear(-0.1f), 0.0f);
}

TEST(Lightness, WorkedValuesAndInverse) {
    // Lightness is scaled to 0..1: 1.16 × 0.18^(1/3) − 0.16 = 0.4950.
    EXPECT_NEAR(y_to_lstar(0.18f), 0.4950f, 1e-4);
    EXPECT_EQ(y_to_lstar(-0.5f), 0.0f);
    EXPECT_NEAR(y_to_lstar(1.0f), 1.0f, 1e-6);
    EXPECT_NEAR(y_to_lstar(0.0f), 0.0f, 1e-6);
    // The samples lie on both sides of the cut near 0.0089, where L* changes from a straight line
    // to a cube root.
    for (float y : {0.001f, 0.005f, 0.01f, 0.18f, 0.5f, 0.9f}) EXPECT_NEAR(lstar_to_y(y_to_lstar(y)), y, 1e-4 * (1 + y));
    EXPECT_EQ(lstar_to_y(-0.5f), 0.0f);
    EXPECT_NEAR(luminance(1, 1, 1), 1.0f, 1e-6);
}

TEST(ToneCurve, OneEntryTableIsAPureGamma) {
    ToneCurve c;
    c.table = {563};  // 2.19921875 in u8.8
    auto f = c.to_linear();
    ASSERT_TRUE(f);
    EXPECT_NEAR((*f)(0.5f), std::pow(0.5f, 563 / 256.0f), 1e-6);
    ToneCurve linear;
    // Two entries, the lowest and the highest 16-bit value, span a straight line, so 0.25 comes
    // back unchanged.
    linear.table = {0, 65535};
    EXPECT_NEAR((*linear.to_linear())(0.25f), 0.25f, 1e-6);
    ToneCurve srgb;
    srgb.form = ToneCurve::Form::Parametric;
    srgb.type = 4;
    // The sRGB curve as parameters: exponent, scale, offset, slope of the straight part and the
    // point where it ends. For 0.5 this gives ((0.5 + 0.055) / 1.055)^2.4, about 0.214.
    srgb.params = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    EXPECT_NEAR((*srgb.to_linear())(0.5f), srgb_to_linear_exact(0.5f), 1e-5);
    EXPECT_FALSE(ToneCurve{}.to_linear());
    ToneCurve broken;
    broken.form = ToneCurve::Form::Parametric;
    broken.type = 3;
    // One parameter is too few for this type, so the curve is refused, as is the empty default
    // curve above.
    broken.params = {2.2};
    EXPECT_FALSE(broken.to_linear());
}

}  // namespace
