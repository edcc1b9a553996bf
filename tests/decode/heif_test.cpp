// HEIC photos through libheif: names, 8-bit and HDR (PQ) files encoded here
// with libheif's HEVC encoder, stopping, damage and the size limit.
#include "decode/heif.hpp"

#include <cmath>

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include "decode/fixtures.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;

// Encodes a w × h HEIC of one colour: 8-bit RGB, or 10-bit with PQ transfer
// and BT.2020 primaries when `pq` is set. False when no HEVC encoder exists.
bool write_heic(const fs::path& path, int w, int h, std::uint16_t value, bool pq,
                const std::optional<Bytes>& icc = std::nullopt) {
    if (!heif_have_encoder_for_format(heif_compression_HEVC)) return false;
    heif_context* ctx = heif_context_alloc();
    heif_encoder* enc = nullptr;
    heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &enc);
    heif_encoder_set_lossy_quality(enc, 95);
    heif_image* img = nullptr;
    heif_image_create(w, h, heif_colorspace_RGB, pq ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB,
                      &img);
    heif_image_add_plane(img, heif_channel_interleaved, w, h, pq ? 10 : 8);
    int stride = 0;
    // libheif may pad each row, so pixels are addressed through the stride it reports and not
    // through w * 3. Writing as if the rows were packed would skew the picture whenever padding is
    // present.
    std::uint8_t* plane = heif_image_get_plane(img, heif_channel_interleaved, &stride);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x) {
            if (pq) {
                plane[y * stride + x * 2] = static_cast<std::uint8_t>(value & 0xFF);
                plane[y * stride + x * 2 + 1] = static_cast<std::uint8_t>(value >> 8);
            } else {
                plane[y * stride + x] = static_cast<std::uint8_t>(value);
            }
        }
    // The encoder takes the ICC profile from the image, so it has to be attached before the encode
    // call. "prof" is the HEIF type code for an unrestricted ICC profile.
    if (icc) heif_image_set_raw_color_profile(img, "prof", icc->data(), icc->size());
    heif_color_profile_nclx* nclx = nullptr;
    if (pq) {
        nclx = heif_nclx_color_profile_alloc();
        nclx->color_primaries = heif_color_primaries_ITU_R_BT_2020_2_and_2100_0;
        nclx->transfer_characteristics = heif_transfer_characteristic_ITU_R_BT_2100_0_PQ;
        nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance;
        nclx->full_range_flag = 1;
        heif_image_set_nclx_color_profile(img, nclx);
    }
    heif_encoding_options* options = heif_encoding_options_alloc();
    // The options only point at the profile, which is why it is freed after the encode has run. A
    // null pointer leaves the choice of colour description to libheif.
    options->output_nclx_profile = nclx;
    heif_error err = heif_context_encode_image(ctx, img, enc, options, nullptr);
    heif_encoding_options_free(options);
    if (nclx) heif_nclx_color_profile_free(nclx);
    heif_image_release(img);
    heif_encoder_release(enc);
    // The file is written only after a successful encode, and err then takes the result of the
    // write. The return value below therefore covers both steps, and the context is freed on
    // either outcome.
    if (err.code == heif_error_Ok) err = heif_context_write_to_file(ctx, path.c_str());
    heif_context_free(ctx);
    return err.code == heif_error_Ok;
}

// Averages the interleaved channel values together, 64 × 48 × 3 = 9,216 of them for the fixture's
// photo. That is a fair measure here because the photos are one flat grey. The sum is kept in
// double so that many small floats add up without drift. The image must not be empty, since the
// sum is divided by the sample count.
float mean(const image_buf::RgbImage& img) {
    double s = 0;
    for (float v : img.data) s += v;
    return static_cast<float>(s / img.data.size());
}

// None of these paths is created, so the answer has to come from the text of the name. Case is
// ignored and a dot in a folder name does not count. ".heic" is refused because std::filesystem
// treats a leading-dot name as a stem with no extension, and "photo.heics" guards against matching
// a mere prefix.
TEST(Heif, NamesAreJudgedByExtensionAlone) {
    for (const char* yes : {"photo.HIF", "photo.Heic", "photo.heif", "dir.x/a.HEIC"})
        EXPECT_TRUE(decode::heif::is_heif(yes)) << yes;
    for (const char* no : {"photo.heics", ".heic", "photo", "heic", "photo.heic.jpg"})
        EXPECT_FALSE(decode::heif::is_heif(no)) << no;
}

TEST(Heif, PaperWhiteShoulder) {
    // The brightest channel, 4.0, is bent to y = 0.8 + 0.2 · (1 − e^−16), a hair under 1. The
    // three channels are then scaled by the same y / 4, giving y, 0.25 y and 0.125 y, so the hue
    // survives the compression.
    float hot[3] = {4.0f, 1.0f, 0.5f};
    decode::heif::paper_white(hot);
    const float knee = 1.0f - 0.8f;
    const float y = 0.8f + knee * (1.0f - std::exp(-(4.0f - 0.8f) / knee));
    EXPECT_NEAR(hot[0], 1.0f * y, 1e-6f);
    EXPECT_NEAR(hot[1], 0.25f * y, 1e-6f);
    EXPECT_NEAR(hot[2], 0.125f * y, 1e-6f);
    // With its peak below 0.8 the colour is under the shoulder and must come back bit for bit,
    // hence the exact comparison.
    float mild[3] = {0.5f, 0.25f, 0.0f};
    decode::heif::paper_white(mild);
    EXPECT_EQ(mild[0], 0.5f);
    EXPECT_EQ(mild[1], 0.25f);
    // NaN and negative light both become exactly 0, so neither can reach the shoulder's arithmetic
    // or the output.
    float odd[3] = {std::nanf(""), -2.0f, 0.3f};
    decode::heif::paper_white(odd);
    EXPECT_EQ(odd[0], 0.0f);
    EXPECT_EQ(odd[1], 0.0f);
}

