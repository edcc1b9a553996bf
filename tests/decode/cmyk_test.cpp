// CMYK photos: Adobe, plain and YCCK JPEGs, four- and five-sample TIFFs,
// layouts left to the ordinary decoder, and the refusals.
#include "decode/cmyk.hpp"

#include <gtest/gtest.h>

#include "decode/fixtures.hpp"
#include "decode/shrink.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;

class CmykTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto icc = fixtures::press_cmyk_icc();
        if (!icc) GTEST_SKIP() << "libgs-common's CMYK profile is not installed (scripts/setup installs it)";
        press = *icc;
    }
    // A separated (CMYK) TIFF of `spp` samples a pixel, tagged with the press profile.
    fixtures::Tiff ink_tiff(std::uint32_t width, std::uint32_t height, int spp) const {
        fixtures::Tiff t;
        t.width = width;
        t.height = height;
        t.photometric = 5;
        t.spp = spp;
        t.icc = press;
        return t;
    }
    fs::path dir = testing_support::fresh_dir("cmyk");
    Bytes press;
};

float mean(const image_buf::RgbImage& img) {
    double s = 0;
    for (float v : img.data) s += v;
    return static_cast<float>(s / img.data.size());
}

image_buf::RgbImage load_ok(const fs::path& path) {
    auto r = decode::load(path);
    EXPECT_TRUE(r) << path << ": " << (r ? "" : r.error());
    return r ? std::move(*r) : image_buf::RgbImage();
}

fixtures::Jpeg cmyk_jpeg(std::uint8_t stored, bool adobe, const Bytes& icc) {
    fixtures::Jpeg j;
    j.width = 16;
    j.height = 8;
    j.components = 4;
    j.adobe = adobe;
    j.samples.assign(16 * 8 * 4, stored);
    j.icc = icc;
    return j;
}

TEST(CmykPieces, YccToCmyAndTheAdobeMarker) {
    std::uint8_t px[4] = {255, 128, 128, 0};
    decode::cmyk::ycc_to_cmy(px);
    EXPECT_EQ((std::vector<int>{px[0], px[1], px[2], px[3]}), (std::vector<int>{0, 0, 0, 0}));
    std::uint8_t dark[4] = {0, 128, 128, 77};
    decode::cmyk::ycc_to_cmy(dark);
    EXPECT_EQ((std::vector<int>{dark[0], dark[1], dark[2], dark[3]}), (std::vector<int>{255, 255, 255, 77}));

    const Bytes adobe = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 0, 0,
                         0, 0, 0, 0, 0xFF, 0xDA};
    EXPECT_TRUE(decode::cmyk::adobe_marker(adobe));
    Bytes after_scan = {0xFF, 0xD8, 0xFF, 0xDA, 0, 4, 0, 0, 0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0};
    EXPECT_FALSE(decode::cmyk::adobe_marker(after_scan));
    EXPECT_FALSE(decode::cmyk::adobe_marker(Bytes(adobe.begin(), adobe.begin() + 14)));  // segment cut short
    EXPECT_FALSE(decode::cmyk::adobe_marker(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0xFF}));
    Bytes huge_length = {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 0, 0};
    EXPECT_FALSE(decode::cmyk::adobe_marker(huge_length));

    const std::vector<std::uint16_t> five = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(decode::cmyk::first_four(five, 5), (std::vector<std::uint16_t>{1, 2, 3, 4, 6, 7, 8, 9}));
}

TEST_F(CmykTest, JpegInkFollowsTheAdobeInversion) {
    // Stored zeros: with the Adobe segment that is full ink (near black),
    // without it no ink at all (paper white).
    fixtures::write_jpeg(dir / "adobe.jpg", cmyk_jpeg(0, true, press));
    fixtures::write_jpeg(dir / "plain.jpg", cmyk_jpeg(0, false, press));
    const float adobe = mean(load_ok(dir / "adobe.jpg"));
    const float plain = mean(load_ok(dir / "plain.jpg"));
    EXPECT_LT(adobe, 0.05f);
    EXPECT_GT(plain, 0.7f);
}

TEST_F(CmykTest, YcckJpegMatchesTheCmykOne) {
    auto j = cmyk_jpeg(0, true, press);
    for (std::size_t i = 0; i < j.samples.size(); i += 4) {
        j.samples[i] = 40;
        j.samples[i + 1] = 200;
        j.samples[i + 2] = 120;
        j.samples[i + 3] = 230;
    }
    fixtures::write_jpeg(dir / "cmyk.jpg", j);
    j.ycck = true;
    fixtures::write_jpeg(dir / "ycck.jpg", j);
    auto a = load_ok(dir / "cmyk.jpg"), b = load_ok(dir / "ycck.jpg");
    ASSERT_EQ(a.data.size(), b.data.size());
    for (std::size_t i = 0; i < a.data.size(); ++i) EXPECT_NEAR(a.data[i], b.data[i], 0.02f) << i;
}

