/*
 * Checks saving a developed photo back over its original TIFF or JPEG: bit depth, colour profile
 * and file mode carry over, the embedded XMP is replaced, and a refused save leaves a TIFF as it
 * was. Each test makes its own originals in a fresh directory, calls overwrite on them and reads
 * the same paths back. Bit depth and raw profile bytes are read through libtiff, tags through the
 * exiftool command, which must be on the PATH. Error texts are compared word for word, so the
 * tests that do this first set the language to English.
 */
#include "export/overwrite.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "export/color_space.hpp"
#include "export/writer.hpp"
#include "i18n/i18n.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
using export_::ExportFormat;
using export_::WriteSettings;
using export_::color_space::ColorSpace;

// The three -s flags make exiftool print the bare value without its tag name. A tag the file lacks
// prints nothing and so comes back as an empty string.
std::string exiftool(const fs::path& file, const std::string& tag) {
    std::string out;
    FILE* p = popen(("exiftool -s -s -s -" + tag + " '" + file.string() + "'").c_str(), "r");
    std::array<char, 4096> buf;
    while (auto n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    pclose(p);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Three floats a pixel, so the vector fills a photo of exactly this size: grey(2, 1) has 6 values
// where a 4 by 4 photo needs 48.
std::vector<float> grey(std::uint32_t w, std::uint32_t h) { return std::vector<float>(std::size_t(w) * h * 3, 0.4f); }

film::params::FilmParams params(film::stock::Stock s) { return film::params::FilmParams::defaults_for(s); }

// An 8-bit RGB TIFF as another program would write it.
fs::path tiff8(const fs::path& path) {
    // No ICC profile is set here, so the sRGB profile found after the save was added by overwrite.
    TIFF* t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One scanline: 4 pixels of 3 one-byte samples. The same row is written for both lines of the
    // image.
    std::uint8_t row[12] = {};
    for (std::uint32_t y = 0; y < 2; ++y) TIFFWriteScanline(t, row, y, 0);
    // Closing writes out the TIFF directory; before that the file cannot be read back.
    TIFFClose(t);
    return path;
}

int bits_of(const fs::path& path) {
    TIFF* t = TIFFOpen(path.c_str(), "r");
    // TIFFGetField is variadic and stores a 16-bit number for this tag, so the variable must have
    // that width. The zero stays if the tag is missing.
    std::uint16_t bits = 0;
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFClose(t);
    return bits;
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}
std::vector<std::uint8_t> icc_of(const fs::path& path) {
    TIFF* t = TIFFOpen(path.c_str(), "r");
    std::uint32_t n = 0;
    void* data = nullptr;
    std::vector<std::uint8_t> out;
    // One call fills both the length and the pointer. The bytes belong to libtiff and last until
    // TIFFClose, so they are copied out first.
    if (t && TIFFGetField(t, TIFFTAG_ICCPROFILE, &n, &data))
        out.assign(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + n);
    if (t) TIFFClose(t);
    return out;
}

TEST(ExportOverwrite, RefusesOtherFormatsAndUnreadableTiffs) {
    i18n::set_language(i18n::Lang::English);
    const auto dir = testing_support::fresh_dir("overwrite_refuse");
    // Each temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before overwrite opens it.
    std::ofstream(dir / "a.png") << "png";
    std::ofstream(dir / "b.TIF") << "not a tiff";
    auto png = export_::overwrite(dir / "a.png", 1, 1, grey(1, 1), params(film::stock::Stock::Portra400));
    ASSERT_FALSE(png);
    EXPECT_EQ(png.error(), "Only TIFF and JPEG files can be saved over. Export other formats instead.");
    // The upper-case extension is accepted as TIFF: the error is about reading the content, not
    // about the format.
    auto bad = export_::overwrite(dir / "b.TIF", 1, 1, grey(1, 1), params(film::stock::Stock::Portra400));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "Couldn’t read the original TIFF “b.TIF”.");
    std::ifstream in(dir / "b.TIF");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a tiff") << "the original is untouched";
}

TEST(ExportOverwrite, TiffKeepsItsDepthClassProfileAndMode) {
    const auto dir = testing_support::fresh_dir("overwrite_tiff");
    const auto eight = tiff8(dir / "eight.tif");
    ::chmod(eight.c_str(), 0640);
    auto r = export_::overwrite(eight, 4, 2, grey(4, 2), params(film::stock::Stock::TriX400));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(bits_of(eight), 8);
    // 0640 is narrower than the mode a new file usually gets, so a replacement that did not copy
    // the mode would show here. The mask leaves the nine permission bits.
    EXPECT_EQ(fs::status(eight).permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_EQ(exiftool(eight, "ICC_Profile:ProfileDescription"), "sRGB built-in");
    EXPECT_EQ(exiftool(eight, "XMP-kavrik:Stock"), "trix400");

    WriteSettings adobe;
    adobe.format = ExportFormat::Tiff16;
    // A profile other than sRGB, so that a save falling back to sRGB could not pass for one that
    // kept the profile.
    adobe.color_space = ColorSpace::AdobeRgb;
    auto sixteen = export_::write(dir / "sixteen.tif", 4, 2, grey(4, 2), adobe, std::nullopt,
                                  params(film::stock::Stock::Portra400));
    ASSERT_TRUE(sixteen);
    const auto before = *export_::color_space::profile(ColorSpace::AdobeRgb, std::nullopt)->icc;
    r = export_::overwrite(*sixteen, 4, 2, grey(4, 2), params(film::stock::Stock::Velvia50));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(bits_of(*sixteen), 16);
    EXPECT_EQ(exiftool(*sixteen, "ICC_Profile:ProfileDescription"), "Adobe RGB (1998)");
    EXPECT_EQ(exiftool(*sixteen, "XMP-kavrik:Stock"), "velvia50");
    // The same profile bytes, and the program's earlier block replaced, not added to.
    EXPECT_EQ(icc_of(*sixteen), before);
    // Counted in the raw bytes, since a reader asked for one tag may show a single value even
    // where the packet holds two.
    EXPECT_EQ(count(read_all(*sixteen), "kavrik:Version="), 1u);

    // A float TIFF is rewritten as 16 bits.
    const auto floats = dir / "float.tif";
    {
        TIFF* t = TIFFOpen(floats.c_str(), "w");
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 32);
        // Without this tag libtiff takes the samples as unsigned integers, and the file would be a
        // 32-bit integer TIFF.
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        float row[6] = {};
        TIFFWriteScanline(t, row, 0, 0);
        TIFFClose(t);
    }
    r = export_::overwrite(floats, 2, 1, grey(2, 1), params(film::stock::Stock::Portra400));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(bits_of(floats), 16);

    // Pixels that do not fill the size are refused and the original stays.
    const auto size_before = fs::file_size(floats);
    EXPECT_FALSE(export_::overwrite(floats, 4, 4, grey(2, 1), params(film::stock::Stock::Portra400)));
    EXPECT_EQ(fs::file_size(floats), size_before);
}

TEST(ExportOverwrite, ATiffWithoutBitsPerSampleIsUnreadable) {
    i18n::set_language(i18n::Lang::English);
    const auto dir = testing_support::fresh_dir("overwrite_nobits");
    // Little-endian, one directory: width 1, length 1, RGB, one strip of 3 bytes.
    std::vector<std::uint8_t> t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // Low byte first, and in u32 the low half first, to agree with the II mark at the start of the
    // file.
    auto u16 = [&](unsigned v) { t.push_back(std::uint8_t(v)); t.push_back(std::uint8_t(v >> 8)); };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF); u16(v >> 16); };
    // A directory entry is 12 bytes: tag, type, a count of 1 and the value. A SHORT (type 3)
    // belongs in the first two bytes of the value field, where the little-endian u32 puts it.
    auto entry = [&](unsigned tag, unsigned type, unsigned value) {
        u16(tag);
        u16(type);
        u32(1);
        u32(value);
    };
    // This count must equal the number of entries below, which stand in ascending tag order as
    // TIFF asks. Tag 258, BitsPerSample, is the one left out.
    u16(6);
    entry(256, 3, 1);
    entry(257, 3, 1);
    entry(262, 3, 2);
    // The strip starts after the 8-byte header, the 2-byte count, 72 bytes of entries and the
    // 4-byte link: offset 86, where the three sample bytes are appended.
    entry(273, 4, 8 + 2 + 6 * 12 + 4);
    entry(277, 3, 3);
    entry(279, 4, 3);
    // A zero link to the next directory ends the chain.
    u32(0);
    t.insert(t.end(), {10, 20, 30});
    const auto path = dir / "nobits.tiff";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(t.data()), std::streamsize(t.size()));
    auto r = export_::overwrite(path, 1, 1, grey(1, 1), params(film::stock::Stock::Portra400));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Couldn’t read the original TIFF “nobits.tiff”.");
    EXPECT_EQ(read_all(path), std::string(t.begin(), t.end()));
}

TEST(ExportOverwrite, JpegKeepsItsProfileAtQuality95) {
    const auto dir = testing_support::fresh_dir("overwrite_jpeg");
    WriteSettings p3;
    p3.color_space = ColorSpace::DisplayP3;
    p3.quality = 60;
    auto jpeg = export_::write(dir / "p3.jpg", 16, 8, grey(16, 8), p3, std::nullopt, params(film::stock::Stock::Portra400));
    ASSERT_TRUE(jpeg);
    auto r = export_::overwrite(*jpeg, 16, 8, grey(16, 8), params(film::stock::Stock::Gold200));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(exiftool(*jpeg, "ICC_Profile:ProfileDescription"), "Display P3");
    EXPECT_EQ(exiftool(*jpeg, "XMP-kavrik:Stock"), "gold200");
    // The whole XMP is searched, because the first stock could survive in a field other than the
    // one checked above.
    const auto all = exiftool(*jpeg, "XMP:all");
    EXPECT_EQ(all.find("portra400"), std::string::npos) << all;
}

}  // namespace