class HeifFile : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised in SetUp keeps the test body from running, so the tests below can count on
        // grey.HEIC being there.
        if (!write_heic(dir / "grey.HEIC", 64, 48, 128, false)) GTEST_SKIP() << "libheif has no HEVC encoder here";
    }
    // GoogleTest builds a new fixture object for each test, and this initialiser runs before
    // SetUp, so the folder is ready when the photo is written.
    fs::path dir = testing_support::fresh_dir("heif");
};

TEST_F(HeifFile, SdrPhotoDecodesThroughTheSrgbCurve) {
    EXPECT_EQ(decode::pixel_count(dir / "grey.HEIC"), 64u * 48u);
    EXPECT_EQ(decode::icc_profile(dir / "grey.HEIC"), std::nullopt);
    auto r = decode::load(dir / "grey.HEIC");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->width, 64u);
    EXPECT_EQ(r->height, 48u);
    // 128 / 255 is 0.502, which the sRGB curve takes to ((0.502 + 0.055) / 1.055)^2.4 ≈ 0.2158.
    // The tolerance leaves room for the lossy encode.
    EXPECT_NEAR(mean(*r), 0.2158f, 0.01f);
}

// An RGB profile must come back byte for byte. A grey profile does not fit an RGB picture, so it
// is reported as absent and the pixels go through the sRGB curve, as in a photo with no profile.
TEST_F(HeifFile, EmbeddedProfilesRgbKeptGreyDropped) {
    const Bytes p3 = fixtures::display_p3_icc();
    ASSERT_TRUE(write_heic(dir / "p3.heic", 64, 64, 200, false, p3));
    EXPECT_EQ(decode::icc_profile(dir / "p3.heic"), p3);
    ASSERT_TRUE(write_heic(dir / "grey.heif", 64, 64, 200, false, fixtures::gray_icc(2.2)));
    EXPECT_EQ(decode::icc_profile(dir / "grey.heif"), std::nullopt);
    auto r = decode::load(dir / "grey.heif");
    ASSERT_TRUE(r) << r.error();
    EXPECT_NEAR(mean(*r), decode::srgb_curve(200 / 255.0f), 0.02f);
}

TEST_F(HeifFile, StoppedDamagedAndTooLarge) {
    // Stopping is not an error: the outer result succeeds and the optional inside it is empty. A
    // caller can so tell "stopped" from "failed".
    auto stopped = decode::load_while(dir / "grey.HEIC", [] { return false; });
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(stopped->has_value());

    Bytes file = fixtures::read_bytes(dir / "grey.HEIC");
    fixtures::write_bytes(dir / "cut.heic", Bytes(file.begin(), file.begin() + file.size() / 2));
    auto cut = decode::load(dir / "cut.heic");
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error(), fixtures::text("decode.damaged"));

    // The 'ispe' property rewritten to claim 65,001 pixels across.
    Bytes wide = file;
    bool patched = false;
    // The box type is followed by four bytes of version and flags, so the big-endian width starts
    // at i + 8. The bound i + 16 keeps the type, flags, width and height inside the file. 65,001
    // is 0xFDE9 and is written as 00 00 FD E9. The loop runs on after a match, since a file may
    // hold more than one such property.
    for (std::size_t i = 0; i + 16 < wide.size(); ++i)
        if (std::memcmp(&wide[i], "ispe", 4) == 0) {
            const std::uint32_t w = 65'001;
            for (int k = 0; k < 4; ++k) wide[i + 8 + k] = static_cast<std::uint8_t>(w >> (24 - 8 * k));
            patched = true;
        }
    // Without this check a file in which nothing was found would go on unpatched, and the failure
    // below would point at the wrong cause.
    ASSERT_TRUE(patched);
    fixtures::write_bytes(dir / "wide.heic", wide);
    auto big = decode::load(dir / "wide.heic");
    ASSERT_FALSE(big);
    // The text must be the one for size and not the damage text that the cut file gave.
    EXPECT_EQ(big.error(), fixtures::text("decode.too_large"));
}

TEST(Heif, HdrGreyAtStandardWhiteMeetsTheShoulder) {
    // 203 cd/m² (PQ 0.58, HLG 0.75) is linear 1.0, which the shoulder brings
    // to 0.8 + 0.2 · (1 − e^−1); grey stays grey through BT.2020 to P3.
    const float expect = 0.8f + 0.2f * (1.0f - std::exp(-1.0f));
    struct Case {
        const char* name;
        decode::heif::Transfer transfer;
        double signal;
    };
    const double pq_203 = 0.5806;
    for (const Case& c : {Case{"pq", decode::heif::Transfer::pq, pq_203}, Case{"hlg", decode::heif::Transfer::hlg, 0.75}}) {
        SCOPED_TRACE(c.name);
        // The signal is scaled to full 16-bit range: 0.5806 gives 38,050 for PQ and 0.75 gives
        // 49,151 for HLG.
        const auto v = static_cast<std::uint16_t>(std::lround(c.signal * 65535.0));
        // The second pixel is black and must stay at exactly 0, which shows that neither the curve
        // nor the change of primaries lifts it.
        std::vector<std::uint16_t> samples = {v, v, v, 0, 0, 0};
        decode::heif::hdr_to_p3(samples, c.transfer, decode::heif::Primaries::rec2020);
        // The samples are rewritten in place with the sRGB curve applied, so srgb_curve undoes
        // that before the comparison with linear light, about 0.926.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(decode::srgb_curve(samples[k] / 65535.0f), expect, 0.01f);
        EXPECT_EQ(samples[3], 0);
    }
}

}  // namespace
