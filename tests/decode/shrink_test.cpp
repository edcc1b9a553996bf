// Downscaled loading: copy sizes, the fast band path against the box average
// of the full decode, and the slow path for what the fast one cannot take.
#include "decode/shrink.hpp"

#include <gtest/gtest.h>

#include "decode/fixtures.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
using decode::shrink::Copies;

// Uses EXPECT because ASSERT can only return from a void function. On failure it hands back an
// empty Copies, so a caller should assert the number of copies before indexing them.
Copies copies_of(const fs::path& path, const std::vector<std::uint32_t>& sides) {
    auto r = decode::shrink::load_downscaled(path, sides);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? std::move(*r) : Copies{};
}

// Samples go in row by row with the three channels side by side, wrapping at 256. For x = 10, y =
// 2, c = 1 the value is 30 + 10 + 70 = 110.
fixtures::Png ramp_png(std::uint32_t w, std::uint32_t h) {
    fixtures::Png p;
    p.width = w;
    p.height = h;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (std::uint32_t c = 0; c < 3; ++c) p.samples.push_back(static_cast<std::uint16_t>((x * 3 + y * 5 + c * 70) % 256));
    return p;
}

TEST(Shrink, SizesOfA24MegapixelPhoto) {
    // A decoded 6,000 × 4,000 stage made in memory (writing and decoding a
    // 24-megapixel file would only slow the test): twelve bands of 349 rows,
    // the last one 161.
    decode::Pixels p;
    p.width = 6000;
    p.height = 4000;
    p.channels = decode::Channels::gray;
    decode::SampleVec<std::uint8_t> grey(std::size_t(6000) * 4000);
    // The brightness depends on the column alone: 24 columns share a value, from 0 at the left to
    // 5,999 / 24 = 249 at the right. A row lost or repeated at a band's edge would disturb the
    // black first column checked below.
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i % 6000 / 24);
    p.samples = std::move(grey);
    auto r = decode::shrink::shrink(decode::Stage{decode::Stage::Encoded{std::move(p), std::nullopt}}, "big.jpg",
                                    {256, 1024});
    ASSERT_TRUE(r) << r.error();
    const Copies& c = *r;
    EXPECT_EQ(c.width, 6000u);
    EXPECT_EQ(c.height, 4000u);
    ASSERT_EQ(c.copies.size(), 2u);
    EXPECT_EQ(c.copies[0].width, 256u);
    // The short sides are rounded to nearest: 4,000 × 256 / 6,000 = 170.7 gives 171, and for 1,024
    // it is 682.7, so 683.
    EXPECT_EQ(c.copies[0].height, 171u);
    EXPECT_EQ(c.copies[1].width, 1024u);
    EXPECT_EQ(c.copies[1].height, 683u);
    // Columns 0..23 hold 0, so the first output column of the 1,024 copy
    // (columns 0..4) is black, in every row, the last band's included.
    for (std::uint32_t j = 0; j < 683; ++j) EXPECT_EQ(c.copies[1].data[std::size_t(j) * 1024 * 3], 0.0f) << j;
    // The last output pixel averages some six columns at the right edge, which all hold 249.
    EXPECT_NEAR(c.copies[1].data[(std::size_t(682) * 1024 + 1023) * 3], decode::srgb_curve(249 / 255.0f), 1e-3f);
}

TEST(Shrink, FastPathIsTheBoxAverageOfTheFullDecode) {
    const fs::path dir = testing_support::fresh_dir("shrink");
    fixtures::write_png(dir / "ramp.png", ramp_png(300, 200));
    auto full = decode::load(dir / "ramp.png");
    ASSERT_TRUE(full);
    auto stage = decode::read_while(dir / "ramp.png", decode::always());
    // Both layers are checked: the read may fail, or be stopped and leave the optional empty. The
    // stage is moved into shrink below and is spent afterwards.
    ASSERT_TRUE(stage && *stage);
    // A small band budget makes spans straddle band boundaries.
    auto r = decode::shrink::shrink(std::move(**stage), dir / "ramp.png", {64, 100}, 300 * 7);
    ASSERT_TRUE(r);
    for (std::size_t k = 0; k < 2; ++k) {
        const auto& copy = r->copies[k];
        // Only the spans and output size are taken from this object. The averages are summed here
        // in double, pixel by pixel, so they do not lean on the code under test.
        auto s = decode::shrink::Shrink::new_(k == 0 ? 64 : 100, 300, 200);
        ASSERT_TRUE(s);
        ASSERT_EQ(copy.width, s->width_out);
        ASSERT_EQ(copy.height, s->height_out);
        for (std::uint32_t j = 0; j < copy.height; ++j)
            for (std::uint32_t i = 0; i < copy.width; ++i) {
                double sum[3] = {0, 0, 0};
                const auto rs = s->rows[j], cs = s->cols[i];
                for (std::uint32_t y = rs.start; y < rs.end; ++y)
                    for (std::uint32_t x = cs.start; x < cs.end; ++x)
                        for (int c = 0; c < 3; ++c) sum[c] += full->data[(std::size_t(y) * 300 + x) * 3 + c];
                const double area = double(rs.end - rs.start) * (cs.end - cs.start);
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(copy.data[(std::size_t(j) * copy.width + i) * 3 + c], sum[c] / area, 1e-5)
                        << i << "," << j;
            }
    }
}

