// Colour profiles: the form chosen for real profiles, curve sampling, the
// broken-profile test, parse limits on hostile profiles and the tag lookups.
#include "decode/profile.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "decode/decode.hpp"
#include "decode/fixtures.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using fixtures::save_profile;
using Form = decode::Linearize::Form;

const fs::path icc_dir = "/usr/share/color/icc";

// sRGB primaries with the given curve on all three channels; `red` replaces the red colorant.
Bytes rgb_profile(cmsToneCurve* curve, const cmsCIEXYZ* red = nullptr) {
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE prim{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    // The curve stays the caller's to free. Once this function has returned, the profile exists as
    // bytes and no longer needs it.
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &prim, curves);
    // Writing the tag again after the profile is built replaces just the red colorant and leaves
    // the curves and the other two colorants as they were.
    if (red) cmsWriteTag(p, cmsSigRedColorantTag, red);
    return save_profile(p);
}

// ICC numbers are big-endian. Each byte is widened before the shift because a byte of 128 or more
// shifted by 24 would not fit a signed int. The caller must make sure that four bytes exist at the
// position.
std::uint32_t be32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
// The inverse of be32, used to forge fields: 1,000,000 is stored as 00 0F 42 40.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
// The offset of a tag's data, or 0.
std::size_t tag_offset(const Bytes& b, const char* sig) {
    // A 128-byte header comes first, then the tag count, then from byte 132 entries of 12 bytes:
    // signature, offset, size. For i = 2 the signature is at 156 and the offset at 160. Offset 0
    // would lie in the header, so 0 can stand for "not found". A complete tag table is expected.
    const std::uint32_t n = be32(b, 128);
    for (std::uint32_t i = 0; i < n; ++i)
        if (std::memcmp(&b[132 + i * 12], sig, 4) == 0) return be32(b, 136 + i * 12);
    return 0;
}

TEST(Profile, FormsOfInstalledProfiles) {
    struct Case {
        const char* file;
        Form form;
    };
    const std::vector<Case> cases = {
        {"sRGB.icc", Form::Matrix},
        {"compatibleWithAdobeRGB1998.icc", Form::Matrix},
        {"LStar-RGB.icc", Form::Matrix},
        {"Gray.icc", Form::Gray},
        {"Gray-CIE_L.icc", Form::Gray},
        {"ITULab.icc", Form::Fallback},   // Lab data
        {"LCMSLABI.ICM", Form::Fallback},
        {"LCMSXYZI.ICM", Form::Fallback},
    };
    for (const Case& c : cases) {
        const Bytes bytes = fixtures::read_bytes(icc_dir / c.file);
        // Stops the test when the profile is not installed, so that an empty read is not mistaken
        // for a wrong form.
        ASSERT_FALSE(bytes.empty()) << c.file;
        EXPECT_TRUE(decode::within_parse_limits(bytes)) << c.file;
        EXPECT_EQ(decode::Linearize::of(bytes).form, c.form) << c.file;
        EXPECT_FALSE(decode::is_broken_profile(bytes)) << c.file;
    }
    // The press profile is optional, so this case is passed over where there is none.
    if (auto cmyk = fixtures::press_cmyk_icc()) {
        EXPECT_EQ(decode::Linearize::of(*cmyk).form, Form::Fallback);
    }
    // NoProfile covers both a missing profile and bytes that do not parse. Fallback, as in the
    // cases above, is for a profile that parses but whose colour space is not one the other forms
    // take.
    EXPECT_EQ(decode::Linearize::of(std::nullopt).form, Form::NoProfile);
    EXPECT_EQ(decode::Linearize::of(Bytes(500, 7)).form, Form::NoProfile);
}

TEST(Profile, EngineFormAgreesWithTheMatrixWhereTheyOverlap) {
    // A zero red colorant rules out the matrix path; with red at 0 in the
    // input both forms must give the same light.
    cmsToneCurve* g = cmsBuildGamma(nullptr, 2.2);
    const cmsCIEXYZ zero{0, 0, 0};
    const Bytes matrix = rgb_profile(g), engine = rgb_profile(g, &zero);
    // Both profiles have been saved to bytes by now, so the curve can go before they are parsed.
    cmsFreeToneCurve(g);
    auto m = decode::Linearize::of(matrix), e = decode::Linearize::of(engine);
    ASSERT_EQ(m.form, Form::Matrix);
    ASSERT_EQ(e.form, Form::Engine);
    // Three RGB pixels, each with red at 0, so the altered colorant has nothing to multiply. b is
    // copied from a in the same declaration, before apply changes either of them in place.
    std::vector<float> a = {0, 0.2f, 0.9f, 0, 1, 0, 0, 0.5f, 0.5f}, b = a;
    m.apply(a);
    e.apply(b);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 2e-3f) << i;
}