TEST_F(CmykTest, TiffWithFourInksAndAnAlphaSample) {
    fixtures::Tiff t = ink_tiff(4, 2, 4);
    t.bytes.assign(4 * 2 * 4, 0);  // no ink
    fixtures::write_tiff(dir / "four.tif", t);
    const float paper = mean(load_ok(dir / "four.tif"));
    EXPECT_GT(paper, 0.7f);

    t.spp = 5;
    t.extra = 2;
    for (auto& [alpha, expect_white] : std::vector<std::pair<std::uint8_t, bool>>{{255, false}, {0, true}}) {
        t.bytes.clear();
        for (int i = 0; i < 8; ++i)
            for (std::uint8_t v : {std::uint8_t(255), std::uint8_t(255), std::uint8_t(255), std::uint8_t(255), alpha})
                t.bytes.push_back(v);
        fixtures::write_tiff(dir / "five.tif", t);
        auto img = load_ok(dir / "five.tif");
        if (expect_white) {
            for (float v : img.data) EXPECT_FLOAT_EQ(v, 1.0f);
        } else {
            EXPECT_LT(mean(img), 0.05f);  // full ink, opaque
        }
    }
}

// Tag 274 turns a CMYK photo like any other; the alpha turns with the inks.
// Source 3 × 2: pixel (0, 0) is fully transparent (white), the others carry
// ink that grows with the pixel's index.
TEST_F(CmykTest, OrientationTurnsInksAndAlphaTogether) {
    fixtures::Tiff t = ink_tiff(3, 2, 5);
    t.extra = 2;
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 5; ++c) t.bytes.push_back(c == 4 ? (i == 0 ? 0 : 255) : static_cast<std::uint8_t>(40 * i));
    fixtures::write_tiff(dir / "upright.tif", t);
    const auto upright = load_ok(dir / "upright.tif");
    ASSERT_EQ(upright.width, 3u);
    EXPECT_FLOAT_EQ(upright.data[0], 1.0f);
    struct Case {
        int orientation;
        std::uint32_t w, h;
        std::vector<int> source;  // the upright index shown at each output pixel, row by row
    };
    for (const Case& c : {Case{6, 2, 3, {3, 0, 4, 1, 5, 2}}, Case{3, 3, 2, {5, 4, 3, 2, 1, 0}},
                          Case{5, 2, 3, {0, 3, 1, 4, 2, 5}}}) {
        SCOPED_TRACE(c.orientation);
        t.orientation = c.orientation;
        fixtures::write_tiff(dir / "turned.tif", t);
        const auto img = load_ok(dir / "turned.tif");
        ASSERT_EQ(img.width, c.w);
        ASSERT_EQ(img.height, c.h);
        for (std::size_t i = 0; i < c.source.size(); ++i)
            for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(img.data[i * 3 + ch], upright.data[c.source[i] * 3 + ch]) << i;
    }
}

TEST_F(CmykTest, SixteenBitTiffAndStopping) {
    fixtures::Tiff t = ink_tiff(3, 3, 4);
    t.bits = 16;
    t.bytes = fixtures::as_bytes(std::vector<std::uint16_t>(36, 0));
    fixtures::write_tiff(dir / "wide.tif", t);
    EXPECT_GT(mean(load_ok(dir / "wide.tif")), 0.7f);
    auto stopped = decode::load_while(dir / "wide.tif", [] { return false; });
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(stopped->has_value());
}

