// Decoding photos into linear light: formats, profiles, alpha, float samples,
// limits, stopping, damage and the crash guard.
#include "decode/decode.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "decode/codec.hpp"
#include "decode/fixtures.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;

// Throws instead of recording an expectation, so a photo that fails to load ends the test with its
// path and error text, and callers can index the pixels without checking the result first.
image_buf::RgbImage load_ok(const fs::path& path) {
    auto r = decode::load(path);
    if (!r) throw std::runtime_error(path.string() + ": " + r.error());
    return std::move(*r);
}

// A photo that loads gives "(decoded)", which matches no expected error text, so an unexpected
// success shows up as an ordinary mismatch.
std::string load_error(const fs::path& path) {
    auto r = decode::load(path);
    return r ? std::string("(decoded)") : r.error();
}

// The three channels get the same value. Tests that need colour take a 1 × 1 image from here and
// replace its samples.
fixtures::Png grey_png(std::uint32_t w, std::uint32_t h, std::uint16_t v) {
    fixtures::Png p;
    p.width = w;
    p.height = h;
    p.channels = 3;
    p.samples.assign(std::size_t(w) * h * 3, v);
    return p;
}

// A PNG of the signature, an IHDR chunk and the start of an empty IDAT: the
// size without pixels.
Bytes png_header_only(std::uint32_t w, std::uint32_t h) {
    // After the eight signature bytes comes the chunk's length, 13: four bytes each for width and
    // height, and the five single-byte fields below.
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG numbers are big-endian, so the high byte goes first: 22,628 becomes 00 00 58 64.
    for (std::uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
    // Bit depth 8 and colour type 2 (RGB), then compression, filter and interlace methods 0.
    for (std::uint8_t v : {8, 2, 0, 0, 0}) b.push_back(v);
    // CRC over type and data.
    std::uint32_t crc = 0xFFFFFFFFu;
    // Starting at 12 skips the signature and the length field, which a PNG checksum leaves out.
    // The 17 bytes from the type to the last field are covered, and the checksum must be right for
    // the size to be accepted.
    for (std::size_t i = 12; i < b.size(); ++i) {
        crc ^= b[i];
        // The subtraction gives a mask of all ones when the low bit is set and zero otherwise, so
        // the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(crc >> s));
    // libpng's header pass reads chunks until it meets an IDAT, so one has to be there. Its length
    // is zero: there is nothing to decode after the size.
    const std::uint8_t idat[] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    b.insert(b.end(), std::begin(idat), std::end(idat));
    return b;
}

// A real 8 × 8 JPEG whose frame header is rewritten to claim w × h.
Bytes jpeg_claiming(const fs::path& dir, std::uint16_t w, std::uint16_t h) {
    // The helper also leaves small.jpg in dir, so a test calling it should not use that name for
    // something else.
    fixtures::Jpeg j;
    j.width = 8;
    j.height = 8;
    j.samples.assign(8 * 8 * 3, 90);
    fixtures::write_jpeg(dir / "small.jpg", j);
    Bytes b = fixtures::read_bytes(dir / "small.jpg");
    // Looks for the baseline frame marker FF C0, starting after the two-byte start-of-image
    // marker. The bound keeps the size bytes inside the file. Without such a marker the bytes come
    // back unchanged, still claiming 8 × 8.
    for (std::size_t i = 2; i + 9 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            // Marker, length and precision take five bytes, then come height and width in that
            // order, high byte first. A width of 65,001 is stored as FD E9.
            b[i + 5] = static_cast<std::uint8_t>(h >> 8);
            b[i + 6] = static_cast<std::uint8_t>(h);
            b[i + 7] = static_cast<std::uint8_t>(w >> 8);
            b[i + 8] = static_cast<std::uint8_t>(w);
            break;
        }
    return b;
}

// A little-endian TIFF directory claiming w × h RGB 8-bit with one strip past the end.
Bytes tiff_header_only(std::uint32_t w, std::uint32_t h) {
    // Byte order mark, the number 42, and the offset 8 of the directory, which starts right after
    // this header.
    Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    struct E {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    // The tags stand in ascending order, as TIFF wants them. They describe one uncompressed 8-bit
    // sample a pixel (277 and 259 are 1) in a single strip at offset 200. The finished file has 8
    // + 2 + 9 * 12 + 4 = 122 bytes, so the strip begins beyond its end.
    const E entries[] = {{256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1},
                         {273, 4, 1, 200}, {277, 3, 1, 1}, {278, 4, 1, h}, {279, 4, 1, w}};
    auto put16 = [&](std::uint16_t v) { b.push_back(v & 0xFF); b.push_back(v >> 8); };
    auto put32 = [&](std::uint32_t v) { for (int s = 0; s < 32; s += 8) b.push_back((v >> s) & 0xFF); };
    put16(static_cast<std::uint16_t>(std::size(entries)));
    for (const E& e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(e.count);
        // Type 3 is a SHORT: it fills the first two bytes of the four-byte value field and zeros
        // pad the rest. The others here are LONGs and fill the field. Either way an entry stays 12
        // bytes long.
        if (e.type == 3) {
            put16(static_cast<std::uint16_t>(e.value));
            put16(0);
        } else {
            put32(e.value);
        }
    }
    // A next-directory offset of zero ends the chain.
    put32(0);
    return b;
}

class DecodeTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so fresh_dir runs again before each
    // one.
    fs::path dir = testing_support::fresh_dir("decode");
};

// Every format, without a profile and with garbage profile bytes, goes
// through the sRGB curve: 8-bit 128 is about 0.2158.
TEST_F(DecodeTest, UnprofiledMidGreyIsSrgbDecodedInEveryFormat) {
    const Bytes garbage(300, 0xAB);
    struct Case {
        const char* name;
        std::optional<Bytes> icc;
    };
    // The profile reaches just the JPEG and the TIFF. The PNG is written without one in both
    // rounds.
    for (const Case& c : {Case{"none", std::nullopt}, Case{"garbage", garbage}}) {
        SCOPED_TRACE(c.name);
        // libpng refuses to write garbage profiles; its reader would drop them anyway.
        fixtures::write_png(dir / "g.png", grey_png(4, 3, 128));
        fixtures::Jpeg jpg;
        jpg.width = 16;
        jpg.height = 8;
        jpg.samples.assign(16 * 8 * 3, 128);
        jpg.icc = c.icc;
        fixtures::write_jpeg(dir / "g.jpg", jpg);
        fixtures::Tiff tif;
        tif.width = 4;
        tif.height = 3;
        tif.bytes.assign(4 * 3 * 3, 128);
        tif.icc = c.icc;
        fixtures::write_tiff(dir / "g.tif", tif);
        for (const char* name : {"g.png", "g.jpg", "g.tif"}) {
            SCOPED_TRACE(name);
            auto img = load_ok(dir / name);
            // With no pixels the loop below would check nothing and pass.
            ASSERT_GT(img.data.size(), 0u);
            // 128 / 255 is 0.50196, and ((0.50196 + 0.055) / 1.055) ^ 2.4 is about 0.2158. The
            // flat colour keeps JPEG loss within the tolerance.
            for (float v : img.data) EXPECT_NEAR(v, 0.2158f, 0.0005f);
        }
    }
}

TEST_F(DecodeTest, SrgbProfileMatchesNoProfile) {
    // The profile comes from the system's installed colour files. The assertion stops the test
    // when nothing could be read, rather than letting it go on with an empty profile.
    const Bytes srgb = fixtures::read_bytes("/usr/share/color/icc/sRGB.icc");
    ASSERT_FALSE(srgb.empty());
    fixtures::Png p;
    p.width = 64;
    p.height = 1;
    // The channels sit 37 apart and wrap at 256: the last pixel is 252, 33, 70. Because they
    // differ within a pixel, swapped or wrongly mixed channels would be seen.
    for (int i = 0; i < 64; ++i)
        for (int c = 0; c < 3; ++c) p.samples.push_back(static_cast<std::uint16_t>((i * 4 + c * 37) % 256));
    fixtures::write_png(dir / "plain.png", p);
    p.icc = srgb;
    fixtures::write_png(dir / "srgb.png", p);
    auto a = load_ok(dir / "plain.png"), b = load_ok(dir / "srgb.png");
    ASSERT_EQ(a.data.size(), b.data.size());
    // The tolerance allows for the profile's curve and matrix being stored as rounded numbers,
    // where the profile-free path uses the formula.
    for (std::size_t i = 0; i < a.data.size(); ++i) EXPECT_NEAR(a.data[i], b.data[i], 2e-3f) << i;
}

TEST_F(DecodeTest, DisplayP3RedLeavesTheRec709GamutUnclamped) {
    auto p = grey_png(1, 1, 0);
    p.samples = {255, 0, 0};
    p.icc = fixtures::display_p3_icc();
    fixtures::write_png(dir / "p3.png", p);
    auto img = load_ok(dir / "p3.png");
    // Full Display P3 red is more saturated than Rec. 709 can show, so red passes 1 and the other
    // two fall below 0. Clamping to 0..1 would give 1, 0, 0 and fail each of these checks.
    EXPECT_GT(img.data[0], 1.0f);
    EXPECT_LT(img.data[1], 0.0f);
    EXPECT_LT(img.data[2], 0.0f);
    EXPECT_NEAR(img.data[0], 1.2249f, 0.01f);
}

// A real Adobe RGB (1998) compatible profile from icc-profiles-free: its green
// lies outside Rec. 709, so red turns negative.
TEST_F(DecodeTest, AdobeRgbGreenFromAnInstalledProfile) {
    const Bytes adobe = fixtures::read_bytes("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
    ASSERT_FALSE(adobe.empty());
    auto p = grey_png(1, 1, 0);
    p.samples = {0, 255, 0};
    p.icc = adobe;
    fixtures::write_png(dir / "adobe.png", p);
    auto img = load_ok(dir / "adobe.png");
    // Reading the pixel as sRGB would also give a green of 1 but a red of 0, so it is the negative
    // red that proves the profile was applied.
    EXPECT_LT(img.data[0], -0.2f);
    EXPECT_NEAR(img.data[1], 1.0f, 0.01f);
}

TEST_F(DecodeTest, SixteenBitGreyAlphaIsCompositedOverWhite) {
    struct Case {
        const char* name;
        std::uint16_t grey, alpha;
        float expect;
    };
    // 20000 / 65535 is 0.305, which the curve's power branch turns into about 0.0758.
    const float grey = std::pow((20000.0f / 65535.0f + 0.055f) / 1.055f, 2.4f);
    // The mix with white happens in linear light: at half alpha 0.5 + 0.5 * 0.0758 = 0.538. Mixing
    // the encoded values first and linearising afterwards would give about 0.383. Alpha 32768 is a
    // hair above one half, which the tolerance absorbs.
    for (const Case& c : {Case{"opaque", 20000, 65535, grey}, Case{"clear", 20000, 0, 1.0f},
                          Case{"half", 20000, 32768, (1.0f - 0.5f) + 0.5f * grey}}) {
        SCOPED_TRACE(c.name);
        fixtures::Png p;
        p.width = 3;
        p.height = 2;
        p.channels = 2;
        p.depth = 16;
        for (int i = 0; i < 6; ++i) {
            p.samples.push_back(c.grey);
            p.samples.push_back(c.alpha);
        }
        fixtures::write_png(dir / "ga.png", p);
        auto img = load_ok(dir / "ga.png");
        for (float v : img.data) EXPECT_NEAR(v, c.expect, 2e-4f);
    }
}

TEST_F(DecodeTest, PremultipliedTiffAlphaIsDividedOut) {
    fixtures::Tiff t;
    t.width = 2;
    t.height = 1;
    t.spp = 4;
    t.bytes = {64, 64, 64, 128, 64, 64, 64, 128};
    // Extra-sample type 1 is premultiplied alpha, type 2 is plain alpha. The bytes are the same
    // for both, so just the tag decides whether the colour is divided.
    for (int extra : {1, 2}) {
        SCOPED_TRACE(extra);
        t.extra = extra;
        fixtures::write_tiff(dir / "a.tif", t);
        auto img = load_ok(dir / "a.tif");
        const float a = 128.0f / 255.0f;
        const float stored = 64.0f / 255.0f;
        // The division is done on the encoded value, before the curve. Type 1 gives 0.251 / 0.502
        // = 0.5, then 0.214 in linear light and 0.605 over white; type 2 keeps 0.251, giving 0.051
        // and 0.524.
        const float colour = extra == 1 ? stored / a : stored;
        const float lin = std::pow((colour + 0.055f) / 1.055f, 2.4f);
        EXPECT_NEAR(img.data[0], (1 - a) + a * lin, 1e-3f);
    }
}

TEST_F(DecodeTest, FloatTiffNonFiniteSamplesBecomeFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    // Two RGB pixels: the first holds the three non-finite values, the second ordinary ones inside
    // and outside 0..1.
    std::vector<float> v = {std::nanf(""), inf, -inf, 0.5f, 2.0f, -0.5f};
    fixtures::Tiff t;
    t.width = 2;
    t.height = 1;
    t.bits = 32;
    t.sample_format = 3;
    t.bytes = fixtures::as_bytes(v);
    fixtures::write_tiff(dir / "f.tif", t);
    auto img = load_ok(dir / "f.tif");
    for (float x : img.data) EXPECT_TRUE(std::isfinite(x)) << x;
    // NaN becomes 0, plus infinity is held at 65504 and minus infinity at -1, each before the
    // curve. The curve's straight part then turns -1 into about -0.0774.
    EXPECT_EQ(img.data[0], 0.0f);
    // The expected value is about 3.2e11, where neighbouring floats lie 32,768 apart. The
    // tolerance of 1 therefore accepts just the identical float.
    EXPECT_NEAR(img.data[1], std::pow((65504.0f + 0.055f) / 1.055f, 2.4f), 1.0f);
    EXPECT_NEAR(img.data[2], -1.0f / 12.92f, 1e-6f);
    // 2.0 is not cut to 1 but goes through the power branch, giving about 4.95.
    EXPECT_NEAR(img.data[4], std::pow((2.0f + 0.055f) / 1.055f, 2.4f), 1e-4f);  // above 1: the formula
}

TEST_F(DecodeTest, SixteenBitTiffLayoutsAgree) {
    // The same 20 × 18 RGB ramp stored as strips, tiles and separate planes.
    const std::uint32_t w = 20, h = 18;
    std::vector<std::uint16_t> v;
    // The values pass 65535 at index 676, which wraps to 36, so both bytes of the samples vary.
    for (std::uint32_t i = 0; i < w * h * 3; ++i) v.push_back(static_cast<std::uint16_t>(i * 97 % 65536));
    image_buf::RgbImage reference;
    struct Case {
        const char* name;
        bool tiled, planar;
        int compression, predictor;
    };
    // The plain strips must stay first, as they become the reference. Compression 5 is LZW and 8
    // is deflate; predictor 2 stores differences between neighbours. TIFF tile sides are multiples
    // of 16, so a 20 × 18 image leaves partly filled tiles at its edges.
    for (const Case& c : {Case{"strips", false, false, 1, 1}, Case{"tiles", true, false, 1, 1},
                          Case{"planes", false, true, 1, 1}, Case{"lzw", false, false, 5, 2},
                          Case{"deflate tiles", true, false, 8, 2}}) {
        SCOPED_TRACE(c.name);
        fixtures::Tiff t;
        t.width = w;
        t.height = h;
        t.bits = 16;
        t.tiled = c.tiled;
        t.planar = c.planar;
        t.compression = c.compression;
        t.predictor = c.predictor;
        t.bytes = fixtures::as_bytes(v);
        fixtures::write_tiff(dir / "l.tif", t);
        auto img = load_ok(dir / "l.tif");
        ASSERT_EQ(img.width, w);
        ASSERT_EQ(img.height, h);
        // The first layout is checked against the curve itself. The later ones must equal it
        // exactly, since none of these ways of storing loses anything.
        if (reference.data.empty()) {
            reference = img;
            for (std::size_t i = 0; i < v.size(); ++i)
                EXPECT_NEAR(img.data[i], decode::srgb_curve(v[i] / 65535.0f), 1e-5f);
        } else {
            EXPECT_EQ(img.data, reference.data);
        }
    }
}

TEST_F(DecodeTest, JpegCompressedYcbcrTiffComesOutAsRgb) {
    fixtures::Tiff t;
    t.width = 32;
    t.height = 32;
    // Photometric 6 is YCbCr and compression 7 is JPEG. The bytes handed to the fixture are RGB.
    t.photometric = 6;
    t.compression = 7;
    for (int i = 0; i < 32 * 32; ++i)
        for (std::uint8_t v : {std::uint8_t(200), std::uint8_t(100), std::uint8_t(50)}) t.bytes.push_back(v);
    fixtures::write_tiff(dir / "ycbcr.tif", t);
    auto img = load_ok(dir / "ycbcr.tif");
    ASSERT_EQ(img.width, 32u);
    // Without the conversion back, the first channel would hold the luma, about 124 instead of
    // 200. The wide tolerance is for JPEG loss.
    EXPECT_NEAR(img.data[0], decode::srgb_curve(200 / 255.0f), 0.02f);
    EXPECT_NEAR(img.data[1], decode::srgb_curve(100 / 255.0f), 0.02f);
    EXPECT_NEAR(img.data[2], decode::srgb_curve(50 / 255.0f), 0.02f);
}

TEST_F(DecodeTest, OrientationFromExifAndTiffTag) {
    // 3 × 2 source with distinct greys; orientation 6 (rotate 90° clockwise)
    // puts the bottom-left source pixel at the top-left.
    fixtures::Png p;
    p.width = 3;
    p.height = 2;
    p.channels = 1;
    // The rows are 0, 50, 100 and 150, 200, 250. Turned clockwise they become 150, 0 then 200, 50
    // then 250, 100, so the checks below look at the first pixel, the second and the last.
    p.samples = {0, 50, 100, 150, 200, 250};
    p.orientation = 6;
    fixtures::write_png(dir / "o.png", p);
    fixtures::Tiff t;
    t.width = 3;
    t.height = 2;
    t.spp = 1;
    t.photometric = 1;
    t.bytes = {0, 50, 100, 150, 200, 250};
    t.orientation = 6;
    fixtures::write_tiff(dir / "o.tif", t);
    for (const char* name : {"o.png", "o.tif"}) {
        SCOPED_TRACE(name);
        auto img = load_ok(dir / name);
        ASSERT_EQ(img.width, 2u);
        ASSERT_EQ(img.height, 3u);
        EXPECT_NEAR(img.data[0], decode::srgb_curve(150 / 255.0f), 1e-6f);
        EXPECT_NEAR(img.data[3], decode::srgb_curve(0), 1e-6f);
        EXPECT_NEAR(img.data[(2 * 2 + 1) * 3], decode::srgb_curve(100 / 255.0f), 1e-6f);
    }
}

TEST_F(DecodeTest, EveryOrientationMapsPixelsAsExifSays) {
    // Source 3 × 2: value = 10·y + x. Expected output rows for each orientation.
    struct Case {
        decode::Orientation o;
        std::uint32_t w, h;
        std::vector<float> out;
    };
    using O = decode::Orientation;
    // Since a value names its source column and row, a wrong mapping shows where the pixel came
    // from. The fifth case swaps rows with columns: its first output row, 0 and 10, is the
    // source's first column.
    const std::vector<Case> cases = {
        {O::none, 3, 2, {0, 1, 2, 10, 11, 12}},
        {O::mirror_h, 3, 2, {2, 1, 0, 12, 11, 10}},
        {O::rotate_180, 3, 2, {12, 11, 10, 2, 1, 0}},
        {O::mirror_v, 3, 2, {10, 11, 12, 0, 1, 2}},
        {O::mirror_h_rot270, 2, 3, {0, 10, 1, 11, 2, 12}},
        {O::rotate_90, 2, 3, {10, 0, 11, 1, 12, 2}},
        {O::mirror_h_rot90, 2, 3, {12, 2, 11, 1, 10, 0}},
        {O::rotate_270, 2, 3, {2, 12, 1, 11, 0, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.o));
        image_buf::RgbImage img(3, 2);
        for (std::uint32_t y = 0; y < 2; ++y)
            for (std::uint32_t x = 0; x < 3; ++x)
                for (int ch = 0; ch < 3; ++ch) img.data[(y * 3 + x) * 3 + ch] = float(10 * y + x);
        // Works in place and swaps the image's width and height for the quarter turns, so the size
        // is checked before the pixels are indexed.
        decode::apply_orientation(img, c.o);
        ASSERT_EQ(img.width, c.w);
        ASSERT_EQ(img.height, c.h);
        for (std::size_t i = 0; i < c.out.size(); ++i) EXPECT_EQ(img.data[i * 3], c.out[i]) << i;
    }
}

TEST_F(DecodeTest, TooLargeIsRefusedFromTheHeader) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The big files exceed the pixel count with sides that are allowed; the others have few pixels
    // but a side above 65,000. For example, 65,001 × 10 is just 650,010 pixels.
    const std::vector<Case> cases = {
        {"big.png", png_header_only(22'628, 22'628)},  // 512,026,384 pixels
        {"wide.png", png_header_only(65'001, 10)},
        {"vast.png", png_header_only(2'000'000, 1)},  // beyond libpng's own default limit
        {"wide.jpg", jpeg_claiming(dir, 65'001, 10)},
        {"wide.tif", tiff_header_only(65'001, 10)},
        {"big.tif", tiff_header_only(30'000, 30'000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::write_bytes(dir / c.name, c.bytes);
        // These files have no usable pixels for the claimed size, so getting this text and not the
        // one for damage shows that the size was checked first.
        EXPECT_EQ(load_error(dir / c.name), fixtures::text("decode.too_large"));
    }
    // Just inside the limits, the header passes and only the missing pixels fail.
    fixtures::write_bytes(dir / "edge.png", png_header_only(65'000, 7'876));
    EXPECT_EQ(decode::pixel_count(dir / "edge.png"), 511'940'000u);
    // The two calls bracket the limit: 511,940,000 pixels with a side of exactly 65,000 pass, and
    // 512,026,384 do not.
    EXPECT_TRUE(decode::within_limits(65'000, 7'876));
    EXPECT_FALSE(decode::within_limits(22'628, 22'628));
}

TEST_F(DecodeTest, ContentWinsOverTheExtensionExceptForHeif) {
    // The PNG signature decides here, whatever the extension says.
    fixtures::write_png(dir / "png.jpg", grey_png(2, 2, 128));
    EXPECT_EQ(load_ok(dir / "png.jpg").width, 2u);
    fixtures::Jpeg j;
    j.width = 8;
    j.height = 8;
    j.samples.assign(8 * 8 * 3, 100);
    fixtures::write_jpeg(dir / "jpeg.heic", j);
    // The bytes are a sound JPEG, yet the .heic extension keeps them from the JPEG decoder, and
    // the photo counts as damaged.
    EXPECT_EQ(load_error(dir / "jpeg.heic"), fixtures::text("decode.damaged"));
}

TEST_F(DecodeTest, FailureTexts) {
    fixtures::write_png(dir / "ok.png", grey_png(32, 32, 7));
    Bytes png = fixtures::read_bytes(dir / "ok.png");
    fixtures::write_bytes(dir / "cut.png", Bytes(png.begin(), png.begin() + png.size() / 2));
    fixtures::Jpeg j;
    j.width = 64;
    j.height = 64;
    // Varied samples compress badly and keep the scan long, so the cut at two thirds of the file
    // falls inside it and not among the tables before it.
    for (int i = 0; i < 64 * 64 * 3; ++i) j.samples.push_back(static_cast<std::uint8_t>(i * 31));
    fixtures::write_jpeg(dir / "ok.jpg", j);
    Bytes jpg = fixtures::read_bytes(dir / "ok.jpg");
    fixtures::write_bytes(dir / "cut.jpg", Bytes(jpg.begin(), jpg.begin() + 200));
    // Cut inside the scan: libjpeg alone would fill the rest with grey and succeed.
    fixtures::write_bytes(dir / "half.jpg", Bytes(jpg.begin(), jpg.begin() + jpg.size() * 2 / 3));
    fixtures::Tiff t;
    t.width = 16;
    t.height = 16;
    t.bytes.assign(16 * 16 * 3, 9);
    fixtures::write_tiff(dir / "ok.tif", t);
    Bytes tif = fixtures::read_bytes(dir / "ok.tif");
    fixtures::write_bytes(dir / "cut.tif", Bytes(tif.begin(), tif.begin() + 100));
    fixtures::write_bytes(dir / "noise.jpg", Bytes(500, 0x5A));
    // Uncompressed strips claimed far past the end of a 200-byte file.
    fixtures::write_bytes(dir / "short.tif", tiff_header_only(3000, 2000));
    // Here and in noise.jpg the content names no format, so the extension does, and the text is
    // the one for damage. With notes.xyz neither names one, which has a text of its own.
    fixtures::write_bytes(dir / "empty.png", Bytes());
    fixtures::write_bytes(dir / "notes.xyz", Bytes{'h', 'e', 'l', 'l', 'o'});
    // A broken grey profile: x^-1 is infinite at 0.
    fixtures::Png broken;
    broken.width = 2;
    broken.height = 2;
    broken.channels = 1;
    // The samples are all 100, for which x^-1 is finite, so the photo has to be refused for its
    // profile and not for a bad pixel value.
    broken.samples.assign(4, 100);
    broken.icc = fixtures::gray_icc(-1.0);
    fixtures::write_png(dir / "broken.png", broken);

    const std::string damaged = fixtures::text("decode.damaged");
    struct Case {
        const char* name;
        std::string expect;
    };
    const std::vector<Case> cases = {
        {"cut.png", damaged},   {"cut.jpg", damaged},   {"cut.tif", damaged}, {"half.jpg", damaged}, {"short.tif", damaged},
        {"noise.jpg", damaged}, {"empty.png", damaged}, {"broken.png", damaged},
        {"notes.xyz", "The image format could not be determined"},
        {"missing.png", "No such file or directory"},
    };
    EXPECT_EQ(load_error(fs::path(KAVRIK_TEST_DATA) / "decode/huge-frame-cut-scan.jpg"), damaged);
    for (const Case& c : cases) EXPECT_EQ(load_error(dir / c.name), c.expect) << c.name;
    // The cases compare with whatever the key yields. This check keeps an empty text from passing
    // unseen.
    EXPECT_NE(damaged.find("damaged"), std::string::npos);
}

// Found by the decoder's fuzz target: libpng took an eXIf chunk's stated
// 128 MiB from the allocator before reading the 151-byte file's few bytes.
// The chunks before the image data are measured against the file first, in
// both ways a photo is read.
TEST_F(DecodeTest, AChunkLongerThanTheFileIsDamagedBeforeAnyAllocation) {
    const fs::path file = fs::path(KAVRIK_TEST_DATA) / "decode/png-exif-claims-128-mib.png";
    decode::Source from_file;
    from_file.file = file;
    decode::Source from_memory;
    from_memory.memory = fixtures::read_bytes(file);
    // Both sources must give the same error kind and message at open, before any pixels are asked
    // for.
    for (const decode::Source* source : {&from_file, &from_memory}) {
        auto opened = decode::codec::open(*source, decode::Format::png);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().kind, decode::CodecErrorKind::invalid_data);
        EXPECT_EQ(opened.error().message, "PNG: a chunk runs past the end of the file");
    }
    // Callers of load get the general text for damage, not the codec's own message.
    EXPECT_NE(load_error(file).find("damaged"), std::string::npos);
}

TEST_F(DecodeTest, StoppedBeforeAnyWorkGivesNoTextInEveryFormat) {
    fixtures::write_png(dir / "s.png", grey_png(4, 4, 1));
    fixtures::Jpeg j;
    j.width = 8;
    j.height = 8;
    j.samples.assign(8 * 8 * 3, 1);
    fixtures::write_jpeg(dir / "s.jpg", j);
    fixtures::Tiff t;
    t.width = 4;
    t.height = 4;
    t.bytes.assign(4 * 4 * 3, 1);
    fixtures::write_tiff(dir / "s.tif", t);
    const decode::KeepGoing no = [] { return false; };
    for (const char* name : {"s.png", "s.jpg", "s.tif"}) {
        auto r = decode::load_while(dir / name, no);
        // Stopping is not a failure: the result is a success holding an empty optional, so there
        // is no error text to show.
        ASSERT_TRUE(r) << name << ": " << r.error();
        EXPECT_FALSE(r->has_value()) << name;
    }
    // Stopping after the pixels are decoded, before linearising.
    int polls = 0;
    // Answers yes twice and no the third time. The final count shows that nothing polls again
    // after a no. A poll added before this point in the decoder would move the stop to an earlier
    // step.
    const decode::KeepGoing late = [&] { return ++polls < 3; };
    auto r = decode::load_while(dir / "s.png", late);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->has_value());
    EXPECT_EQ(polls, 3);
}

TEST_F(DecodeTest, CrashInsideTheGuardFailsOnlyThatPhoto) {
    fixtures::write_png(dir / "next.png", grey_png(2, 2, 128));
    const fs::path log = dir / "Kavrik.log";
    diag::open_log(log);
    // The path just names the photo in the log; bad.png is never written. The exception must come
    // back as an ordinary error result and not leave guarded.
    auto crashed = decode::guarded(dir / "bad.png", []() -> util::Result<int, std::string> {
        throw std::runtime_error("codec blew up");
    });
    // The log is closed before it is read back, so that the line is in the file by then.
    diag::close_log();
    ASSERT_FALSE(crashed);
    EXPECT_EQ(crashed.error(), fixtures::text("decode.damaged"));
    const Bytes written = fixtures::read_bytes(log);
    // The log keeps the path and the exception's own message, while the caller sees just the
    // general text.
    const std::string line = "reading " + (dir / "bad.png").string() + " panicked: codec blew up";
    EXPECT_NE(std::string(written.begin(), written.end()).find(line), std::string::npos);
    // The work's own failure text passes through unchanged.
    auto failed = decode::guarded(dir / "x.png", []() -> util::Result<int, std::string> {
        return util::fail(std::string("own text"));
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "own text");
    // A sound photo still decodes after the two failures.
    EXPECT_NEAR(load_ok(dir / "next.png").data[0], 0.2158f, 5e-4f);
}

TEST_F(DecodeTest, PngCicpFilter) {
    auto p = grey_png(2, 2, 128);
    p.cicp = true;
    fixtures::write_png(dir / "cicp.png", p);
    Bytes with = fixtures::read_bytes(dir / "cicp.png");
    auto stripped = decode::strip_cicp(with);
    ASSERT_TRUE(stripped);
    // The chunk takes 16 bytes: four each for length, type, data and checksum.
    EXPECT_EQ(stripped->size(), with.size() - 16);
    EXPECT_FALSE(decode::strip_cicp(*stripped));  // nothing left to remove
    // Cutting three bytes leaves the final chunk running past the end. The cICP chunk is still
    // there, but a broken chunk list gives no result rather than a partly copied file.
    EXPECT_FALSE(decode::strip_cicp(Bytes(with.begin(), with.end() - 3)));  // last chunk leaves the file
    EXPECT_FALSE(decode::strip_cicp(Bytes(with.begin(), with.begin() + 8)));
    // The photo itself decodes, with or without the chunk.
    EXPECT_NEAR(load_ok(dir / "cicp.png").data[0], 0.2158f, 5e-4f);
}

TEST_F(DecodeTest, PixelCountReadsOnlyTheHeader) {
    fixtures::write_png(dir / "a.png", grey_png(7, 5, 1));
    // This file has a directory but no pixel data, so a count that needed decoding would fail on
    // it.
    fixtures::write_bytes(dir / "h.tif", tiff_header_only(300, 200));
    EXPECT_EQ(decode::pixel_count(dir / "a.png"), 35u);
    EXPECT_EQ(decode::pixel_count(dir / "h.tif"), 60'000u);
    // A missing file and unreadable content both give an empty result, with no error text.
    EXPECT_EQ(decode::pixel_count(dir / "missing.png"), std::nullopt);
    fixtures::write_bytes(dir / "junk.jpg", Bytes(64, 1));
    EXPECT_EQ(decode::pixel_count(dir / "junk.jpg"), std::nullopt);
}

}  // namespace

namespace {

// A grid of block values turned by elementary steps, independent of the decoder's
// own mapping: EXIF 2 mirrors left-right, 3 turns 180°, 4 mirrors top-bottom,
// 5 mirrors then turns 270° clockwise, 6 turns 90°, 7 mirrors then turns 90°,
// 8 turns 270°.
using Grid = std::vector<std::vector<int>>;

Grid mirror_lr(Grid g) {
    for (auto& row : g) std::reverse(row.begin(), row.end());
    return g;
}

// The value at column x, row y moves to row x, column height - 1 - y, and the sides swap. Rows 0 1
// 2 and 10 11 12 become 10 0, 11 1 and 12 2. The grid needs at least one row, as g[0] is read for
// the width.
Grid turn_cw(const Grid& g) {
    Grid out(g[0].size(), std::vector<int>(g.size()));
    for (std::size_t y = 0; y < g.size(); ++y)
        for (std::size_t x = 0; x < g[0].size(); ++x) out[x][g.size() - 1 - y] = g[y][x];
    return out;
}

// Repeats the quarter turn, so 2 gives 180° and 3 gives 270° clockwise. Zero leaves the grid as it
// is.
Grid turn_cw(Grid g, int times) {
    while (times-- > 0) g = turn_cw(g);
    return g;
}

// The order matters for 5 and 7: mirroring first and then turning three times swaps rows with
// columns, while turning first would give the other diagonal flip. Orientation 1 falls to the
// default and stays unchanged.
Grid exif_upright(const Grid& g, int orientation) {
    switch (orientation) {
        case 2: return mirror_lr(g);
        case 3: return turn_cw(g, 2);
        case 4: return turn_cw(mirror_lr(g), 2);  // a top-bottom mirror
        case 5: return turn_cw(mirror_lr(g), 3);
        case 6: return turn_cw(g, 1);
        case 7: return turn_cw(mirror_lr(g), 1);
        case 8: return turn_cw(g, 3);
        default: return g;
    }
}

}  // namespace

// Each format carries its orientation its own way (JPEG APP1, PNG eXIf, TIFF
// tag 274). A 3 × 5 grid of distinct greys, odd on both sides so that the
// middle row and column of the in-place flips are exercised; JPEG uses 8 × 8
// blocks so that its compression keeps every block's value.
TEST_F(DecodeTest, EveryExifOrientationInEveryFormat) {
    const std::size_t cols = 3, rows = 5;
    Grid grid(rows, std::vector<int>(cols));
    // The greys run from 10 to 10 + 16 * 14 = 234, so they fit in 8 bits and stay far enough apart
    // to be told from each other after JPEG loss.
    for (std::size_t y = 0; y < rows; ++y)
        for (std::size_t x = 0; x < cols; ++x) grid[y][x] = 10 + 16 * int(y * cols + x);
    // Repeats each grid cell block times both ways, row by row. A block of 1 gives 3 × 5 pixels
    // for PNG and TIFF, a block of 8 gives 24 × 40 for JPEG.
    auto pixels = [&](std::uint32_t block) {
        std::vector<std::uint8_t> out;
        for (std::size_t y = 0; y < rows * block; ++y)
            for (std::size_t x = 0; x < cols * block; ++x) out.push_back(std::uint8_t(grid[y / block][x / block]));
        return out;
    };
    for (int o = 1; o <= 8; ++o) {
        const std::string stem = std::string(1, 'o') + char('0' + o);
        fixtures::Png p;
        p.width = cols;
        p.height = rows;
        p.channels = 1;
        for (std::uint8_t v : pixels(1)) p.samples.push_back(v);
        p.orientation = o;
        fixtures::write_png(dir / (stem + ".png"), p);
        fixtures::Tiff t;
        t.width = cols;
        t.height = rows;
        t.spp = 1;
        t.photometric = 1;
        t.bytes = pixels(1);
        t.orientation = o;
        fixtures::write_tiff(dir / (stem + ".tif"), t);
        fixtures::Jpeg j;
        j.width = cols * 8;
        j.height = rows * 8;
        j.components = 1;
        j.samples = pixels(8);
        j.orientation = o;
        fixtures::write_jpeg(dir / (stem + ".jpg"), j);

        const Grid want = exif_upright(grid, o);
        for (const char* ext : {".png", ".tif", ".jpg"}) {
            SCOPED_TRACE(stem + ext);
            const std::uint32_t block = std::string(ext) == ".jpg" ? 8 : 1;
            auto img = load_ok(dir / (stem + ext));
            // For orientations 5 to 8 the expected grid is 5 wide and 3 high, so this also checks
            // that the sides were swapped.
            ASSERT_EQ(img.width, want[0].size() * block);
            ASSERT_EQ(img.height, want.size() * block);
            for (std::size_t by = 0; by < want.size(); ++by)
                for (std::size_t bx = 0; bx < want[0].size(); ++bx) {
                    // Samples the middle of a block, away from its edges: block 1 of a JPEG is
                    // read at 12. With a block of 1 this is the pixel itself.
                    const std::size_t x = bx * block + block / 2, y = by * block + block / 2;
                    const float got = img.data[(y * img.width + x) * 3];
                    // The two darkest greys, 10 and 26, are about 0.0073 apart in linear light,
                    // more than twice the JPEG tolerance, so neighbouring values cannot be
                    // mistaken for each other.
                    EXPECT_NEAR(got, decode::srgb_curve(want[by][bx] / 255.0f), block == 1 ? 1e-6f : 3e-3f)
                        << "block " << bx << "," << by;
                }
        }
    }
}

// The EXIF block itself: either byte order, SHORT or LONG values, and blocks
// whose directory lies outside them.
TEST(DecodeExif, OrientationEntryInEitherByteOrder) {
    using O = decode::Orientation;
    struct Case {
        const char* what;
        Bytes block;
        O want;
    };
    // The sound blocks hold one entry with tag 0x0112 at offset 10. A SHORT sits in the first two
    // bytes of the value field in either byte order. The offset 0xFFFFFFF0 would wrap if a length
    // were added in 32 bits: 18 more gives 2, which looks like a place inside the block. The cut
    // entry has 6 of its 12 bytes.
    const std::vector<Case> cases = {
        {"big-endian SHORT", {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0},
         O::rotate_90},
        {"little-endian SHORT", {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0},
         O::rotate_270},
        {"little-endian LONG", {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 4, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0},
         O::rotate_180},
        {"value out of range", {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0},
         O::none},
        {"directory past the end", {'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0xFF, 1, 0}, O::none},
        {"entry cut short", {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0}, O::none},
        {"not TIFF-structured", {'X', 'X', 42, 0, 8, 0, 0, 0, 0, 0}, O::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode::codec::exif_orientation(c.block.data(), c.block.size()), c.want) << c.what;
}

// Min-is-white TIFFs: the grey sample is inverted, the alpha beside it is not
// (an inverted opaque alpha would turn the photo white).
TEST_F(DecodeTest, MinIsWhiteInvertsGreyButNotAlpha) {
    struct Case {
        const char* name;
        int bits, sample_format;
        Bytes pixel;  // grey, alpha
        float grey;   // the stored grey as a fraction of full scale
    };
    const float f[2] = {0.25f, 1.0f};
    // Copies the two floats as their eight bytes in the machine's own order, grey first and alpha
    // second.
    Bytes as_float(reinterpret_cast<const std::uint8_t*>(f), reinterpret_cast<const std::uint8_t*>(f) + 8);
    const std::vector<Case> cases = {
        {"8-bit", 8, 1, {200, 255}, 200 / 255.0f},
        {"16-bit", 16, 1, fixtures::as_bytes(std::vector<std::uint16_t>{50'000, 65'535}), 50'000 / 65'535.0f},
        {"float", 32, 3, as_float, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::Tiff t;
        t.width = 3;
        t.height = 3;
        t.spp = 2;
        t.bits = c.bits;
        t.sample_format = c.sample_format;
        // Photometric 0 is min-is-white, and extra-sample type 2 is alpha that is not multiplied
        // into the grey.
        t.photometric = 0;
        t.extra = 2;
        for (int i = 0; i < 9; ++i) t.bytes.insert(t.bytes.end(), c.pixel.begin(), c.pixel.end());
        fixtures::write_tiff(dir / "w.tif", t);
        auto img = load_ok(dir / "w.tif");
        // For the 8-bit case 1 - 200 / 255 = 0.216, about 0.038 in linear light. An inverted alpha
        // would be 0 and give 1.0 instead.
        for (float v : img.data) EXPECT_NEAR(v, decode::srgb_curve(1.0f - c.grey), 1e-5f);
    }
}
