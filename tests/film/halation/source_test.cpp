/*
 * Checks how a photo is reduced to a grid of cells that hold averaged highlight values for
 * halation. The knee is tested alone first, then Source::of_size on images whose cells can be
 * worked out by hand, and last SourceBuilder, which takes the rows of one photo in pieces and must
 * end with the cells that of_size gives. The size argument leads to a whole-number factor, and a
 * cell covers up to factor by factor pixels, fewer at the right and bottom edges.
 */
#include "film/halation/source.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using film::halation::knee;
using film::halation::source::Source;

image_buf::RgbImage filled(std::uint32_t w, std::uint32_t h, float r, float g, float b) {
    image_buf::RgbImage img(w, h);
    for (std::size_t i = 0; i < img.pixel_count(); ++i) {
        img.data[3 * i] = r;
        img.data[3 * i + 1] = g;
        img.data[3 * i + 2] = b;
    }
    return img;
}

TEST(HalationKnee, ZeroBelowOneAboveSmoothBetween) {
    EXPECT_EQ(knee(0.5f), 0.0f);
    EXPECT_EQ(knee(0.8f), 0.0f);
    EXPECT_FLOAT_EQ(knee(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(knee(7.0f), 1.0f);
    EXPECT_NEAR(knee(0.9f), 0.25f, 1e-5f);  // t = 0.5, s = 0.5
    EXPECT_EQ(knee(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

// The factor is the longest side over n, rounded up, and the cell counts are the photo's sides
// over the factor, rounded up too. 3000 / 1024 gives 3, so 3000 x 2000 becomes 1000 x 667; at 1025
// a single pixel over the limit already makes the factor 2.
TEST(HalationSource, GridSizes) {
    struct Case {
        std::uint32_t w, h;
        std::size_t n, factor, cw, ch;
    };
    const Case cases[] = {
        {300, 200, 1024, 1, 300, 200},   // fits: one cell per pixel
        {3000, 2000, 1024, 3, 1000, 667},
        {1025, 10, 1024, 2, 513, 5},
        {1, 1, 1024, 1, 1, 1},
    };
    for (const auto& c : cases) {
        const Source s = Source::of_size(filled(c.w, c.h, 0.1f, 0.1f, 0.1f), c.n);
        EXPECT_EQ(s.factor, c.factor) << c.w << "x" << c.h;
        EXPECT_EQ(s.width, c.cw) << c.w << "x" << c.h;
        EXPECT_EQ(s.height, c.ch) << c.w << "x" << c.h;
        EXPECT_EQ(s.longest, std::max(c.w, c.h));
        EXPECT_EQ(s.cells.size(), c.cw * c.ch);
    }
}

TEST(HalationSource, CellValuesOfOneBrightRedPixel) {
    const Source s = Source::of_size(filled(1, 1, 2.0f, 0.5f, 0.5f), 1024);
    const auto& c = s.cells[0];
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 0.0f);
    EXPECT_FLOAT_EQ(c[2], 0.0f);
    EXPECT_FLOAT_EQ(c[3], 0.0f);
    EXPECT_FLOAT_EQ(c[4], 1.0f);
    EXPECT_NEAR(c[5], 0.6063f, 1e-5f);
    EXPECT_TRUE(s.lit);
}

TEST(HalationSource, LastCellRowAveragesOnlyTheRowsItCovers) {
    // 3000 x 2000 at factor 3: the last cell row covers photo rows 1998 and 1999.
    image_buf::RgbImage img = filled(3000, 2000, 0.0f, 0.0f, 0.0f);
    for (std::uint32_t x = 0; x < 3000; ++x) {
        img.row(1998)[3 * x] = 0.9f;  // red 0.9 -> knee 0.25
        img.row(1999)[3 * x] = 0.9f;
    }
    const Source s = Source::of_size(img, 1024);
    ASSERT_EQ(s.height, 667u);
    // The average divides by the two rows that exist; dividing by the factor 3 would give 0.167
    // instead of 0.25. Row 665 ends at photo row 1997 and must stay dark.
    EXPECT_NEAR(s.cells[666 * s.width][0], knee(0.9f), 1e-6f);
    EXPECT_EQ(s.cells[665 * s.width][0], 0.0f);
}

TEST(HalationSource, BlueAloneDoesNotLightIt) {
    // Blue at 5.0 is far past the knee and still does not count, while green at 0.9 reaches only
    // 0.25 and is enough.
    EXPECT_FALSE(Source::of_size(filled(8, 8, 0.5f, 0.7f, 5.0f), 1024).lit);
    EXPECT_TRUE(Source::of_size(filled(8, 8, 0.5f, 0.9f, 0.0f), 1024).lit);
}

TEST(HalationSource, IdsAreUniqueAndGrow) {
    const auto img = filled(4, 4, 1, 1, 1);
    const Source a = Source::of_size(img, 1024);
    // The same image and size still get a new id, so an id stands for one build and not for the
    // content.
    const Source b = Source::of_size(img, 1024);
    EXPECT_GT(a.id, 0u);
    EXPECT_GT(b.id, a.id);
}

TEST(HalationSource, NanPixelStaysLocal) {
    auto img = filled(4, 1, 2.0f, 2.0f, 2.0f);
    img.data[0] = std::numeric_limits<float>::quiet_NaN();
    const Source s = Source::of_size(img, 1024);
    for (const auto& cell : s.cells)
        for (float v : cell) EXPECT_TRUE(std::isfinite(v));
    // The white knee ignores the NaN operand: the other two channels clip.
    EXPECT_FLOAT_EQ(s.cells[0][3], 1.0f);
}

// Rows added a few at a time give the cells of one pass to the bit: splits on
// and off the cell rows (factor 3 here), one row at a time, and a last cell
// row that is short.
TEST(HalationSource, RowsAddedInPiecesGiveTheSameCells) {
    // Both sides leave 1 over when divided by 3, so the last cell column and the last cell row are
    // each one pixel deep.
    image_buf::RgbImage img(3001, 1300);
    for (std::uint32_t y = 0; y < img.height; ++y)
        for (std::uint32_t x = 0; x < img.width; ++x) {
            float* px = img.row(y) + 3 * x;
            px[0] = 0.7f + 0.6f * std::sin(0.013f * float(x) + 0.02f * float(y));
            px[1] = 0.9f * std::cos(0.007f * float(x * y % 977));
            px[2] = float((x * 31 + y * 17) % 101) / 60.0f;
        }
    const Source whole = Source::of_size(img, 1024);
    ASSERT_EQ(whole.factor, 3u);
    const std::vector<std::vector<std::uint32_t>> splits = {
        {300, 300, 300, 400}, {1, 2, 4, 1293}, {299, 1, 1000}, {650, 650}, std::vector<std::uint32_t>(1300, 1)};
    for (const auto& split : splits) {
        film::halation::source::SourceBuilder builder(img.width, img.height, 1024);
        std::uint32_t at = 0;
        for (std::uint32_t rows : split) {
            builder.add(image_buf::RgbView(img.row(at), img.width, rows));
            at += rows;
        }
        const Source pieces = std::move(builder).finish();
        ASSERT_EQ(pieces.width, whole.width);
        ASSERT_EQ(pieces.height, whole.height);
        EXPECT_EQ(pieces.lit, whole.lit);
        EXPECT_TRUE(pieces.cells == whole.cells) << split.size() << " pieces";
    }
}

}  // namespace
