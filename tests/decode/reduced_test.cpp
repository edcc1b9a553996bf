// Decoding at a reduced DCT scale: the chosen scale, the whole photo's
// upright size, and formats that come whole.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "decode/decode.hpp"
#include "decode/fixtures.hpp"
#include "decode/shrink.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;

// One flat colour makes pixels comparable across scales, since averaging equal values changes
// nothing. The product is widened before multiplying so that large sizes do not overflow 32 bits.
fixtures::Jpeg flat_jpeg(std::uint32_t w, std::uint32_t h, std::uint8_t value) {
    fixtures::Jpeg j;
    j.width = w;
    j.height = h;
    j.samples.assign(std::size_t(w) * h * 3, value);
    return j;
}

TEST(LoadReduced, TheSmallestScaleThatKeepsTheLongSide) {
    const fs::path dir = testing_support::fresh_dir("reduced-scale");
    fixtures::write_jpeg(dir / "a.jpg", flat_jpeg(200, 100, 128));
    struct Case {
        // JPEG is decoded here at 1, 1/2, 1/4 or 1/8. For 101 the half scale gives 100, one too
        // few, so the full size is kept, while 100 accepts it. 26 needs the quarter, 50 × 25, as
        // the eighth gives 25. The eighth of 100 rows is 12.5, rounded up to 13. Asking for 1
        // still gives 25 × 13, the smallest scale, and 0 means the full size.
        std::uint32_t at_least, width, height;
    } cases[] = {{0, 200, 100}, {200, 200, 100}, {101, 200, 100}, {100, 100, 50}, {50, 50, 25}, {26, 50, 25}, {25, 25, 13}, {1, 25, 13}};
    auto full = decode::load(dir / "a.jpg");
    ASSERT_TRUE(full);
    for (const Case& c : cases) {
        auto r = decode::load_reduced(dir / "a.jpg", c.at_least);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->image.width, c.width) << c.at_least;
        EXPECT_EQ(r->image.height, c.height) << c.at_least;
        // image holds the reduced pixels, while width and height beside it stay those of the whole
        // photo.
        EXPECT_EQ(r->width, 200u);
        EXPECT_EQ(r->height, 100u);
        EXPECT_NEAR(r->image.data[0], full->data[0], 1e-3) << "the same light, fewer pixels";
    }
}

TEST(LoadReduced, TheFullSizeIsUpright) {
    const fs::path dir = testing_support::fresh_dir("reduced-turned");
    fixtures::Jpeg turned = flat_jpeg(200, 100, 90);
    // Orientation 6 is a quarter turn, which swaps the sides. The stored 200 × 100 is read at a
    // quarter, 50 × 25, and handed over as 25 × 50. The requested 50 is thus met by the long side,
    // whichever way it ends up pointing.
    turned.orientation = 6;
    fixtures::write_jpeg(dir / "turned.jpg", turned);
    auto r = decode::load_reduced(dir / "turned.jpg", 50);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->image.width, 25u);
    EXPECT_EQ(r->image.height, 50u);
    EXPECT_EQ(r->width, 100u);
    EXPECT_EQ(r->height, 200u);
}

TEST(LoadReduced, OtherFormatsAndDamagedFiles) {
    const fs::path dir = testing_support::fresh_dir("reduced-other");
    fixtures::Png png;
    png.width = 64;
    png.height = 32;
    png.samples.assign(64 * 32 * 3, 1000);
    png.depth = 16;
    fixtures::write_png(dir / "a.png", png);
    auto r = decode::load_reduced(dir / "a.png", 8);
    ASSERT_TRUE(r) << r.error();
    // A PNG has no DCT scales to choose from, so the size asked for is met exactly: 64 / 8 = 8
    // columns and 32 / 8 = 4 rows.
    EXPECT_EQ(r->image.width, 8u);
    EXPECT_EQ(r->image.height, 4u);
    EXPECT_EQ(r->width, 64u);
    EXPECT_EQ(r->height, 32u);

    // A JPEG start marker and one short APP0 segment, then the end: no frame and no pixels. The
    // bytes look like a JPEG, so the failure must be the damage text.
    fixtures::write_bytes(dir / "bad.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 1, 2});
    auto bad = decode::load_reduced(dir / "bad.jpg", 8);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), fixtures::text("decode.damaged"));
}

