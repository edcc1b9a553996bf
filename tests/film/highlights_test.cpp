#include "film/highlights.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "film/color_fast.hpp"

namespace {

using namespace film::highlights;

void expect_rgb(const Rgb& got, const Rgb& want, float tol) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], tol) << "channel " << c;
}

TEST(HighlightExpansion, WorkedExamples) {
    EXPECT_NEAR(p_max_channel(), 3.0359056f, 1e-6);
    expect_rgb(expand_px({0.5f, 0.5f, 0.5f}), {0.5f, 0.5f, 0.5f}, 0);
    expect_rgb(expand_px({1, 1, 1}), {4.188f, 4.188f, 4.188f}, 2e-3);
    expect_rgb(expand_px({2, 2, 2}), {9.914f, 9.914f, 9.914f}, 3e-3);
    expect_rgb(expand_px({1, 0, 0}), {1.416f, 0, 0}, 1e-3);
    expect_rgb(squeeze({1.2f, 0.3f, 0.1f}), {1.0667f, 0.3326f, 0.1695f}, 1e-4);
    expect_rgb(expand_px({1.2f, 0.3f, 0.1f}), {1.654f, 0.333f, 0.170f}, 1e-3);
    EXPECT_NEAR(half(1.0f, HL_P_MAX), 1.416f, 1e-3);
}

TEST(HighlightExpansion, NeverPassesTheCeilingAndLeavesOddValuesAlone) {
    EXPECT_LE(half(1e30f, HL_P_MAX), HL_GREY * std::exp2(HL_S_CEILING));
    EXPECT_LE(half(1e30f, p_max_channel()), HL_GREY * std::exp2(HL_S_CEILING) * 1.0001f);
    EXPECT_EQ(half(-3.0f, HL_P_MAX), -3.0f);
    EXPECT_EQ(half(0.0f, HL_P_MAX), 0.0f);
    EXPECT_TRUE(std::isnan(half(std::nanf(""), HL_P_MAX)));
    EXPECT_EQ(unhalf(0.3f, HL_P_MAX), 0.3f);
}

TEST(HighlightExpansion, CompressUndoesExpandInsideTheGamut) {
    const Rgb cases[] = {{0.9f, 0.9f, 0.9f}, {1, 1, 1}, {1, 0.2f, 0.05f}, {0.3f, 0.95f, 0.6f}, {0.05f, 0.1f, 1},
                         {0.6f, 0.6f, 0.1f}, {0.2f, 0.2f, 0.2f}};
    for (const Rgb& c : cases) {
        const Rgb back = compress_px(expand_px(c));
        expect_rgb(back, c, 2e-4f * (1 + c[0] + c[1] + c[2]));
    }
    // The halves invert each other across the straight part as well.
    for (float v : {0.6f, 1.0f, 3.0f, 50.0f}) EXPECT_NEAR(unhalf(half(v, HL_P_MAX), HL_P_MAX), v, 1e-4f * v);
}

TEST(PhotoRange, KeepsLuminanceAndHueWhileFittingTheGamut) {
    // A colour with a channel above 1 and luminance below 1 (after compress).
    const Rgb scene = expand_px({1.0f, 0.55f, 0.2f});
    const Rgb bright = {scene[0] * 1.8f, scene[1] * 1.8f, scene[2] * 1.8f};
    const Rgb x = compress_px(bright);
    const Rgb p = photo_px(bright);
    const float yx = color_math::luminance(x);
    ASSERT_GT(std::fmax(std::fmax(x[0], x[1]), x[2]), 1.0f);
    ASSERT_LT(yx, 1.0f);
    EXPECT_NEAR(color_math::luminance(p), yx, 1e-5);
    EXPECT_NEAR(std::fmax(std::fmax(p[0], p[1]), p[2]), 1.0f, 1e-5);
    // Same direction away from grey: the hue is kept.
    const float k0 = (p[0] - yx) / (x[0] - yx), k2 = (p[2] - yx) / (x[2] - yx);
    EXPECT_NEAR(k0, k2, 1e-4);

    expect_rgb(photo_px({-1, -1, -1}), {0, 0, 0}, 0);
    expect_rgb(photo_px({50, 50, 50}), {1, 1, 1}, 0);
    expect_rgb(photo_px({std::nanf(""), 0.5f, 0.5f}), {0, 0, 0}, 0);
    expect_rgb(photo_px({0.3f, 0.4f, 0.5f}), {0.3f, 0.4f, 0.5f}, 1e-6);
}

TEST(HighlightExpansion, ExpandRgbTouchesWholePixelsOnly) {
    std::vector<float> v = {1, 1, 1, 0.5f, 0.5f, 0.5f, 2, 2};
    expand_rgb(v);
    EXPECT_NEAR(v[0], 4.188f, 2e-3);
    EXPECT_EQ(v[3], 0.5f);
    EXPECT_EQ(v[6], 2.0f);  // trailing partial pixel
    EXPECT_EQ(v[7], 2.0f);
}

// The vector expansion against expand_px over grey ramps, saturated colours and
// pseudo-random light up to 64, with NaN, infinities and negatives among them, on
// every instruction set this processor runs: the same value, or a few last bits
// away where a logarithm rounds the other way and the curve's slope magnifies it.
// Pixels at or below the knee are left exactly as they are.
TEST(HighlightExpansion, VectorExpansionFollowsThePixelFunction) {
    using film::color_fast::Isa;
    std::vector<float> px;
    for (int i = 0; i <= 400; ++i) {
        const float g = 0.18f * std::exp2(-6.0f + float(i) / 40.0f);
        px.insert(px.end(), {g, g, g, g, 0.2f * g, 0.05f * g, 0.1f * g, g, 0.3f * g});
    }
    std::uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    for (int i = 0; i < 30000; ++i) {
        const float scale = i % 4 == 0 ? 64.0f : (i % 4 == 1 ? 4.0f : (i % 4 == 2 ? 1.0f : 0.6f));
        px.insert(px.end(), {next() * scale, next() * scale, next() * scale});
    }
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    px.insert(px.end(), {nan, 2, 0.3f, inf, 0.5f, 0.5f, -1, 3, 0.2f, 0.5f, 0.5f, 0.5f, -inf, -2, 0.1f, 1e30f, 1, 1});
    const std::size_t n = px.size() / 3;
    for (Isa isa : {Isa::Baseline, Isa::Avx2, Isa::Avx512}) {
        if (!film::color_fast::supports(isa)) continue;
        std::vector<float> got = px;
        film::color_fast::expand(got.data(), n, isa);
        for (std::size_t p = 0; p < n; ++p) {
            const Rgb want = expand_px({px[3 * p], px[3 * p + 1], px[3 * p + 2]});
            const bool below = !(px[3 * p] > 0.5f) && !(px[3 * p + 1] > 0.5f) && !(px[3 * p + 2] > 0.5f);
            for (int c = 0; c < 3; ++c) {
                const float g = got[3 * p + c], w = want[c];
                if (below || std::isnan(w) || std::isinf(w)) {
                    EXPECT_TRUE(g == w || (std::isnan(g) && std::isnan(w))) << "pixel " << p << ": " << g << " vs " << w;
                } else {
                    EXPECT_LE(std::fabs(g - w), std::fabs(w) * 4e-6f) << "pixel " << p << " channel " << c;
                }
            }
        }
    }
}

}  // namespace