TEST_F(CmykTest, LayoutsAndProfilesItRefuses) {
    fixtures::Tiff planar = ink_tiff(2, 2, 4);
    planar.planar = true;
    planar.bytes.assign(16, 0);
    fixtures::write_tiff(dir / "planar.tif", planar);
    fixtures::Tiff bare = planar;
    bare.planar = false;
    bare.icc.reset();
    fixtures::write_tiff(dir / "bare.tif", bare);
    fixtures::write_jpeg(dir / "hollow.jpg", cmyk_jpeg(0, true, fixtures::hollow_cmyk_icc()));
    auto wide = cmyk_jpeg(0, true, press);
    wide.width = 20'000;
    wide.height = 2;
    wide.samples.assign(20'000 * 2 * 4, 0);
    fixtures::write_jpeg(dir / "wide.jpg", wide);
    // Ink data cut inside the scan: the decoder alone would fill the rest grey.
    auto busy = cmyk_jpeg(0, true, press);
    busy.width = busy.height = 64;
    busy.samples.clear();
    for (int i = 0; i < 64 * 64 * 4; ++i) busy.samples.push_back(static_cast<std::uint8_t>(i * 37));
    fixtures::write_jpeg(dir / "busy.jpg", busy);
    const Bytes whole = fixtures::read_bytes(dir / "busy.jpg");
    fixtures::write_bytes(dir / "cut.jpg", Bytes(whole.begin(), whole.begin() + whole.size() * 2 / 3));

    const std::string damaged = fixtures::text("decode.damaged");
    struct Case {
        const char* name;
        std::string expect;
    };
    const std::vector<Case> cases = {
        // Not handled here, and the ordinary TIFF decoder does not take CMYK.
        {"planar.tif", "The TIFF decoder does not support CMYK images"},
        {"bare.tif", "The TIFF decoder does not support CMYK images"},
        {"hollow.jpg", damaged},  // the profile cannot make a transform
        {"wide.jpg", damaged},    // above the header pass's 16,384-pixel side
        {"cut.jpg", damaged},
    };
    for (const Case& c : cases) {
        auto r = decode::load(dir / c.name);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.expect) << c.name;
    }
}

// A preview of a CMYK JPEG decodes its inks at a reduced DCT scale, never
// below the side asked for, with the whole photo's upright size beside it
// and the same light; a CMYK TIFF's inks (with an alpha, turned) are
// converted a band at a time into the box average of the whole decode.
TEST_F(CmykTest, PreviewsOfCmykPhotosAreReducedAsTheyAreConverted) {
    fixtures::Jpeg j = cmyk_jpeg(60, true, press);
    j.width = 400;
    j.height = 200;
    j.samples.assign(std::size_t(400) * 200 * 4, 60);
    j.orientation = 6;
    fixtures::write_jpeg(dir / "ink.jpg", j);
    const auto whole = load_ok(dir / "ink.jpg");
    ASSERT_EQ(whole.width, 200u);
    for (const auto& [at_least, side] : {std::pair{100u, 100u}, {90u, 100u}, {26u, 50u}, {0u, 400u}}) {
        auto r = decode::load_reduced(dir / "ink.jpg", at_least);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->image.height, side) << at_least;
        EXPECT_EQ(r->image.width, side / 2) << at_least;
        EXPECT_EQ(r->width, 200u) << at_least;
        EXPECT_EQ(r->height, 400u) << at_least;
        EXPECT_NEAR(mean(r->image), mean(whole), 2e-3) << at_least;
    }
    const std::uint32_t w = 2048, h = 1100;  // two bands, the last short
    fixtures::Tiff t = ink_tiff(w, h, 5);
    t.bytes.resize(std::size_t(w) * h * 5);
    for (std::size_t i = 0; i < t.bytes.size(); ++i) t.bytes[i] = std::uint8_t(i % 5 == 4 ? 128 + i % 127 : (i * 7 + i / 5 / w) % 256);
    t.extra = 2;
    t.orientation = 8;
    fixtures::write_tiff(dir / "ink.tif", t);
    const auto full = load_ok(dir / "ink.tif");
    ASSERT_EQ(full.width, h);
    auto tiff = decode::load_reduced(dir / "ink.tif", 300);
    ASSERT_TRUE(tiff) << tiff.error();
    EXPECT_EQ(tiff->width, h);
    EXPECT_EQ(tiff->height, w);
    auto box = decode::shrink::Shrink::new_(300, h, w);
    ASSERT_TRUE(box);
    box->add(full.data, h, 0, w);
    const image_buf::RgbImage expected = box->finish();
    ASSERT_EQ(tiff->image.width, expected.width);
    ASSERT_EQ(tiff->image.height, 300u);
    EXPECT_TRUE(tiff->image.data == expected.data);
}

TEST_F(CmykTest, CmykJpegWithoutAProfileStillOpens) {
    // No CMYK profile: the ordinary decoder turns ink into RGB by itself.
    auto j = cmyk_jpeg(0, true, press);
    j.icc.reset();
    fixtures::write_jpeg(dir / "noprof.jpg", j);
    auto img = load_ok(dir / "noprof.jpg");
    EXPECT_LT(mean(img), 0.01f);  // Adobe zeros: full ink
}

}  // namespace
