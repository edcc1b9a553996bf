/*
 * Checks which embedded ICC profiles export keeps as wide, how they are named, and what numbers
 * end up in the pixels. Most tests build a profile in memory with Little CMS, pass its bytes
 * through wide_profile and to_profile, and compare the converted values with ones worked out
 * separately. Others go through tiff_bytes or write and look at real files in a fresh folder. The
 * language is process-wide state, so tests that compare translated texts set it to English first.
 */
#include "export/color_space.hpp"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <lcms2_plugin.h>
#include <tiffio.h>

#include <algorithm>

#include <cmath>
#include <fstream>

#include "export/writer.hpp"
#include "i18n/i18n.hpp"
#include "metadata/metadata.hpp"
#include "support/sandbox.hpp"

namespace {

using export_::color_space::ColorSpace;
namespace cs = export_::color_space;

// Takes over the handle: the profile is closed here and must not be used afterwards, which lets a
// caller pass a newly created one inline.
std::vector<std::uint8_t> save(cmsHPROFILE h) {
    cmsUInt32Number size = 0;
    // With a null buffer Little CMS only reports the size needed; the second call fills the bytes.
    cmsSaveProfileToMem(h, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    return bytes;
}

// An RGB matrix profile with the Adobe RGB primaries and a one-entry curve
// of 563/256, as cameras write it; optionally without a description.
std::vector<std::uint8_t> adobe_like(bool described) {
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE prim{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    // 563/256 is 2.19921875, which a one-entry ICC curve stores exactly, as it counts in steps of
    // 1/256.
    cmsToneCurve* g = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {g, g, g};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &prim, curves);
    // The profile holds its own copies of the curve. The three array slots point at one object, so
    // it is freed once.
    cmsFreeToneCurve(g);
    // Little CMS picks the curve's form by version: below 4 it writes a plain curve entry, from 4
    // on a parametric one.
    cmsSetProfileVersion(h, 2.1);
    if (described) {
        cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
        // The blanks around the name are deliberate: cs::name is expected to give "Camera Adobe
        // RGB" without them.
        cmsMLUsetASCII(mlu, "en", "US", "  Camera Adobe RGB  ");
        cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
        cmsMLUfree(mlu);
    } else {
        // Writing null removes the tag. Without this the profile would keep the default
        // description that cmsCreateRGBProfile puts in, and would not be unnamed.
        cmsWriteTag(h, cmsSigProfileDescriptionTag, nullptr);
    }
    return save(h);
}

TEST(ExportColorSpace, BuiltInProfilesCarryTheirNames) {
    struct Case {
        ColorSpace space;
        const char* name;
    };
    for (auto c : {Case{ColorSpace::DisplayP3, "Display P3"}, Case{ColorSpace::AdobeRgb, "Adobe RGB (1998)"},
                   Case{ColorSpace::ProPhoto, "ProPhoto RGB"}}) {
        auto target = cs::profile(c.space, std::nullopt);
        ASSERT_TRUE(target);
        EXPECT_EQ(cs::name(*target), c.name);
        // The embedded bytes parse back to the same description.
        cmsHPROFILE h = cmsOpenProfileFromMem(target->icc->data(), cmsUInt32Number(target->icc->size()));
        ASSERT_TRUE(h);
        char buf[64] = {};
        cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", buf, sizeof buf);
        EXPECT_STREQ(buf, c.name);
        cmsCloseProfile(h);
    }
    // Neither gives a target here: sRGB although srgb_icc has bytes for it, and Original because
    // it is passed no profile.
    EXPECT_FALSE(cs::profile(ColorSpace::Srgb, std::nullopt));
    EXPECT_FALSE(cs::profile(ColorSpace::Original, std::nullopt));
    EXPECT_FALSE(cs::srgb_icc().empty());
}

TEST(ExportColorSpace, OnlyRealWideProfilesAreKept) {
    // Four inputs that give nothing: no profile, the sRGB one, four bytes that are far short of an
    // ICC header, and a grey profile instead of an RGB one.
    EXPECT_FALSE(cs::wide_profile(std::nullopt));
    EXPECT_FALSE(cs::wide_profile(cs::srgb_icc()));
    EXPECT_FALSE(cs::wide_profile(std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_FALSE(cs::wide_profile(save(cmsCreateGrayProfile(cmsD50_xyY(), cmsBuildGamma(nullptr, 2.2)))));
    // sRGB primaries with a curve within 0.002 of sRGB's count as sRGB.
    {
        cmsCIExyY white{0.3127, 0.3290, 1.0};
        cmsCIExyYTRIPLE prim{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
        // Parametric type 4 takes {g, a, b, c, d}: (aX + b)^g from d upwards and cX below it. At X
        // = 0.5 that is (0.555 / 1.055)^2.4, about 0.2140.
        const double p[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        cmsToneCurve* c = cmsBuildParametricToneCurve(nullptr, 4, p);
        cmsToneCurve* curves[3] = {c, c, c};
        EXPECT_FALSE(cs::wide_profile(save(cmsCreateRGBProfile(&white, &prim, curves))));
        cmsFreeToneCurve(c);
    }
    auto adobe = adobe_like(true);
    auto wide = cs::wide_profile(adobe);
    ASSERT_TRUE(wide);
    EXPECT_EQ(*wide->icc, adobe);  // the photo's own bytes, unchanged
    EXPECT_EQ(cs::name(*wide), "Camera Adobe RGB");
}

TEST(ExportColorSpace, ConverterClampsAndEncodesWithTheTargetCurve) {
    auto wide = cs::wide_profile(adobe_like(true));
    ASSERT_TRUE(wide);
    auto conv = export_::to_profile(*wide);
    ASSERT_TRUE(conv) << conv.error();
    // Five sRGB-encoded pixels, converted in place: white, black, one above the range, mid grey,
    // and one with a NaN and a negative channel.
    std::vector<float> px = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 2.0f, 2.0f, 2.0f, 0.5f, 0.5f, 0.5f,
                             std::nanf(""), -0.3f, 0.2f};
    ASSERT_TRUE(conv->convert(px));
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(px[c], 1.0f, 2e-3f);
        EXPECT_NEAR(px[3 + c], 0.0f, 1e-6f);
        EXPECT_NEAR(px[6 + c], 1.0f, 2e-3f) << "above 1 is clamped before encoding";
    }
    // Neutral grey: linear sRGB 0.2140 re-encoded with exponent 256/563.
    const float linear = std::pow((0.5f + 0.055f) / 1.055f, 2.4f);
    // 0.2140 to the power 256/563 is about 0.4961. The tolerance is tight enough to tell this from
    // an untouched 0.5, which is 0.0039 away.
    EXPECT_NEAR(px[9], std::pow(linear, 256.0f / 563.0f), 3e-3f);
    // No exact value is asked of the bad pixel. All three channels are checked because a matrix
    // would spread one NaN to each of them.
    for (int k = 12; k < 15; ++k) EXPECT_TRUE(std::isfinite(px[k]) && px[k] >= 0.0f && px[k] <= 1.0f);

    auto p3 = export_::to_profile(*cs::profile(ColorSpace::DisplayP3, std::nullopt));
    ASSERT_TRUE(p3);
    // The P3 red primary is more saturated, so sRGB red needs less than full red plus some green
    // there: about 0.918 and 0.200 once encoded.
    std::vector<float> red = {1.0f, 0.0f, 0.0f};
    ASSERT_TRUE(p3->convert(red));
    EXPECT_LT(red[0], 0.95f);  // sRGB red lies inside P3
    EXPECT_GT(red[1], 0.1f);
}

TEST(ExportColorSpace, OriginalNameOfAnUnnamedWideProfileIsNotSrgb) {
    i18n::set_language(i18n::Lang::English);
    const auto icc = adobe_like(false);
    auto unnamed = cs::wide_profile(icc);
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(cs::name(*unnamed), std::nullopt);
    // A photo carrying it is labelled neutrally, never as sRGB.
    export_::SampleInfo info;
    info.width = 1;
    info.height = 1;
    // The six zero bytes are one black pixel: three channels of 16 bits.
    auto tiff = export_::tiff_bytes(info, std::vector<std::uint8_t>(6, 0), 16, icc, metadata::Metadata{});
    ASSERT_TRUE(tiff);
    const auto path = testing_support::fresh_dir("original_name") / "unnamed.tif";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // original_name opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(tiff->data()), std::streamsize(tiff->size()));
    EXPECT_EQ(cs::original_name(path), "Original profile");
}

TEST(ExportColorSpace, TextForm) {
    EXPECT_EQ(cs::from_text("ProPhoto"), ColorSpace::ProPhoto);
    // The match is exact: other capitals are refused, and so is a number that might pass for an
    // enum value.
    EXPECT_EQ(cs::from_text("Prophoto"), std::nullopt);
    EXPECT_EQ(cs::from_text("3"), std::nullopt);
    EXPECT_EQ(cs::to_text(ColorSpace::DisplayP3), "DisplayP3");
}

}  // namespace

namespace {

// The samples of a written 16-bit TIFF as 0..1 values, and its embedded profile.
struct ReadBack {
    std::vector<float> values;
    std::vector<std::uint8_t> icc;
};
// Reads the first row only, which is the whole picture for the one-row files written here. If the
// file does not open both members stay empty, and a failed row read leaves the values empty, so
// the caller's size check catches either.
ReadBack read_tiff16(const std::filesystem::path& path, std::uint32_t width) {
    ReadBack out;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return out;
    // libtiff writes a full scanline into this buffer, so it must hold three 16-bit samples for
    // each pixel of the file's width.
    std::vector<std::uint16_t> row(width * 3);
    if (TIFFReadScanline(tif, row.data(), 0) == 1)
        for (auto v : row) out.values.push_back(float(v) / 65535.0f);
    std::uint32_t n = 0;
    void* data = nullptr;
    // The profile bytes belong to libtiff and go away with the handle, so they are copied before
    // TIFFClose.
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &n, &data))
        out.icc.assign(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + n);
    TIFFClose(tif);
    return out;
}

// Linear Rec.709 light written in each wide space reads back, through the
// colour engine and the file's own embedded profile, as the same colour.
TEST(ExportColorSpace, LinearRec709WrittenInAWideSpaceReadsBackAsTheSameColour) {
    const auto dir = testing_support::fresh_dir("wide_numbers");
    // Linear Rec.709 values: red, green, blue, a mid colour, grey.
    const std::vector<float> linear = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.2f, 0.5f, 0.05f, 0.18f, 0.18f, 0.18f};
    std::vector<float> encoded;
    // write is handed sRGB-encoded values, so the linear ones are encoded first. 0.18 becomes
    // 1.055 * 0.18^(1/2.4) - 0.055, about 0.4614.
    for (float v : linear)
        encoded.push_back(v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f);
    const std::uint32_t width = std::uint32_t(linear.size() / 3);

    // A linear profile with the Rec.709 primaries, independent of the writer's.
    cmsCIExyY d65{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE rec709{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    // Gamma 1 is the identity, so numbers fed through this profile are taken as linear light.
    cmsToneCurve* one = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* lin_curves[3] = {one, one, one};
    cmsHPROFILE lin709 = cmsCreateRGBProfile(&d65, &rec709, lin_curves);
    cmsFreeToneCurve(one);

    for (auto space : {ColorSpace::DisplayP3, ColorSpace::AdobeRgb, ColorSpace::ProPhoto}) {
        SCOPED_TRACE(std::string(cs::to_text(space)));
        export_::WriteSettings s;
        s.format = export_::ExportFormat::Tiff16;
        s.color_space = space;
        const auto path = dir / (std::string(cs::to_text(space)) + ".tif");
        auto written = export_::write(path, width, 1, encoded, s, std::nullopt,
                                      film::params::FilmParams::defaults_for(film::stock::Stock::Portra400));
        ASSERT_TRUE(written) << written.error();
        const auto back = read_tiff16(path, width);
        ASSERT_EQ(back.values.size(), linear.size());
        cmsHPROFILE embedded = cmsOpenProfileFromMem(back.icc.data(), cmsUInt32Number(back.icc.size()));
        ASSERT_TRUE(embedded);
        char description[64] = {};
        cmsGetProfileInfoASCII(embedded, cmsInfoDescription, "en", "US", description, sizeof description);
        EXPECT_EQ(std::string(description), *cs::name(*cs::profile(space, std::nullopt)));
        // The expected values come from the profile found in the file, not from the writer's own
        // conversion. Relative colorimetric intent maps white to white, so the 0.18 grey stays
        // neutral.
        cmsHTRANSFORM t = cmsCreateTransform(lin709, TYPE_RGB_FLT, embedded, TYPE_RGB_FLT,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
        ASSERT_TRUE(t);
        std::vector<float> expected(linear.size());
        cmsDoTransform(t, linear.data(), expected.data(), width);
        cmsDeleteTransform(t);
        cmsCloseProfile(embedded);
        // The float transform can land slightly outside 0..1, which 16-bit samples cannot hold,
        // hence the clamp on the expected side.
        for (std::size_t i = 0; i < linear.size(); ++i)
            EXPECT_NEAR(back.values[i], std::clamp(expected[i], 0.0f, 1.0f), 1.5e-3f) << "value " << i;
        // Fixed numbers are checked as well, because the comparison above leans on the embedded
        // profile: a wrong profile used for both writing and embedding would cancel out there.
        if (space == ColorSpace::DisplayP3) {
            // Rec.709 red in P3: linear (0.8225, 0.0332, 0.0171), sRGB-curve encoded.
            EXPECT_NEAR(back.values[0], 0.9175f, 2e-3f);
            EXPECT_NEAR(back.values[1], 0.2003f, 2e-3f);
            EXPECT_NEAR(back.values[2], 0.1387f, 2e-3f);
        }
    }
    // The linear profile serves all three spaces, so it is closed only after the loop.
    cmsCloseProfile(lin709);
}

}  // namespace

namespace {

// An RGB profile described by look-up tables only: a gamma of 1.8 and the
// sRGB primaries as AToB0 and, when `reversible`, their inverse as BToA0
// (each padded with identity curves to a shape the ICC tables can hold).
std::vector<std::uint8_t> table_profile(bool reversible) {
    // Linear sRGB to D50 XYZ, in the engine's float encoding of XYZ.
    const double scale = 1.0 + 32767.0 / 32768.0;
    double m[9] = {0.4360747, 0.3850649, 0.1430804, 0.2225045, 0.7168786, 0.0606169,
                   0.0139322, 0.0971045, 0.7141733};
    for (double& v : m) v /= scale;
    // The placeholder has no tags and no useful header, so class, colour space and connection
    // space are set by hand. XYZ as connection space lets the pipeline end right after the matrix.
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 4.3);
    cmsSetDeviceClass(h, cmsSigDisplayClass);
    cmsSetColorSpace(h, cmsSigRgbData);
    cmsSetPCS(h, cmsSigXYZData);
    cmsToneCurve* g = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve* curves[3] = {g, g, g};
    cmsPipeline* a2b = cmsPipelineAlloc(nullptr, 3, 3);
    // The pipeline takes ownership of each inserted stage, so only the pipeline is freed later.
    // The stage copies the curves, so g stays ours to free.
    cmsPipelineInsertStage(a2b, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, curves));
    cmsPipelineInsertStage(a2b, cmsAT_END, cmsStageAllocMatrix(nullptr, 3, 3, m, nullptr));
    cmsPipelineInsertStage(a2b, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));  // identity
    // The tag keeps its own copy, so a2b can be freed before the profile is saved.
    cmsWriteTag(h, cmsSigAToB0Tag, a2b);
    if (reversible) {
        cmsMAT3 fwd, inv;
        // The matrix is inverted after its scaling, so the inverse already accepts scaled XYZ and
        // needs no factor of its own. Both arrays are row by row: m[5] is row 1, column 2.
        for (int r = 0; r < 3; ++r) fwd.v[r] = {{m[r * 3], m[r * 3 + 1], m[r * 3 + 2]}};
        _cmsMAT3inverse(&fwd, &inv);
        double mi[9];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) mi[r * 3 + c] = inv.v[r].n[c];
        cmsToneCurve* ig = cmsBuildGamma(nullptr, 1.0 / 1.8);
        cmsToneCurve* icurves[3] = {ig, ig, ig};
        cmsPipeline* b2a = cmsPipelineAlloc(nullptr, 3, 3);
        // Same steps as the forward table in reverse order: the inverse matrix back to linear RGB,
        // then the power 1/1.8 that undoes the 1.8 curve.
        cmsPipelineInsertStage(b2a, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));  // identity
        cmsPipelineInsertStage(b2a, cmsAT_END, cmsStageAllocMatrix(nullptr, 3, 3, mi, nullptr));
        cmsPipelineInsertStage(b2a, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, icurves));
        cmsFreeToneCurve(ig);
        cmsWriteTag(h, cmsSigBToA0Tag, b2a);
        cmsPipelineFree(b2a);
    }
    cmsPipelineFree(a2b);
    cmsFreeToneCurve(g);
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", "Table RGB");
    cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    // The matrix rows sum to about (0.9642, 1, 0.8252), which is D50, so device white and the
    // stated white point agree.
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    return save(h);
}