TEST(Profile, OneEntryGammaCurveSamples) {
    // A 'curv' of one entry 563 is the power 563 / 256 = 2.19921875.
    cmsToneCurve* c = cmsBuildGamma(nullptr, 563.0 / 256.0);
    auto lin = decode::Linearizer::new_(c);
    // The curve is freed before the table is read, which holds because the linearizer keeps its
    // own 65,536 samples.
    cmsFreeToneCurve(c);
    ASSERT_TRUE(lin);
    EXPECT_FLOAT_EQ(lin->table[65535], 1.0f);
    // Index 32,768 stands for the input 32,768 / 65,535, just above one half, so the expected
    // power is taken of that and not of 0.5.
    EXPECT_NEAR(lin->table[32768], std::pow(32768.0 / 65535.0, 2.19921875), 1e-6);
}

TEST(Profile, LinearizerLookup) {
    decode::Linearizer lin;
    lin.table.resize(65536);
    for (int i = 0; i < 65536; ++i) lin.table[i] = static_cast<float>(i) / 65535.0f;
    // The last two entries are set 0.01 apart to make the slope past the end easy to recognise. An
    // input of 2.0 lies 65,535 steps beyond the last entry, so the line reaches 1 + 65,535 × 0.01
    // = 656.35. Negative and NaN inputs take the first entry instead.
    lin.table[65534] = 0.99f;
    lin.table[65535] = 1.0f;
    EXPECT_NEAR(lin(2.0f), 656.35f, 0.01f);  // the last step continued as a line
    EXPECT_EQ(lin(-3.0f), lin.table[0]);
    EXPECT_EQ(lin(std::nanf("")), lin.table[0]);
    // This falls between entries, at position 16,383.75, so the answer comes from interpolation on
    // the even ramp.
    EXPECT_NEAR(lin(0.25f), 0.25f, 1e-6f);
}

TEST(Profile, BrokenCurvesAreFound) {
    const double inverse = -1.0;  // x^-1: infinite at 0
    cmsToneCurve* bad = cmsBuildParametricToneCurve(nullptr, 1, &inverse);
    EXPECT_TRUE(decode::Linearizer::is_broken(bad));
    const Bytes broken_rgb = rgb_profile(bad);
    cmsFreeToneCurve(bad);
    EXPECT_TRUE(decode::is_broken_profile(fixtures::gray_icc(-1.0)));
    EXPECT_TRUE(decode::is_broken_profile(broken_rgb));
    EXPECT_EQ(decode::Linearize::of(broken_rgb).form, Form::Engine);  // curves unusable: not the matrix
    EXPECT_FALSE(decode::is_broken_profile(fixtures::gray_icc(2.2)));
    EXPECT_FALSE(decode::is_broken_profile(fixtures::read_bytes(icc_dir / "ITULab.icc")));
    // Bytes that do not parse are not called broken. The word is kept for profiles that can be
    // read but whose curves are unusable, and the Lab profile above does not count either.
    EXPECT_FALSE(decode::is_broken_profile(Bytes(200, 1)));
}

TEST(Profile, HostileProfilesDoNotParse) {
    const Bytes srgb = fixtures::read_bytes(icc_dir / "sRGB.icc");
    const std::size_t trc = tag_offset(srgb, "rTRC");
    ASSERT_GT(trc, 0u);
    // The edits below write at fixed offsets inside this tag: a 'curv' has its type, four reserved
    // bytes, then the entry count at + 8. Another type there would make the forged fields
    // meaningless.
    ASSERT_EQ(std::memcmp(&srgb[trc], "curv", 4), 0);

    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    Bytes b = srgb;
    put32(b, trc + 8, 1'000'000);  // a curve claiming a million entries
    cases.push_back({"curve entries", b});
    b = srgb;
    // Added to a tag size of 16 or more in 32 bits, this offset wraps round to a small number, so
    // the bound has to be checked without that wrap.
    put32(b, 136, 0xFFFFFFF0u);  // first tag's offset near 4 GiB
    cases.push_back({"tag offset", b});
    b = srgb;
    put32(b, 140, 0xFFFFFFFFu);  // first tag's size
    cases.push_back({"tag size", b});
    b = srgb;
    // 0x10000000 entries of 12 bytes would need a table of 3 GiB, far more than the profile holds.
    put32(b, 128, 0x10000000u);  // tag count
    cases.push_back({"tag count", b});
    cases.push_back({"too short", Bytes(srgb.begin(), srgb.begin() + 100)});
    // One byte over the limit, filled with zeros.
    cases.push_back({"too large", Bytes(decode::max_profile_bytes + 1, 0)});
    // A lut16 with a 255-point grid over 15 inputs: 255^15 entries from a few bytes.
    b = srgb;
    // The table type replaces the curve inside the rTRC tag, so the check has to go by the data's
    // own type and not by the tag's name. Bytes 8, 9 and 10 are the inputs, outputs and grid
    // points. The entry count passes 64 bits at the ninth factor of 255, so a plain product would
    // wrap.
    std::memcpy(&b[trc], "mft2", 4);
    b[trc + 8] = 15;
    b[trc + 9] = 3;
    b[trc + 10] = 255;
    cases.push_back({"clut grid", b});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The four answers must agree: a profile over the limits is not parsed, is treated as no
        // profile, and is not called broken.
        EXPECT_FALSE(decode::within_parse_limits(c.bytes));
        EXPECT_FALSE(decode::parse_profile(c.bytes));
        EXPECT_EQ(decode::Linearize::of(c.bytes).form, Form::NoProfile);
        EXPECT_FALSE(decode::is_broken_profile(c.bytes));
    }
}