// A PNG or TIFF reduced a band of rows at a time gives the box average of
// the whole photo's decode over the same spans, to the bit: every layout the
// band readers take (8- and 16-bit, grey, alpha, a profile, palettes, sub-byte
// and float samples, strips of any height, compressed, JPEG's YCbCr, tiles,
// separate planes in strips, one strip a plane, or tiles); an interlaced
// PNG's passes add up to it within float rounding (in another order). Photos
// of 2,048 × 1,100 take two bands, the last short.
TEST(LoadReduced, PngAndTiffReducedByRowsAverageTheWholeDecode) {
    const fs::path dir = testing_support::fresh_dir("reduced-rows");
    const std::uint32_t w = 2048, h = 1100;
    // The value depends on column, row and channel, so a row, column or plane put in the wrong
    // place changes the averages. For x = 10, y = 2, c = 1 it is 70 + 6 + 50 + 20 = 146.
    auto value = [](std::uint32_t x, std::uint32_t y, int c) {
        return std::uint32_t((x * 7 + y * 3 + c * 50 + (x * y) % 97) % 256);
    };
    auto png = [&](int channels, int depth) {
        fixtures::Png p;
        p.width = w;
        p.height = h;
        p.channels = channels;
        p.depth = depth;
        p.samples.resize(std::size_t(w) * h * channels);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                for (int c = 0; c < channels; ++c) {
                    const std::uint32_t v = value(x, y, c);
                    // v * 257 repeats the 8-bit value in both bytes. Adding x % 13 makes the low
                    // byte differ from the high one, so a reader that dropped or swapped a byte
                    // would show up.
                    p.samples[(std::size_t(y) * w + x) * channels + c] =
                        std::uint16_t(depth == 16 ? v * 257 + x % 13 : v);
                }
        return p;
    };
    auto tiff = [&](int spp, int bits) {
        fixtures::Tiff t;
        t.width = w;
        t.height = h;
        t.spp = spp;
        t.bits = bits;
        // 2 is RGB and 1 is grey with 0 as black. Cases that need another meaning change it after
        // the photo is built.
        t.photometric = spp >= 3 ? 2 : 1;
        const std::size_t n = std::size_t(w) * h * spp;
        if (bits == 8) {
            t.bytes.resize(n);
            // i runs over samples: i / spp is the pixel, its remainder by w the column, its
            // quotient the row, and i % spp the channel. With spp = 3, i = 6,147 is pixel 2,049,
            // so column 1, row 1, channel 0.
            for (std::size_t i = 0; i < n; ++i) t.bytes[i] = std::uint8_t(value(std::uint32_t(i / spp % w), std::uint32_t(i / spp / w), int(i % spp)));
        } else if (bits == 16) {
            std::vector<std::uint16_t> v(n);
            // The factor 251 spreads the values over 16 bits without overflow, as 255 × 251 =
            // 64,005.
            for (std::size_t i = 0; i < n; ++i) v[i] = std::uint16_t(value(std::uint32_t(i / spp % w), std::uint32_t(i / spp / w), int(i % spp)) * 251);
            t.bytes = fixtures::as_bytes(v);
        } else if (bits == 32) {
            std::vector<float> v(n);
            // Dividing by 200 takes the brightest samples to 1.275, so values above 1 are compared
            // too. Sample format 3 marks them as IEEE floats.
            for (std::size_t i = 0; i < n; ++i) v[i] = float(value(std::uint32_t(i / spp % w), std::uint32_t(i / spp / w), int(i % spp))) / 200.0f;
            t.sample_format = 3;
            t.bytes = fixtures::as_bytes(v);
        } else {  // 4-bit grey, two pixels a byte
            // The width is even, so a row fills exactly 1,024 bytes and needs no padding at its
            // end.
            t.bytes.resize(std::size_t(w / 2) * h);
            for (std::size_t i = 0; i < t.bytes.size(); ++i) t.bytes[i] = std::uint8_t(i * 37 % 256);
        }
        return t;
    };
    struct Case {
        const char* name;
        // Each case writes its own file when its turn comes in the loop, so the large sample
        // buffers are not all held at once.
        std::function<void(const fs::path&)> write;
    };
    std::vector<Case> cases = {
        {"rgb.png", [&](const fs::path& f) { fixtures::write_png(f, png(3, 8)); }},
        {"rgb16.png", [&](const fs::path& f) { fixtures::write_png(f, png(3, 16)); }},
        {"grey.png", [&](const fs::path& f) { fixtures::write_png(f, png(1, 8)); }},
        {"rgba.png", [&](const fs::path& f) { fixtures::write_png(f, png(4, 8)); }},
        {"p3.png", [&](const fs::path& f) {
             auto p = png(3, 8);
             p.icc = fixtures::display_p3_icc();
             fixtures::write_png(f, p);
         }},
        {"strips.tif", [&](const fs::path& f) { fixtures::write_tiff(f, tiff(3, 8)); }},
        {"rgba16-deflate.tif", [&](const fs::path& f) {
             auto t = tiff(4, 16);
             // 8 is Deflate. The fourth sample is declared as unassociated alpha by extra = 2.
             t.compression = 8;
             t.extra = 2;
             fixtures::write_tiff(f, t);
         }},
        {"float.tif", [&](const fs::path& f) { fixtures::write_tiff(f, tiff(3, 32)); }},
        {"grey4-lzw.tif", [&](const fs::path& f) {
             auto t = tiff(1, 4);
             // 5 is LZW.
             t.compression = 5;
             fixtures::write_tiff(f, t);
         }},
        {"min-is-white.tif", [&](const fs::path& f) {
             auto t = tiff(1, 8);
             // Photometric 0 turns the scale round: 0 is white and the largest value black.
             t.photometric = 0;
             fixtures::write_tiff(f, t);
         }},
        {"tiles.tif", [&](const fs::path& f) {
             auto t = tiff(3, 16);
             t.tiled = true;
             fixtures::write_tiff(f, t);
         }},
        {"planes.tif", [&](const fs::path& f) {
             auto t = tiff(3, 8);
             t.planar = true;
             fixtures::write_tiff(f, t);
         }},
        {"planes16-deflate-strips.tif", [&](const fs::path& f) {
             auto t = tiff(3, 16);
             t.planar = true;
             t.compression = 8;
             // 1,100 rows are 157 strips of 7 and one strip of a single row, so the end of the
             // photo falls in a strip that is not full.
             t.rows_per_strip = 7;
             fixtures::write_tiff(f, t);
         }},
        {"planes-tiles.tif", [&](const fs::path& f) {
             auto t = tiff(4, 8);
             t.planar = true;
             t.tiled = true;
             t.extra = 2;
             fixtures::write_tiff(f, t);
         }},
        {"planes-one-strip.tif", [&](const fs::path& f) {
             auto t = tiff(3, 8);
             t.planar = true;
             // One strip holds a whole plane, so rows of the second and third channel lie far
             // behind those of the first in the file.
             t.rows_per_strip = h;
             fixtures::write_tiff(f, t);
         }},
        {"ycbcr-jpeg.tif", [&](const fs::path& f) {
             auto t = tiff(3, 8);
             // 6 is YCbCr and 7 is JPEG. The coding is lossy, but the full and the reduced decode
             // read the same file, so they can still be required to match to the bit.
             t.photometric = 6;
             t.compression = 7;
             fixtures::write_tiff(f, t);
         }},
        {"interlaced.png", [&](const fs::path& f) {
             auto p = png(3, 8);
             p.interlaced = true;
             fixtures::write_png(f, p);
         }},
        {"interlaced-grey16.png", [&](const fs::path& f) {
             auto p = png(1, 16);
             p.interlaced = true;
             fixtures::write_png(f, p);
         }},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / c.name;
        c.write(file);
        auto full = decode::load(file);
        ASSERT_TRUE(full) << c.name << ": " << full.error();
        auto reduced = decode::load_reduced(file, 300);
        ASSERT_TRUE(reduced) << c.name << ": " << reduced.error();
        EXPECT_EQ(reduced->width, w) << c.name;
        EXPECT_EQ(reduced->height, h) << c.name;
        auto box = decode::shrink::Shrink::new_(300, w, h);
        ASSERT_TRUE(box);
        // The expected copy is made by giving the whole decode to the box average in one piece,
        // rows 0 to h. The height it gives is 1,100 × 300 / 2,048 = 161.1, so 161.
        box->add(full->data, w, 0, h);
        const image_buf::RgbImage expected = box->finish();
        ASSERT_EQ(reduced->image.width, 300u) << c.name;
        ASSERT_EQ(reduced->image.height, expected.height) << c.name;
        // The looser comparison is picked by the file name, so a new interlaced case must have a
        // name that starts this way.
        if (std::string_view(c.name).starts_with("interlaced")) {
            double worst = 0;
            for (std::size_t i = 0; i < expected.data.size(); ++i)
                worst = std::max(worst, double(std::abs(reduced->image.data[i] - expected.data[i])));
            EXPECT_LT(worst, 1e-5) << c.name;
        } else {
            EXPECT_TRUE(reduced->image.data == expected.data) << c.name;
        }
    }

    // Upright: the copy of a turned photo, and its full size, turn with it.
    fixtures::Png turned = png(3, 8);
    turned.orientation = 6;
    fixtures::write_png(dir / "turned.png", turned);
    auto r = decode::load_reduced(dir / "turned.png", 300);
    ASSERT_TRUE(r) << r.error();
    // The full size is swapped by the quarter turn, and the 300 × 161 copy comes out as 161 × 300.
    EXPECT_EQ(r->width, h);
    EXPECT_EQ(r->height, w);
    EXPECT_EQ(r->image.height, 300u);
    EXPECT_EQ(r->image.width, 161u);
}

}  // namespace