TEST(ExportColorSpace, TableProfilesGoThroughTheEngineOrFailWithItsText) {
    i18n::set_language(i18n::Lang::English);
    // Reversible: the engine's transform, fed values clamped to 0..1 first.
    const auto tbl = table_profile(true);
    auto wide = cs::wide_profile(tbl);
    ASSERT_TRUE(wide);
    EXPECT_EQ(cs::name(*wide), "Table RGB");
    auto conv = export_::to_profile(*wide);
    ASSERT_TRUE(conv) << conv.error();
    // Three pixels: mid grey, one with channels on both sides of the range, and white.
    std::vector<float> px = {0.5f, 0.5f, 0.5f, 1.4f, -0.2f, 0.3f, 1.0f, 1.0f, 1.0f};
    ASSERT_TRUE(conv->convert(px));
    // Grey 0.5 in sRGB is its linear light to the power 1/1.8 here; the
    // out-of-range one equals its clamp.
    const float grey = std::pow(std::pow((0.5f + 0.055f) / 1.055f, 2.4f), 1.0f / 1.8f);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(px[c], grey, 0.01f) << c;
        EXPECT_NEAR(px[6 + c], 1.0f, 0.02f) << c;
    }
    // The second pixel clamped by hand: 1.4 to 1, -0.2 to 0, 0.3 kept. It runs through the same
    // converter, so the results can be held to 1e-6 where table rounding would otherwise matter.
    std::vector<float> clamped = {1.0f, 0.0f, 0.3f};
    ASSERT_TRUE(conv->convert(clamped));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[3 + c], clamped[c], 1e-6f);

    // Only a forward table: no transform into it, the export fails with the
    // catalog text and leaves nothing behind.
    const auto icc = table_profile(false);
    // wide_profile still accepts the one-way profile; the refusal comes only when a converter into
    // it is asked for.
    auto one_way = cs::wide_profile(icc);
    ASSERT_TRUE(one_way);
    auto refused = export_::to_profile(*one_way);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("Couldn’t convert to the original TIFF’s profile: ")) << refused.error();

    const auto dir = testing_support::fresh_dir("one_way_profile");
    export_::SampleInfo info;
    info.width = 1;
    info.height = 1;
    auto tiff = export_::tiff_bytes(info, std::vector<std::uint8_t>(6, 0), 16, icc, metadata::Metadata{});
    ASSERT_TRUE(tiff);
    const auto source = dir / "source.tif";
    std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(tiff->data()), std::streamsize(tiff->size()));
    export_::WriteSettings s;
    s.format = export_::ExportFormat::Tiff16;
    // Original takes its profile from the source photo, so the source must be written with the
    // one-way profile before this export starts.
    s.color_space = ColorSpace::Original;
    auto written = export_::write(dir / "out", 1, 1, std::vector<float>{0.5f, 0.5f, 0.5f}, s, source,
                                  film::params::FilmParams::defaults_for(film::stock::Stock::Portra400));
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().starts_with("Couldn’t convert")) << written.error();
    EXPECT_FALSE(std::filesystem::exists(dir / "out.tif")) << "the reserved name is given up";
}

}  // namespace
