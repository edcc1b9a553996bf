// A photo kept as decoded and made linear band by band gives the values of
// the whole decode, to the bit, however its rows are asked for.
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "decode/decode.hpp"
#include "decode/fixtures.hpp"
#include "support/sandbox.hpp"

namespace fs = std::filesystem;

namespace {

// The factor 37 is odd, so the bytes run through all 256 values before the pattern repeats, and i
// / 97 shifts it so that later rows differ. Index 1 gives 37, index 7 gives 259 % 256 = 3, and
// index 97 gives 3590 % 256 = 6.
std::vector<std::uint8_t> ramp(std::uint32_t w, std::uint32_t h, int channels) {
    std::vector<std::uint8_t> s(std::size_t(w) * h * channels);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = std::uint8_t((i * 37 + i / 97) % 256);
    return s;
}

// Asks for consecutive row ranges [at, at + n) and joins them into one image. The counts must not
// add up to more than the height, because the copy into out has no bounds check of its own.
std::vector<float> in_pieces(const decode::Banded& banded, const std::vector<std::uint32_t>& rows) {
    const std::size_t stride = std::size_t(banded.width()) * 3;
    // The -1 filling marks values that no band has written, so a skipped row shows up in the
    // comparison.
    std::vector<float> out(stride * banded.height(), -1.0f);
    std::size_t at = 0;
    for (std::uint32_t n : rows) {
        std::vector<float> band(stride * n);
        banded.rows(at, at + n, band);
        std::copy(band.begin(), band.end(), out.begin() + std::ptrdiff_t(at * stride));
        at += n;
    }
    // A split that stops short of the last row fails here, apart from any difference in the
    // values.
    EXPECT_EQ(at, banded.height());
    return out;
}

TEST(DecodeBanded, RowsInPiecesEqualTheWholeDecode) {
    const fs::path dir = testing_support::fresh_dir("decode-banded");
    // 8-bit JPEG without and with a matrix profile, a grey PNG with a grey
    // profile, a 16-bit TIFF turned by its orientation (rows come upright).
    fixtures::Jpeg plain;
    plain.width = 40;
    plain.height = 30;
    plain.samples = ramp(40, 30, 3);
    fixtures::write_jpeg(dir / "plain.jpg", plain);
    fixtures::Jpeg p3 = plain;
    p3.icc = fixtures::display_p3_icc();
    fixtures::write_jpeg(dir / "p3.jpg", p3);
    fixtures::Png grey;
    grey.width = 40;
    grey.height = 30;
    grey.channels = 1;
    for (std::uint8_t v : ramp(40, 30, 1)) grey.samples.push_back(v);
    grey.icc = fixtures::gray_icc(1.8);
    fixtures::write_png(dir / "grey.png", grey);
    fixtures::Tiff deep;
    // Orientation 6 swaps the sides: 30 × 40 as stored comes out 40 × 30, the upright size of the
    // other three photos.
    deep.width = 30;
    deep.height = 40;
    deep.bits = 16;
    std::vector<std::uint16_t> wide;
    // Adding v / 3 makes the low byte differ from the high one, so a cut to 8 bits would be
    // noticed: 100 gives 25733, which is 100 * 256 + 133. At 255 the sum wraps to 84, just another
    // sample value.
    for (std::uint8_t v : ramp(30, 40, 3)) wide.push_back(std::uint16_t(v * 257 + v / 3));
    deep.bytes = fixtures::as_bytes(wide);
    deep.orientation = 6;
    fixtures::write_tiff(dir / "deep.tif", deep);

    for (const char* name : {"plain.jpg", "p3.jpg", "grey.png", "deep.tif"}) {
        SCOPED_TRACE(name);
        auto whole = decode::load(dir / name);
        ASSERT_TRUE(whole) << whole.error();
        auto loaded = decode::load_banded(dir / name);
        ASSERT_TRUE(loaded) << loaded.error();
        // The pointer refers into loaded, and is null when the variant holds the linear image
        // instead.
        const auto* banded = std::get_if<decode::Banded>(&*loaded);
        ASSERT_NE(banded, nullptr);
        ASSERT_EQ(banded->width(), whole->width);
        ASSERT_EQ(banded->height(), whole->height);
        const std::uint32_t h = banded->height();
        // With h = 30 the splits are {30}, {1, 7, 22} and {15, 15}. The height must be at least 8,
        // or h - 8 would wrap.
        for (const std::vector<std::uint32_t>& split : {std::vector<std::uint32_t>{h}, {1, 7, h - 8}, {h / 2, h - h / 2}}) {
            EXPECT_TRUE(in_pieces(*banded, split) == whole->data) << split.size() << " pieces";
        }
    }
}

// What cannot be kept as samples (an alpha to composite) comes as the linear image.
TEST(DecodeBanded, AlphaComesAsTheLinearImage) {
    const fs::path dir = testing_support::fresh_dir("decode-banded-alpha");
    fixtures::Png rgba;
    rgba.width = 8;
    rgba.height = 6;
    rgba.channels = 4;
    for (std::uint8_t v : ramp(8, 6, 4)) rgba.samples.push_back(v);
    fixtures::write_png(dir / "a.png", rgba);
    auto loaded = decode::load_banded(dir / "a.png");
    ASSERT_TRUE(loaded) << loaded.error();
    const auto* image = std::get_if<image_buf::RgbImage>(&*loaded);
    ASSERT_NE(image, nullptr);
    auto whole = decode::load(dir / "a.png");
    ASSERT_TRUE(whole);
    EXPECT_TRUE(image->data == whole->data);
}

TEST(DecodeBanded, FailuresAreTheDecodersTexts) {
    const fs::path dir = testing_support::fresh_dir("decode-banded-bad");
    // Both ways of loading must refuse these 64 equal bytes, and with the same text.
    fixtures::write_bytes(dir / "bad.jpg", fixtures::Bytes(64, 0x42));
    auto banded = decode::load_banded(dir / "bad.jpg");
    auto whole = decode::load(dir / "bad.jpg");
    ASSERT_FALSE(banded);
    ASSERT_FALSE(whole);
    EXPECT_EQ(banded.error(), whole.error());
}

}  // namespace