// Found by the profile fuzz target: a data colour space outside the ICC
// list was held in the colour library's enum type (undefined behaviour).
TEST(Profile, AnUnknownColourSpaceFallsBackToTheSrgbCurve) {
    const Bytes bytes = fixtures::read_bytes(fs::path(KAVRIK_TEST_DATA) / "decode/profile-unknown-colour-space.icc");
    // The profile has to parse, otherwise the form would be NoProfile and the test would miss the
    // colour space it is about.
    ASSERT_TRUE(decode::parse_profile(bytes));
    EXPECT_EQ(decode::Linearize::of(bytes).form, Form::Fallback);
    EXPECT_FALSE(decode::is_broken_profile(bytes));
}

TEST(Profile, OnlyFiniteAndTheSrgbCurve) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> v = {std::nanf(""), inf, -inf, 3.0f, -7.0f};
    decode::only_finite(v);
    // NaN becomes 0, plus infinity becomes 65,504, the largest half-float, and minus infinity
    // becomes −1. Finite values pass unchanged even outside 0 to 1.
    EXPECT_EQ(v, (std::vector<float>{0.0f, 65504.0f, -1.0f, 3.0f, -7.0f}));
    EXPECT_NEAR(decode::srgb_curve(128.0f / 255.0f), 0.2158f, 1e-4f);
    // The curve is not clamped: above 1 the power goes on, below 0 the straight part does, and NaN
    // comes out as NaN. Replacing NaN is left to only_finite.
    EXPECT_NEAR(decode::srgb_curve(2.0f), std::pow(2.055f / 1.055f, 2.4f), 1e-5f);
    EXPECT_NEAR(decode::srgb_curve(-0.5f), -0.5f / 12.92f, 1e-7f);
    EXPECT_TRUE(std::isnan(decode::srgb_curve(std::nanf(""))));
}

TEST(Profile, TagLookupsOnFiles) {
    const fs::path dir = testing_support::fresh_dir("profile");
    const Bytes icc = fixtures::read_bytes(icc_dir / "sRGB.icc");
    fixtures::Tiff t;
    t.width = 2;
    t.height = 2;
    t.spp = 4;
    t.bytes.assign(16, 200);
    t.icc = icc;
    struct Case {
        std::optional<int> extra;
        bool associated;
    };
    // These are the values of TIFF's ExtraSamples tag: 1 is associated alpha, 2 unassociated, 0
    // unspecified, and nullopt leaves the tag out. Only 1 may count as associated. The profile was
    // set before the loop, so the last file written still carries it for the lookups below.
    for (const Case& c : {Case{1, true}, Case{2, false}, Case{0, false}, Case{std::nullopt, false}}) {
        t.extra = c.extra;
        fixtures::write_tiff(dir / "a.tif", t);
        EXPECT_EQ(decode::associated_alpha(dir / "a.tif"), c.associated) << c.extra.value_or(-1);
    }
    EXPECT_EQ(decode::tiff_icc_profile(dir / "a.tif"), icc);
    EXPECT_EQ(decode::icc_profile(dir / "a.tif"), icc);

    fixtures::Png p;
    p.width = 1;
    p.height = 1;
    p.channels = 4;
    p.samples = {1, 2, 3, 4};
    p.icc = icc;
    fixtures::write_png(dir / "a.png", p);
    // PNG alpha is unassociated by definition. The TIFF lookup finds nothing in a PNG that does
    // carry a profile, while icc_profile picks the reader to suit the format.
    EXPECT_FALSE(decode::associated_alpha(dir / "a.png"));
    EXPECT_EQ(decode::tiff_icc_profile(dir / "a.png"), std::nullopt);
    EXPECT_EQ(decode::icc_profile(dir / "a.png"), icc);

    fixtures::Jpeg j;
    j.width = 8;
    j.height = 8;
    j.samples.assign(8 * 8 * 3, 5);
    j.icc = icc;
    fixtures::write_jpeg(dir / "a.jpg", j);
    EXPECT_EQ(decode::icc_profile(dir / "a.jpg"), icc);
    // A missing file gives an empty answer, the same as a photo without a profile.
    EXPECT_EQ(decode::icc_profile(dir / "missing.jpg"), std::nullopt);
}

}  // namespace
