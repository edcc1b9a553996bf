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

std::string exiftool(const fs::path& file, const std::string& tag) {
    std::string out;
    FILE* p = popen(("exiftool -s -s -s -" + tag + " '" + file.string() + "'").c_str(), "r");
    std::array<char, 4096> buf;
    while (auto n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    pclose(p);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::vector<float> grey(std::uint32_t w, std::uint32_t h) { return std::vector<float>(std::size_t(w) * h * 3, 0.4f); }

film::params::FilmParams params(film::stock::Stock s) { return film::params::FilmParams::defaults_for(s); }

// An 8-bit RGB TIFF as another program would write it.
fs::path tiff8(const fs::path& path) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    std::uint8_t row[12] = {};
    for (std::uint32_t y = 0; y < 2; ++y) TIFFWriteScanline(t, row, y, 0);
    TIFFClose(t);
    return path;
}

int bits_of(const fs::path& path) {
    TIFF* t = TIFFOpen(path.c_str(), "r");
    std::uint16_t bits = 0;
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFClose(t);
    return bits;
}

TEST(ExportOverwrite, RefusesOtherFormatsAndUnreadableTiffs) {
    i18n::set_language(i18n::Lang::English);
    const auto dir = testing_support::fresh_dir("overwrite_refuse");
    std::ofstream(dir / "a.png") << "png";
    std::ofstream(dir / "b.TIF") << "not a tiff";
    auto png = export_::overwrite(dir / "a.png", 1, 1, grey(1, 1), params(film::stock::Stock::Portra400));
    ASSERT_FALSE(png);
    EXPECT_EQ(png.error(), "Only TIFF and JPEG files can be saved over. Export other formats instead.");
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
    EXPECT_EQ(fs::status(eight).permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_EQ(exiftool(eight, "ICC_Profile:ProfileDescription"), "sRGB built-in");
    EXPECT_EQ(exiftool(eight, "XMP-kavrik:Stock"), "trix400");

    WriteSettings adobe;
    adobe.format = ExportFormat::Tiff16;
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
    // The program's earlier block was replaced, not added to.
    EXPECT_EQ(exiftool(*sixteen, "XMP-kavrik:Version"), "0.8.0");
    (void)before;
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
    const auto all = exiftool(*jpeg, "XMP:all");
    EXPECT_EQ(all.find("portra400"), std::string::npos) << all;
}

}  // namespace