TEST(Shrink, SlowPathsGiveTheSameSizes) {
    const fs::path dir = testing_support::fresh_dir("shrink");
    fixtures::write_png(dir / "plain.png", ramp_png(120, 80));
    auto alpha = ramp_png(120, 80);
    alpha.channels = 4;
    // ramp_png filled in three samples a pixel, so they are cleared before four a pixel are added.
    // Otherwise the count would not match the channels.
    alpha.samples.clear();
    for (int i = 0; i < 120 * 80; ++i)
        for (int c = 0; c < 4; ++c) alpha.samples.push_back(c == 3 ? 200 : 90);
    fixtures::write_png(dir / "alpha.png", alpha);
    fixtures::Tiff f;
    f.width = 120;
    f.height = 80;
    f.bits = 32;
    f.sample_format = 3;
    f.bytes = fixtures::as_bytes(std::vector<float>(120 * 80 * 3, 0.25f));
    fixtures::write_tiff(dir / "float.tif", f);

    for (const char* name : {"plain.png", "alpha.png", "float.tif"}) {
        SCOPED_TRACE(name);
        // 30 divides the long side by four, giving 30 × 20. 200 is more than the photo's 120 and
        // must not enlarge it.
        Copies c = copies_of(dir / name, {30, 200});
        EXPECT_EQ(c.width, 120u);
        EXPECT_EQ(c.height, 80u);
        ASSERT_EQ(c.copies.size(), 2u);
        EXPECT_EQ(c.copies[0].width, 30u);
        EXPECT_EQ(c.copies[0].height, 20u);
        // A side not below the long side: the full image, for every copy's path.
        EXPECT_EQ(c.copies[1].width, 120u);
        EXPECT_EQ(c.copies[1].height, 80u);
        auto full = decode::load(dir / name);
        ASSERT_TRUE(full);
        // The full-size copy must equal the plain load exactly, so no averaging may touch it.
        EXPECT_EQ(c.copies[1].data, full->data);
    }
}

TEST(Shrink, OnePixelWideColumn) {
    const fs::path dir = testing_support::fresh_dir("shrink");
    fixtures::Png p;
    p.width = 1;
    p.height = 10'000;
    p.channels = 1;
    // Runs of 100 rows alternate between black and white, starting with black. The long side is
    // the height, so asking for 100 gives one output row a run. The width would shrink to 0.01 and
    // is held at 1.
    for (int y = 0; y < 10'000; ++y) p.samples.push_back(static_cast<std::uint16_t>(y / 100 % 2 ? 255 : 0));
    fixtures::write_png(dir / "column.png", p);
    Copies c = copies_of(dir / "column.png", {100});
    ASSERT_EQ(c.copies.size(), 1u);
    EXPECT_EQ(c.copies[0].width, 1u);
    ASSERT_EQ(c.copies[0].height, 100u);
    // Each output pixel averages exactly one run of 100 equal rows.
    for (std::uint32_t j = 0; j < 100; ++j) EXPECT_NEAR(c.copies[0].data[j * 3], j % 2 ? 1.0f : 0.0f, 1e-6f) << j;
}

TEST(Shrink, SpansCoverEverySourcePixelOnce) {
    auto s = decode::shrink::Shrink::new_(7, 100, 3);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->width_out, 7u);
    EXPECT_EQ(s->height_out, 1u);  // 0.21 rounds to 0, raised to 1
    std::uint32_t next = 0;
    // Spans are half-open. Each must start where the one before ended and hold at least one
    // column, so the seven together cover 0 to 100 without gap or overlap, although 100 / 7 is not
    // whole.
    for (const auto& span : s->cols) {
        EXPECT_EQ(span.start, next);
        EXPECT_GT(span.end, span.start);
        next = span.end;
    }
    EXPECT_EQ(next, 100u);
    // A side equal to the long side gives no shrinker: there is nothing to reduce, and the full
    // image serves instead.
    EXPECT_FALSE(decode::shrink::Shrink::new_(100, 100, 3));
}

}  // namespace
