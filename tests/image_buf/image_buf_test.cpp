#include "image_buf/image_buf.hpp"

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <limits>

namespace {

using image_buf::RgbImage;

// Pixel (x, y) holds (x + 10 y, 100 + x, 200 + y).
RgbImage numbered(std::uint32_t w, std::uint32_t h) {
    RgbImage img(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            float* p = img.row(y) + x * 3;
            p[0] = float(x + 10 * y);
            p[1] = 100.0f + x;
            p[2] = 200.0f + y;
        }
    return img;
}

const float* px(const RgbImage& img, std::uint32_t x, std::uint32_t y) { return img.row(y) + x * 3; }

TEST(Region, EnlargingRepeatsEachPixel) {
    const RgbImage src = numbered(2, 2);
    const RgbImage out = src.region(4, 4, 0, 0, 2, 2);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(px(out, x, y)[0], px(src, x / 2, y / 2)[0]) << x << "," << y;
}

TEST(Region, ShrinkingAveragesBlocks) {
    const RgbImage src = numbered(4, 4);
    const RgbImage out = src.region(2, 2, 0, 0, 4, 4);
    EXPECT_FLOAT_EQ(px(out, 0, 0)[0], (0 + 1 + 10 + 11) / 4.0f);
    EXPECT_FLOAT_EQ(px(out, 1, 1)[0], (22 + 23 + 32 + 33) / 4.0f);
    EXPECT_FLOAT_EQ(px(out, 1, 0)[1], 102.5f);
    EXPECT_FLOAT_EQ(px(out, 0, 1)[2], 202.5f);
}

TEST(Region, ClampsARectanglePastTheEdge) {
    const RgbImage src = numbered(3, 3);
    const RgbImage out = src.region(2, 2, 2, 2, 4, 4);  // from (2, 2), mostly outside
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 2; ++x) EXPECT_EQ(px(out, x, y)[0], px(src, 2, 2)[0]);
    const RgbImage neg = src.region(1, 1, -5, -5, 1, 1);  // negative positions count as 0
    EXPECT_EQ(px(neg, 0, 0)[0], 0.0f);
}

TEST(Region, EmptySourceOrOutputNeverReadsOutside) {
    const RgbImage empty;
    const RgbImage black = empty.region(2, 3, 0, 0, 1, 1);
    EXPECT_EQ(black.width, 2u);
    EXPECT_EQ(black.height, 3u);
    EXPECT_EQ(black.data, std::vector<float>(18, 0.0f));
    const RgbImage none = numbered(3, 3).region(0, 4, 0, 0, 3, 3);
    EXPECT_TRUE(none.data.empty());
    EXPECT_TRUE(empty.downscaled(10).data.empty());
}

TEST(Downscaled, FitsTheLongSideOrCopies) {
    const RgbImage small = numbered(5, 3);
    EXPECT_EQ(small.downscaled(5), small);
    EXPECT_EQ(small.downscaled(100), small);
    // 3:2 into a long side that makes the short one 170.67: rounded to 171 (as 6000 × 4000
    // into 1024 gives 1024 × 683), at a size that keeps the test quick.
    const RgbImage big(1500, 1000);
    const RgbImage out = big.downscaled(256);
    EXPECT_EQ(out.width, 256u);
    EXPECT_EQ(out.height, 171u);
    EXPECT_EQ(out.data.size(), 256u * 171u * 3u);
    // The scale is n / L as a float and halves round away from zero: 3 × 1 into 1 is 1 × 1,
    // 4 × 2 into 3 is 3 × 2 (1.5 rounds up).
    EXPECT_EQ(numbered(3, 1).downscaled(1).height, 1u);
    const RgbImage half_up = numbered(4, 2).downscaled(3);
    EXPECT_EQ(half_up.width, 3u);
    EXPECT_EQ(half_up.height, 2u);
    const RgbImage thin = numbered(1000, 1).downscaled(10);
    EXPECT_EQ(thin.width, 10u);
    EXPECT_EQ(thin.height, 1u);  // never below one pixel
}

bool same_bits(const RgbImage& a, const RgbImage& b) {
    return a.width == b.width && a.height == b.height && a.data.size() == b.data.size() &&
           std::memcmp(a.data.data(), b.data.data(), a.data.size() * sizeof(float)) == 0;
}

// Runs of pixels in any order, from several threads, give downscaled's
// picture (its double sums to within rounding), and the same bits whatever
// the order; runs cut across rows, and past the output rows' borders. An
// image that fits is copied as it is.
TEST(RunReduction, RunsInAnyOrderAreDownscaled) {
    struct Case {
        std::uint32_t w, h, n, run;  // run: most pixels a run
    };
    const std::vector<Case> cases = {
        {600, 400, 64, 37},     // runs end inside output pixels and rows
        {600, 400, 64, 1},      // a pixel at a time
        {600, 400, 64, 1000},   // runs across rows
        {400, 600, 100, 211},   // portrait
        {3000, 7, 64, 700},     // a flat strip: one output row of many source rows
        {1920, 1280, 1024, 97}, // the preview of a small photo
        {50, 40, 64, 9},        // fits: a copy
    };
    for (const Case& c : cases) {
        RgbImage image(c.w, c.h);
        for (std::size_t i = 0; i < image.data.size(); ++i)
            image.data[i] = float((i * 2654435761u) % 1000) / 997.0f - 0.01f;
        const RgbImage expected = image.downscaled(c.n);
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        for (std::size_t p = 0, k = 0; p < image.pixel_count(); ++k) {
            const std::size_t n = std::min<std::size_t>(1 + (k * 7919) % c.run, image.pixel_count() - p);
            runs.emplace_back(p, p + n);
            p += n;
        }
        auto reduce = [&](unsigned shuffle) {
            std::vector<std::pair<std::size_t, std::size_t>> order = runs;
            std::mt19937 random(shuffle);
            std::shuffle(order.begin(), order.end(), random);
            image_buf::RunReduction reduction(c.w, c.h, c.n);
            tbb::parallel_for(std::size_t(0), order.size(), [&](std::size_t k) {
                reduction.add(order[k].first, order[k].second, image.data.data() + order[k].first * 3);
            });
            return std::move(reduction).finish();
        };
        const RgbImage got = reduce(1);
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " into " << c.n << ", runs of " << c.run);
        ASSERT_EQ(got.width, expected.width);
        ASSERT_EQ(got.height, expected.height);
        float worst = 0.0f;
        for (std::size_t i = 0; i < got.data.size(); ++i) worst = std::max(worst, std::abs(got.data[i] - expected.data[i]));
        EXPECT_LE(worst, 1e-6f);
        EXPECT_TRUE(same_bits(got, reduce(2))) << "another order, other bits";
        if (c.n >= std::max(c.w, c.h)) {
            EXPECT_TRUE(same_bits(got, expected));
        }
    }
}

}  // namespace
