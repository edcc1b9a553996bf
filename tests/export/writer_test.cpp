/*
 * Checks how finished pixels become a JPEG or TIFF on disk: extension rules, rounding to samples,
 * colour conversion, the metadata and profile carried over from a source photo, and what remains
 * after a failed write. The earlier tests largely write a synthetic ramp into a fresh directory
 * and read the file back with exiftool, tiffinfo or libtiff, so both commands must be on the PATH.
 * The later ones compare results: stripes compressed early, samples made in bands and files
 * written during the render must match what the plain calls give.
 */
#include "export/writer.hpp"

#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop
#include <tiffio.h>

#include <array>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>
#include <fstream>
#include <optional>

#include <jpeglib.h>

#include "export/color_space.hpp"
#include "i18n/i18n.hpp"
#include "metadata/metadata.hpp"
#include "support/sandbox.hpp"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

using export_::ExportFormat;
using export_::WriteSettings;
using export_::color_space::ColorSpace;
namespace fs = std::filesystem;

// Returns what the command prints on standard output. Standard error is not captured, so a caller
// that wants it adds 2>&1, and a pipe that cannot be opened gives an empty string.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    while (auto n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    pclose(p);
    return out;
}
// Gives the bare value of one tag. A missing tag gives an empty string, which the tests use to
// show that a field was left out. A # after the tag name asks exiftool for the plain number, so
// Orientation# gives 1 instead of a phrase.
std::string exiftool(const fs::path& file, const std::string& tag) {
    auto out = run("exiftool -s -s -s -" + tag + " '" + file.string() + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// exiftool's validation warnings about the file's structure (offsets,
// formats, order), leaving out tags the EXIF standard merely recommends.
std::string structural_warnings(const fs::path& file) {
    // -a keeps warnings of the same name apart, so each one is printed on its own line.
    const auto out = run("exiftool -validate -warning -a -s -s -s '" + file.string() + "'");
    std::string kept;
    std::size_t at = 0;
    while (at < out.size()) {
        auto end = out.find('\n', at);
        // The last line may lack a newline; taking the end of the text still lets the loop finish,
        // because at then moves past the size.
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        // OK and the lines ending in a count of warnings are exiftool's summary, not findings, so
        // a sound file leaves an empty result.
        if (line == "OK" || line.ends_with("Warnings") || line.ends_with("Warning") || line.starts_with("Missing required"))
            continue;
        kept += line + "\n";
    }
    return kept;
}

std::vector<std::uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A grey ramp with values outside 0..1 as the renderer may give them.
std::vector<float> ramp(std::uint32_t w, std::uint32_t h) {
    std::vector<float> px(std::size_t(w) * h * 3);
    // Runs from -0.1 up to 96 / 80 - 0.1 = 1.1 and repeats after 97 values. A value depends on its
    // index alone, so ramp(w, 1) equals the first row of ramp(w, h), which the TIFF test relies
    // on.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = float(i % 97) / 80.0f - 0.1f;
    return px;
}

film::params::FilmParams params() {
    auto p = film::params::FilmParams::defaults_for(film::stock::Stock::Portra400);
    // A fixed seed, since tests that compare whole files need the same parameters written into
    // both.
    p.grain_seed = film::params::GrainSeed::of_number(7);
    return p;
}

// A camera JPEG to export from: EXIF the keep rules must sort.
fs::path camera_source(const fs::path& dir) {
    export_::SampleInfo info;
    info.width = 32;
    info.height = 24;
    std::vector<std::uint8_t> samples(32 * 24 * 3, 100);
    // The program's own encoder makes a bare JPEG first, and Exiv2 then adds the EXIF to that
    // file, so no sample photo has to be stored with the tests.
    auto jpeg = export_::encode_jpeg(info, samples, 90, {}, metadata::Metadata{});
    const auto path = dir / "IMG_0042.jpg";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg->data()), std::streamsize(jpeg->size()));
    auto image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    auto& exif = image->exifData();
    exif["Exif.Image.Make"] = "Canon";
    exif["Exif.Image.Model"] = "Canon EOS R5";
    // This orientation and the width of 6000 below are wrong for any exported picture here, so
    // copying them would show: the tests expect orientation 1 and the real width.
    exif["Exif.Image.Orientation"] = uint16_t(6);
    exif["Exif.Image.Software"] = "Other editor";
    exif["Exif.Photo.PixelXDimension"] = uint32_t(6000);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    // Nine bytes of undefined type stand in for a maker note, which an export has to drop.
    Exiv2::DataValue maker(Exiv2::undefined);
    maker.read(reinterpret_cast<const Exiv2::byte*>("MAKERNOTE"), 9);
    exif.add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &maker);
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    // Degrees, minutes and seconds: 48 + 51 / 60 = 48.85, the number the tests read back.
    exif["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 0/1";
    // Nothing set above reaches the file before this call.
    image->writeMetadata();
    return path;
}

TEST(ExportCheckedPath, CompletesOrRefusesExtensions) {
    i18n::set_language(i18n::Lang::English);
    struct Case {
        const char* path;
        ExportFormat format;
        const char* expected;
        bool added;
    };
    // A trailing dot counts as no extension, so "photo." becomes photo.jpg and not photo..jpg. A
    // name that is just ".jpg" is a hidden file without an extension and becomes .jpg.jpg. Upper
    // case is accepted and kept as typed.
    for (auto c : {Case{"/o/photo", ExportFormat::Jpeg, "/o/photo.jpg", true},
                   Case{"/o/photo.JPEG", ExportFormat::Jpeg, "/o/photo.JPEG", false},
                   Case{"/o/photo.", ExportFormat::Jpeg, "/o/photo.jpg", true},
                   Case{"/o/.jpg", ExportFormat::Jpeg, "/o/.jpg.jpg", true},
                   Case{"/o/a.TIFF", ExportFormat::Tiff16, "/o/a.TIFF", false},
                   Case{"/o/a", ExportFormat::Tiff16, "/o/a.tif", true}}) {
        auto r = export_::checked_path(c.path, c.format);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->path, fs::path(c.expected));
        // Whether the extension was added matters to write: a completed name that already exists
        // is refused, while a name typed in full replaces the file.
        EXPECT_EQ(r->extension_added, c.added) << c.path;
    }
    auto bad = export_::checked_path("/o/photo.png", ExportFormat::Tiff16);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "The extension “.png” doesn’t match 16-bit TIFF. Use tif or tiff.");
    EXPECT_FALSE(export_::checked_path("/o/photo.tif", ExportFormat::Jpeg));
}

TEST(ExportSamples, QuantiseAndLayout) {
    struct Case {
        float v;
        std::uint16_t q8, q16;
    };
    // Halves round up: 0.5 * 255 = 127.5 gives 128 and 0.5 * 65535 = 32767.5 gives 32768. Values
    // outside 0..1 are clamped, and NaN becomes 0.
    for (auto c : {Case{0.5f, 128, 32768}, Case{-0.2f, 0, 0}, Case{1.7f, 255, 65535}, Case{std::nanf(""), 0, 0},
                   Case{1.0f, 255, 65535}}) {
        EXPECT_EQ(export_::quantise(c.v, 8), c.q8) << c.v;
        EXPECT_EQ(export_::quantise(c.v, 16), c.q16) << c.v;
    }
    // Against the plain formula over a dense sweep of 0..1 (and every half
    // boundary of the 8-bit scale).
    for (std::uint32_t k = 0; k <= 1'000'000; ++k) {
        const float v = float(k) / 1'000'000.0f;
        ASSERT_EQ(export_::quantise(v, 16), std::uint16_t(std::round(v * 65535.0f))) << v;
        ASSERT_EQ(export_::quantise(v, 8), std::uint16_t(std::round(v * 255.0f))) << v;
    }
    for (int k = 0; k < 255; ++k) {
        const float half = (float(k) + 0.5f) / 255.0f;
        EXPECT_EQ(export_::quantise(half, 8), std::uint16_t(std::round(half * 255.0f)));
    }
    // The 8-bit rows take another form of the same rounding: value by value
    // the same bytes, at every half step and the floats either side of it.
    std::vector<float> edges = {-0.0f, -1.0f, 2.0f, std::nanf(""), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min()};
    for (std::uint32_t k = 0; k <= 100'000; ++k) edges.push_back(float(k) / 100'000.0f);
    for (int k = 0; k < 256; ++k) {
        const float half = (float(k) + 0.5f) / 255.0f;
        // The upper neighbour is sought towards 2 because the last half step, 255.5 / 255, lies
        // above 1; aiming at 1 would step down from it.
        for (float v : {half, std::nextafter(half, 0.0f), std::nextafter(half, 2.0f)}) edges.push_back(v);
    }
    // Without a target profile the values are not converted, so each byte can be held against
    // quantise directly. The list has 7 + 100,001 + 768 = 100,776 values, a whole number of
    // pixels.
    auto s8 = export_::samples(edges, std::nullopt, 8);
    ASSERT_TRUE(s8);
    for (std::size_t i = 0; i < edges.size(); ++i) ASSERT_EQ((*s8)[i], export_::quantise(edges[i], 8)) << edges[i];

    const std::vector<float> px = {0.5f, 1.0f, 0.0f};
    auto s16 = export_::samples(px, std::nullopt, 16);
    ASSERT_TRUE(s16);
    // Low byte first: 0.5 is 32768, or 0x8000, and is stored as 00 80.
    EXPECT_EQ(*s16, (std::vector<std::uint8_t>{0x00, 0x80, 0xFF, 0xFF, 0x00, 0x00}));

    // The split into parallel chunks does not change the result: a converted
    // photo equals its rows converted one at a time.
    auto target = export_::color_space::profile(ColorSpace::DisplayP3, std::nullopt);
    const auto big = ramp(300, 100);
    auto whole = export_::samples(big, target, 16);
    ASSERT_TRUE(whole);
    // Rows 0, 37 and 74 are sampled. A row of 300 pixels is 900 floats and, at two bytes a sample,
    // 1800 bytes of output, hence the two different strides.
    for (std::size_t row = 0; row < 100; row += 37) {
        std::span<const float> one(big.data() + row * 900, 900);
        auto part = export_::samples(one, target, 16);
        ASSERT_TRUE(part);
        EXPECT_TRUE(std::equal(part->begin(), part->end(), whole->begin() + std::ptrdiff_t(row * 1800)));
    }
    // A strip stays within 262,144 bytes: at 6 bytes a row, 43,690 rows take 262,140. A row of
    // 100,000 pixels is 600,000 bytes and exceeds that alone, yet a strip must hold at least one
    // row.
    EXPECT_EQ(export_::rows_per_strip(1, 16), 43'690u);
    EXPECT_EQ(export_::rows_per_strip(100'000, 16), 1u);
}

// Marker bytes of the JPEG's segments before the first scan tables.
std::vector<std::string> segments(const std::vector<std::uint8_t>& jpeg) {
    std::vector<std::string> out;
    // Skips the two-byte start-of-image marker, which has no length field.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const int marker = jpeg[at + 1];
        // The length is big-endian and counts its own two bytes but not the marker's, so the next
        // segment is 2 + len further on.
        const std::size_t len = (std::size_t(jpeg[at + 2]) << 8) | jpeg[at + 3];
        std::string name = marker >= 0xE0 && marker <= 0xEF ? "APP" + std::to_string(marker - 0xE0) : "M";
        // EXIF and XMP both travel in APP1 and are told apart by how the payload begins. Whatever
        // does not start with Exif is named XMP here.
        if (marker == 0xE1) {
            const std::string head(jpeg.begin() + std::ptrdiff_t(at + 4), jpeg.begin() + std::ptrdiff_t(at + 8));
            name += head == "Exif" ? ":Exif" : ":XMP";
        }
        if (marker == 0xDB) {
            out.push_back("DQT");
            break;
        }
        // Neighbours of the same name are merged, so a profile split over several APP2 segments
        // appears once.
        if (out.empty() || out.back() != name) out.push_back(name);
        at += 2 + len;
    }
    return out;
}

TEST(ExportWrite, JpegCarriesProfileExifAndTheProgramsXmp) {
    i18n::set_language(i18n::Lang::English);
    const auto dir = testing_support::fresh_dir("write_jpeg");
    const auto source = camera_source(dir);
    WriteSettings s;
    s.dpi = 300;
    const auto px = ramp(64, 48);
    // The path has no extension, so write completes it to out.jpg, and that choice matters again
    // further down.
    auto written = export_::write(dir / "out", 64, 48, px, s, source, params());
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, dir / "out.jpg");

    const auto bytes = read_file(*written);
    // The order counts as well as the presence: JFIF first, then EXIF, the colour profile and XMP,
    // all before the quantisation tables.
    EXPECT_EQ(segments(bytes), (std::vector<std::string>{"APP0", "APP1:Exif", "APP2", "APP1:XMP", "DQT"}));

    EXPECT_EQ(exiftool(*written, "EXIF:Software"), "Kavrik 0.8.0");
    EXPECT_EQ(exiftool(*written, "EXIF:Orientation#"), "1");
    // The size of the exported picture, not the 6000 the source claimed.
    EXPECT_EQ(exiftool(*written, "EXIF:ExifImageWidth"), "64");
    EXPECT_EQ(exiftool(*written, "EXIF:ExifImageHeight"), "48");
    EXPECT_EQ(exiftool(*written, "EXIF:Make"), "Canon");
    EXPECT_EQ(exiftool(*written, "EXIF:FNumber"), "2.8");
    EXPECT_EQ(exiftool(*written, "EXIF:GPSLatitudeRef"), "North");
    EXPECT_EQ(exiftool(*written, "EXIF:GPSLatitude#"), "48.85");
    EXPECT_EQ(exiftool(*written, "EXIF:ColorSpace"), "sRGB");
    EXPECT_EQ(exiftool(*written, "EXIF:MakerNoteUnknownText"), "");
    // The wildcard asks for every tag whose name starts with MakerNote, however exiftool would
    // label the block.
    EXPECT_EQ(run("exiftool -s -s -s -MakerNote* '" + written->string() + "'"), "");
    EXPECT_EQ(exiftool(*written, "EXIF:ImageDescription"), "Kodak Portra 400, grain 50");
    EXPECT_EQ(exiftool(*written, "JFIF:XResolution"), "300");
    EXPECT_EQ(exiftool(*written, "ICC_Profile:ProfileDescription"), "sRGB built-in");
    EXPECT_EQ(exiftool(*written, "XMP-kavrik:Version"), "0.8.0");
    EXPECT_EQ(exiftool(*written, "XMP-kavrik:Stock"), "portra400");
    EXPECT_EQ(exiftool(*written, "XMP-kavrik:Description"), "Kodak Portra 400, grain 50");
    EXPECT_EQ(exiftool(*written, "XMP-xmp:CreatorTool"), "Kavrik 0.8.0");
    EXPECT_EQ(structural_warnings(*written), "");

    // The added name was reserved: a second export to it is refused.
    auto again = export_::write(dir / "out", 64, 48, px, s, source, params());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "“out.jpg” already exists. Choose another name.");
    // A path with its extension replaces the file; the source itself never.
    EXPECT_TRUE(export_::write(dir / "out.jpg", 64, 48, px, s, source, params()));
    // The source already has its extension, so the rule that such a path may be replaced would
    // apply if write did not compare it with the source.
    auto over_source = export_::write(source, 64, 48, px, s, source, params());
    ASSERT_FALSE(over_source);
    EXPECT_NE(over_source.error().find("IMG_0042.jpg"), std::string::npos);
}

TEST(ExportWrite, Tiff16IsLittleEndianUncompressedWithItsDirectories) {
    const auto dir = testing_support::fresh_dir("write_tiff");
    const auto source = camera_source(dir);
    WriteSettings s;
    s.format = ExportFormat::Tiff16;
    s.color_space = ColorSpace::AdobeRgb;
    s.dpi = 240;
    const std::uint32_t w = 100, h = 3000;  // 600-byte rows: 436 rows a strip, 7 strips
    // Several strips are needed to show that rows are divided as rows_per_strip says: 262,144 /
    // 600 gives 436 whole rows.
    auto written = export_::write(dir / "out.tif", w, h, ramp(w, h), s, source, params());
    ASSERT_TRUE(written) << written.error();
    const auto bytes = read_file(*written);
    // The samples alone take 100 * 3000 * 6 = 1,800,000 bytes, and headers and metadata come on
    // top.
    ASSERT_GT(bytes.size(), std::size_t(w) * h * 6);
    EXPECT_EQ(bytes[0], 'I');
    EXPECT_EQ(bytes[1], 'I');

    // Standard error is joined in so that libtiff's warnings appear in the failure message.
    const auto info = run("tiffinfo '" + written->string() + "' 2>&1");
    EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
    EXPECT_NE(info.find("Compression Scheme: None"), std::string::npos);
    EXPECT_NE(info.find("Rows/Strip: 436"), std::string::npos);
    EXPECT_NE(info.find("Samples/Pixel: 3"), std::string::npos);
    EXPECT_NE(info.find("Resolution: 240, 240 pixels/inch"), std::string::npos);
    EXPECT_EQ(info.find("Directory 1"), std::string::npos) << "one image directory only";

    EXPECT_EQ(exiftool(*written, "EXIF:Software"), "Kavrik 0.8.0");
    EXPECT_EQ(exiftool(*written, "EXIF:Make"), "Canon");
    EXPECT_EQ(exiftool(*written, "EXIF:FNumber"), "2.8");
    // EXIF has a code for sRGB but none for Adobe RGB, so the wider space is recorded as
    // uncalibrated and the ICC profile names it.
    EXPECT_EQ(exiftool(*written, "EXIF:ColorSpace"), "Uncalibrated");
    EXPECT_EQ(exiftool(*written, "EXIF:GPSLatitudeRef"), "North");
    EXPECT_EQ(exiftool(*written, "EXIF:GPSLatitude#"), "48.85");
    EXPECT_EQ(exiftool(*written, "EXIF:Orientation#"), "1");
    EXPECT_EQ(exiftool(*written, "EXIF:ExifImageWidth"), "") << "a TIFF names its size in ImageWidth alone";
    EXPECT_EQ(exiftool(*written, "ICC_Profile:ProfileDescription"), "Adobe RGB (1998)");
    EXPECT_EQ(exiftool(*written, "XMP-kavrik:Stock"), "portra400");
    EXPECT_EQ(structural_warnings(*written), "");

    // The samples read back as written, little-endian 16-bit.
    TIFF* tif = TIFFOpen(written->c_str(), "r");
    ASSERT_TRUE(tif);
    std::vector<std::uint16_t> row(w * 3);
    // libtiff returns 16-bit samples in the machine's byte order, while samples gives
    // little-endian bytes, so the memcmp below holds on a little-endian machine.
    ASSERT_EQ(TIFFReadScanline(tif, row.data(), 0), 1);
    // The ramp is a temporary that lives until the end of this statement, long enough for the span
    // to be read. One row of it equals row 0 of the tall ramp.
    auto expected = export_::samples(std::span<const float>(ramp(w, 1)), export_::color_space::profile(ColorSpace::AdobeRgb, std::nullopt), 16);
    EXPECT_EQ(std::memcmp(row.data(), expected->data(), expected->size()), 0);
    TIFFClose(tif);
}

// A source field whose number the field's type cannot hold (a Flash SHORT
// given as a RATIONAL of 12,964,218.92, NaN, a negative RATIONAL) is left
// out of the TIFF whole instead of being cast into garbage; the fields
// beside it, and values of another type that fit, are written.
TEST(ExportWrite, TiffLeavesOutExifNumbersItsFieldsCannotHold) {
    const auto dir = testing_support::fresh_dir("write_tiff_range");
    using metadata::ExifField;
    using metadata::ExifType;
    using metadata::ExifValue;
    // Builds a value whose number sits in reals, the way to give NaN, infinity or a size that no
    // integer field could hold.
    auto reals = [](ExifType type, double v) {
        ExifValue value;
        value.type = type;
        value.reals = {v};
        return value;
    };
    // Made as an ordinary rational and then relabelled as signed, so that a negative numerator can
    // be given.
    auto srational = [](std::int64_t num, std::int64_t den) {
        ExifValue value = ExifValue::rational(num, den);
        value.type = ExifType::Srational;
        return value;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::uint16_t tag;  // in the EXIF directory
        ExifValue value;
        std::optional<double> written;  // none: left out
    };
    // A SHORT ends at 65,535, and a plain cast of 70,000 would store 4,464, a believable but false
    // number. An SRATIONAL has 32-bit signed parts, so 3e9 is beyond its limit of 2,147,483,647.
    const std::vector<Case> cases = {
        {"Flash as a huge RATIONAL", 37385, ExifValue::rational(1'296'421'892, 100), std::nullopt},
        {"Flash as NaN", 37385, reals(ExifType::Double, nan), std::nullopt},
        {"Flash as infinity", 37385, reals(ExifType::Float, std::numeric_limits<double>::infinity()), std::nullopt},
        {"Flash above a SHORT", 37385, ExifValue::shorts({70'000}), std::nullopt},
        {"Flash below zero", 37385, ExifValue::longs({-1}), std::nullopt},
        {"Flash as a RATIONAL that fits", 37385, ExifValue::rational(16, 1), 16.0},
        {"ExposureTime as NaN", 33434, reals(ExifType::Double, nan), std::nullopt},
        {"ExposureTime below zero", 33434, srational(-1, 50), std::nullopt},
        {"ExposureTime", 33434, ExifValue::rational(1, 50), 0.02},
        {"ExposureBias beyond an SRATIONAL", 37380, reals(ExifType::Double, 3e9), std::nullopt},
        {"ExposureBias", 37380, srational(-2, 3), -2.0 / 3.0},
    };
    export_::SampleInfo info;
    info.width = 2;
    info.height = 2;
    // Four pixels of three samples, two bytes each. The pixels do not matter here, but their
    // number must fit the size given.
    const std::vector<std::uint8_t> samples(2 * 2 * 3 * 2, 0x80);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        metadata::Metadata meta;
        // A good FNumber goes beside each tested field, to show that one bad value costs that
        // field alone and not the whole directory.
        meta.exif_fields = {ExifField{c.tag, metadata::Context::Exif, metadata::Directory::Primary, c.value},
                            ExifField{33437, metadata::Context::Exif, metadata::Directory::Primary,
                                      ExifValue::rational(28, 10)}};
        auto bytes = export_::tiff_bytes(info, samples, 16, {}, meta);
        ASSERT_TRUE(bytes) << bytes.error();
        const fs::path out = dir / "out.tif";
        std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
        auto exif = metadata::read_exif(out);
        ASSERT_TRUE(exif);
        // Declared inside the loop, so a value found for one case cannot pass for the next.
        std::optional<double> found, fnumber;
        for (const auto& f : exif->fields) {
            // The tag numbers compared below are those of the EXIF directory; fields from other
            // directories are passed over.
            if (f.context != metadata::Context::Exif) continue;
            const auto& v = f.value;
            std::optional<double> number;
            // A field comes back as integers or as rationals depending on its type. A zero
            // denominator is not divided by and leaves the number unset.
            if (!v.integers.empty()) number = double(v.integers.front());
            if (!v.rationals.empty() && v.rationals.front().den != 0)
                number = double(v.rationals.front().num) / double(v.rationals.front().den);
            if (f.tag == c.tag) found = number;
            if (f.tag == 33437) fnumber = number;
        }
        ASSERT_TRUE(fnumber) << "the field beside it is written";
        EXPECT_NEAR(*fnumber, 2.8, 1e-6);
        if (c.written) {
            ASSERT_TRUE(found);
            EXPECT_NEAR(*found, *c.written, 1e-6);
        } else {
            // The message is evaluated when the check fails, that is, when found holds a value, so
            // reading it there is valid.
            EXPECT_FALSE(found) << *found;
        }
    }
}

// The same from a camera photo whose Flash is stored as that RATIONAL.
TEST(ExportWrite, TiffFromASourceWithAnOutOfRangeFlashLeavesItOut) {
    const auto dir = testing_support::fresh_dir("write_tiff_flash");
    const auto source = camera_source(dir);
    {
        auto image = Exiv2::ImageFactory::open(source.string());
        image->readMetadata();
        // Exiv2 stores the type it is assigned, so the file really holds a RATIONAL in the place
        // of the SHORT that Flash should be.
        image->exifData()["Exif.Photo.Flash"] = Exiv2::URational(1'296'421'892, 100);
        image->writeMetadata();
    }
    WriteSettings s;
    s.format = ExportFormat::Tiff16;
    auto written = export_::write(dir / "out.tif", 4, 4, ramp(4, 4), s, source, params());
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(exiftool(*written, "EXIF:Flash"), "");
    EXPECT_EQ(exiftool(*written, "EXIF:FNumber"), "2.8");
}

TEST(ExportWrite, InstagramCarriesNoMetadataAndDpiAboveTheJfifRangeStaysInExif) {
    const auto dir = testing_support::fresh_dir("write_insta");
    const auto source = camera_source(dir);
    WriteSettings insta;
    insta.instagram = true;
    insta.clean_exif = true;
    insta.dpi = 72;
    auto written = export_::write(dir / "insta.jpg", 16, 16, ramp(16, 16), insta, source, params());
    ASSERT_TRUE(written) << written.error();
    // No APP1 at all means neither EXIF nor XMP. The colour profile in APP2 stays, so the colours
    // can still be read correctly.
    EXPECT_EQ(segments(read_file(*written)), (std::vector<std::string>{"APP0", "APP2", "DQT"}));
    EXPECT_EQ(exiftool(*written, "JFIF:XResolution"), "72");

    WriteSettings big;
    // The JFIF density is a 16-bit number and ends at 65,535. EXIF keeps the resolution as a
    // 32-bit rational, which has room for 70,000.
    big.dpi = 70'000;
    written = export_::write(dir / "dense.jpg", 16, 16, ramp(16, 16), big, source, params());
    ASSERT_TRUE(written);
    EXPECT_EQ(exiftool(*written, "JFIF:XResolution"), "1");
    EXPECT_EQ(exiftool(*written, "EXIF:XResolution"), "70000");
}

TEST(ExportWrite, AFailedWriteLeavesNothingBehind) {
    const auto dir = testing_support::fresh_dir("write_fail");
    WriteSettings s;
    // Wider than JPEG allows: the encoder fails after the name was reserved.
    auto r = export_::write(dir / "wide", 70'000, 1, ramp(70'000, 1), s, std::nullopt, params());
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("JPEG: ")) << r.error();
    // The directory was empty before the call, so this covers both the reserved wide.jpg and any
    // temporary, whatever its name.
    EXPECT_TRUE(fs::is_empty(dir)) << "reserved name or temporary left behind";
    WriteSettings tiff;
    tiff.format = ExportFormat::Tiff16;
    // The parent directory does not exist. The write has to fail without creating it, which the
    // second emptiness check confirms.
    auto missing = export_::write(dir / "no" / "such.tif", 4, 4, ramp(4, 4), tiff, std::nullopt, params());
    EXPECT_FALSE(missing);
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST(ExportWrite, OriginalKeepsAWideProfileAndLabelsAnUnnamedOne) {
    const auto dir = testing_support::fresh_dir("write_original");
    // A source TIFF in Display P3 (written by ourselves), then its export in
    // "Original" carries the same profile bytes.
    auto p3 = export_::color_space::profile(ColorSpace::DisplayP3, std::nullopt);
    WriteSettings to_p3;
    to_p3.format = ExportFormat::Tiff16;
    to_p3.color_space = ColorSpace::DisplayP3;
    auto source = export_::write(dir / "p3.tif", 8, 8, ramp(8, 8), to_p3, std::nullopt, params());
    ASSERT_TRUE(source) << source.error();
    WriteSettings original;
    original.color_space = ColorSpace::Original;
    // Original takes the profile from the source file, so a JPEG made from the P3 TIFF is labelled
    // Display P3 although these settings do not name that space.
    auto out = export_::write(dir / "again.jpg", 8, 8, ramp(8, 8), original, *source, params());
    ASSERT_TRUE(out);
    EXPECT_EQ(exiftool(*out, "ICC_Profile:ProfileDescription"), "Display P3");
    EXPECT_EQ(export_::color_space::original_name(*source), "Display P3");
    EXPECT_EQ(export_::color_space::original_name(*out), "Display P3");
    // A file that cannot be read gives the name sRGB, not an error.
    EXPECT_EQ(export_::color_space::original_name(dir / "missing.jpg"), "sRGB");
    (void)p3;
}

}  // namespace

namespace {

TEST(ExportEncodeJpeg, AnOversizedPacketFallsBackToTheProgramsBlockAlone) {
    const auto dir = testing_support::fresh_dir("jpeg_big_xmp");
    metadata::Metadata meta;
    // A foreign packet with one attribute of 70,000 characters. A JPEG segment has a 16-bit
    // length, so the packet cannot fit into one.
    std::string packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"r\"><rdf:Description rdf:about=\"\" "
                         "xmlns:o=\"urn:other\" o:big=\"" + std::string(70'000, 'a') + "\"/></rdf:RDF></x:xmpmeta>";
    meta.xmp_packet = std::vector<std::uint8_t>(packet.begin(), packet.end());
    // The parameters are what the program's own block is made from, and they are all that remains
    // once the packet is dropped.
    meta.params = params();
    export_::SampleInfo info;
    info.width = 4;
    info.height = 4;
    std::vector<std::uint8_t> samples(4 * 4 * 3, 50);
    auto jpeg = export_::encode_jpeg(info, samples, 0, export_::color_space::srgb_icc(), meta);
    ASSERT_TRUE(jpeg) << jpeg.error();
    const auto path = dir / "big.jpg";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg->data()), std::streamsize(jpeg->size()));
    EXPECT_EQ(exiftool(path, "XMP-kavrik:Version"), "0.8.0");
    EXPECT_EQ(exiftool(path, "XMP-dc:Description"), "Kodak Portra 400, grain 50");
    // The foreign attribute is gone with its packet; it is neither cut short nor spread over
    // several segments.
    EXPECT_EQ(exiftool(path, "XMP-o:Big"), "");
}

TEST(ExportWrite, TiffWithoutDpiKeepsTheSourceResolutionOrGets300) {
    const auto dir = testing_support::fresh_dir("tiff_dpi");
    const auto source = camera_source(dir);  // no resolution of its own in EXIF
    WriteSettings s;
    s.format = ExportFormat::Tiff16;
    auto plain = export_::write(dir / "plain.tif", 4, 4, ramp(4, 4), s, source, params());
    ASSERT_TRUE(plain);
    EXPECT_NE(run("tiffinfo '" + plain->string() + "'").find("Resolution: 300, 300 pixels/inch"), std::string::npos);
    s.dpi = 150;
    auto with = export_::write(dir / "with.tif", 4, 4, ramp(4, 4), s, source, params());
    ASSERT_TRUE(with);
    // Without this reset the explicit 150 would still apply, and the test could not tell whether
    // the resolution came from the source file.
    s.dpi.reset();
    auto kept = export_::write(dir / "kept.tif", 4, 4, ramp(4, 4), s, *with, params());
    ASSERT_TRUE(kept);
    // The source of this export is the 150 dpi TIFF, so its own resolution wins over the fallback
    // of 300.
    EXPECT_NE(run("tiffinfo '" + kept->string() + "'").find("Resolution: 150, 150 pixels/inch"), std::string::npos);
}

}  // namespace

namespace {

// Pixels of a JPEG stream as libjpeg decodes them.
std::vector<std::uint8_t> decoded(const std::vector<std::uint8_t>& jpeg, std::uint32_t& w, std::uint32_t& h) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    // libjpeg's standard handler ends the process on a fatal error, so a broken stream stops the
    // whole test program instead of failing one check.
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    // The output size is settled by jpeg_start_decompress and must not be read before it.
    w = d.output_width;
    h = d.output_height;
    // Room for three bytes a pixel, so the stream must decode to three components, as those made
    // in these tests do.
    std::vector<std::uint8_t> px(std::size_t(w) * h * 3);
    // libjpeg advances output_scanline by itself as rows are read, which is what ends the loop.
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = px.data() + std::size_t(d.output_scanline) * w * 3;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return px;
}

// One libjpeg compressor over the whole photo, as a reference.
std::vector<std::uint8_t> plain_jpeg(const std::vector<std::uint8_t>& samples, std::uint32_t w, std::uint32_t h,
                                     int quality) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer and replaces it as the stream grows. The caller owns the final
    // one and releases it with free.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. They also reset the
    // quality, so jpeg_set_quality has to follow.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // libjpeg's row type is not const although the compressor just reads the samples.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + std::size_t(c.next_scanline) * w * 3);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Buffer and size are final once jpeg_finish_compress has flushed the last bytes.
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// A tall photo is compressed in stripes joined by restart markers; it must
// decode to exactly the pixels of one compressor over the whole photo, for
// heights on, off and just past the stripe and MCU boundaries.
TEST(ExportEncodeJpeg, StripedEncodingDecodesToTheSamePixelsAsOneEncoder) {
    // With libjpeg's usual chroma subsampling an MCU is 16 rows high. 1200 is 75 of them, 1201 and
    // 1217 are one row past a boundary, and 1215 and 2047 are one row short of one.
    for (std::uint32_t height : {1200u, 1201u, 1215u, 1217u, 2047u}) {
        // Not a multiple of 16, so the MCUs at the right edge are partly filled in every stripe.
        const std::uint32_t width = 203;
        std::vector<std::uint8_t> samples(std::size_t(width) * height * 3);
        std::uint32_t state = 12345;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // A generator with a fixed start gives the same picture on each run. Its top three
            // bits add noise of 0 to 7 to a slope that differs by channel, so misplaced rows or
            // channels would be visible.
            state = state * 1664525u + 1013904223u;
            const std::size_t px = i / 3, x = px % width, y = px / width;
            samples[i] = std::uint8_t((x * 3 + y * (i % 3 + 1)) / 4 + (state >> 29));
        }
        export_::SampleInfo info;
        info.width = width;
        info.height = height;
        auto jpeg = export_::encode_jpeg(info, samples, 90, export_::color_space::srgb_icc(), metadata::Metadata{});
        ASSERT_TRUE(jpeg) << jpeg.error();

        // Stripes compressed early, as a streamed render's rows come in
        // uneven steps, give the same bytes; early stripes of another
        // quality are not taken.
        for (std::uint8_t early_quality : {std::uint8_t(90), std::uint8_t(80)}) {
            export_::EarlyStripes early(early_quality);
            // Each call passes the number of rows final so far, not the rows added. The steps are
            // 7, 15 and 27, so the totals begin 7, 22, 49 and do not fall in line with stripe
            // boundaries; the last is capped at the height.
            for (std::uint32_t rows = 0, step = 7; rows < height; step = step * 3 / 2 + 5) {
                rows = std::min(height, rows + step);
                early.rows_final(samples.data(), width, height, rows);
            }
            auto again = export_::encode_jpeg(info, samples, 90, export_::color_space::srgb_icc(), metadata::Metadata{},
                                              &early);
            ASSERT_TRUE(again) << again.error();
            EXPECT_TRUE(*again == *jpeg) << height << " early at quality " << int(early_quality);
        }

        // In coded image data a literal FF byte is followed by 00, so FF D0 to FF D7 there is a
        // restart marker. This check shows that the striped path ran, without which the comparison
        // below would prove little.
        std::size_t restarts = 0;
        for (std::size_t i = 0; i + 1 < jpeg->size(); ++i)
            if ((*jpeg)[i] == 0xFF && (*jpeg)[i + 1] >= 0xD0 && (*jpeg)[i + 1] <= 0xD7) ++restarts;
        EXPECT_GT(restarts, 0u) << height << ": expected the striped path";

        std::uint32_t w = 0, h = 0, rw = 0, rh = 0;
        const auto ours = decoded(*jpeg, w, h);
        // Decoded pixels are compared, not files, because the restart markers alone make the two
        // streams differ.
        const auto reference = decoded(plain_jpeg(samples, width, height, 90), rw, rh);
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
        EXPECT_TRUE(ours == reference) << height;
    }
}

}  // namespace

namespace {

// Samples made a band at a time by a SampleMaker and written by
// write_samples give the very file write() makes of the same floats: the
// plain sRGB JPEG, a 16-bit TIFF converted into Display P3, and one into the
// camera photo's own profile (none: sRGB).
TEST(ExportWriteSamples, BandsGiveTheFileWriteMakes) {
    const auto dir = testing_support::fresh_dir("write_samples");
    const fs::path camera = camera_source(dir);
    // Small and odd in both directions, so the bands cannot divide the height evenly.
    const std::uint32_t w = 37, h = 23;
    const auto floats = ramp(w, h);
    struct Case {
        const char* name;
        ExportFormat format;
        ColorSpace space;
    };
    for (const Case& c : {Case{"srgb.jpg", ExportFormat::Jpeg, ColorSpace::Srgb},
                          Case{"p3.tif", ExportFormat::Tiff16, ColorSpace::DisplayP3},
                          Case{"original.tif", ExportFormat::Tiff16, ColorSpace::Original}}) {
        SCOPED_TRACE(c.name);
        WriteSettings settings;
        settings.format = c.format;
        settings.color_space = c.space;
        // The maker settles depth and colour conversion once for the file, so every band is
        // treated alike.
        auto maker = export_::SampleMaker::for_file(settings, camera);
        ASSERT_TRUE(maker) << maker.error();
        // Bytes per sample: 1 for the JPEG and 2 for the 16-bit TIFFs.
        const std::size_t per = std::size_t(maker->bits / 8);
        std::vector<std::uint8_t> samples(floats.size() * per);
        for (std::uint32_t top = 0; top < h;) {
            // The bands are 1, 9, 9 and 4 rows, which add up to 23, so the first is very small and
            // the last is cut to what remains.
            const std::uint32_t rows = std::min<std::uint32_t>(top == 0 ? 1 : 9, h - top);
            // Offset and length count floats. The output has the same number of samples, so both
            // are multiplied by per to get bytes.
            const std::size_t at = std::size_t(top) * w * 3, n = std::size_t(rows) * w * 3;
            auto put = maker->put(std::span<const float>(floats).subspan(at, n),
                                  std::span<std::uint8_t>(samples).subspan(at * per, n * per));
            ASSERT_TRUE(put) << put.error();
            top += rows;
        }
        const fs::path banded = dir / (std::string("banded-") + c.name);
        const fs::path whole = dir / (std::string("whole-") + c.name);
        auto a = export_::write_samples(banded, w, h, samples, *maker, settings, camera, params());
        auto b = export_::write(whole, w, h, floats, settings, camera, params());
        ASSERT_TRUE(a) << a.error();
        ASSERT_TRUE(b) << b.error();
        EXPECT_TRUE(read_file(*a) == read_file(*b));
        // Samples that do not cover the photo are refused, and nothing is left.
        samples.pop_back();
        const fs::path shorter = dir / (std::string("short-") + c.name);
        EXPECT_FALSE(export_::write_samples(shorter, w, h, samples, *maker, settings, camera, params()));
        EXPECT_FALSE(fs::exists(shorter));
    }
}

}  // namespace

namespace {

// A photo tall enough to be compressed in stripes, with rows that differ.
std::vector<std::uint8_t> striped_samples(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> samples(std::size_t(w) * h * 3);
    std::uint32_t state = 777;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        // i / 3 is the pixel, so the first term is its column and the second its row, weighted by
        // channel. Rows therefore differ, and stripes joined in the wrong order would not match.
        samples[i] = std::uint8_t((i / 3 % w + i / 3 / w * (i % 3 + 1)) / 3 + (state >> 29));
    }
    return samples;
}

// Rows made final in uneven steps, as a streamed render's bands come.
void rows_in_steps(export_::EarlyStripes& early, const std::vector<std::uint8_t>& samples, std::uint32_t w,
                   std::uint32_t h) {
    // The running totals begin 50, 134, 269, and the last call is capped at the full height.
    for (std::uint32_t rows = 0, step = 50; rows < h; step = step * 3 / 2 + 9) {
        rows = std::min(h, rows + step);
        early.rows_final(samples.data(), w, h, rows);
    }
}

// Directory iteration includes hidden files, so leftover temporaries are counted too.
std::size_t entries_in(const fs::path& dir) {
    return std::size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// A file written while its stripes are compressed holds, once finished, the
// very bytes the encoder makes at the end; one whose start is not the
// encoder's (another header) is dropped, and the caller writes its own.
TEST(ExportEncodeJpeg, FileWrittenAheadHoldsTheEncodersBytes) {
    const auto dir = testing_support::fresh_dir("jpeg_ahead");
    const std::uint32_t w = 203, h = 1201;
    const auto samples = striped_samples(w, h);
    export_::SampleInfo info;
    info.width = w;
    info.height = h;
    const auto icc = export_::color_space::srgb_icc();
    // The reference is encoded without early stripes.
    auto plain = export_::encode_jpeg(info, samples, 90, icc, metadata::Metadata{});
    ASSERT_TRUE(plain) << plain.error();
    for (const bool same_header : {true, false}) {
        SCOPED_TRACE(same_header ? "same header" : "another header");
        const fs::path path = dir / (same_header ? "same.jpg" : "other.jpg");
        export_::EarlyStripes early(90);
        auto file = file::Streamed::open(path);
        ASSERT_TRUE(file);
        export_::SampleInfo other = info;
        other.dpi = 300;  // a density the encoder is not given
        // Set up before any row is handed over, so the file can grow along with the stripes. The
        // callback builds the header that goes in front; in the second round it has a density of
        // 300 that the encoder's own header lacks.
        early.write_ahead(path, std::move(*file), [&](const std::uint8_t* first) {
            return export_::jpeg_headers(same_header ? info : other, first, 90, icc, metadata::Metadata{});
        });
        rows_in_steps(early, samples, w, h);
        auto pieces = export_::encode_jpeg_pieces(info, samples, 90, icc, metadata::Metadata{}, &early);
        ASSERT_TRUE(pieces) << pieces.error();
        // The pieces are right in both rounds: a file started with the wrong header does not spoil
        // the stripes themselves.
        EXPECT_TRUE(pieces->joined() == *plain);
        auto landed = early.finish_ahead(path, *pieces);
        ASSERT_TRUE(landed) << landed.error().message;
        // False is not an error here. It says that the file written ahead was dropped and that the
        // caller still has to write one from the pieces.
        EXPECT_EQ(*landed, same_header);
        if (same_header) EXPECT_TRUE(read_file(path) == *plain);
        else EXPECT_FALSE(fs::exists(path));
    }
    // Only same.jpg may remain, so the dropped file must have taken its temporary with it.
    EXPECT_EQ(entries_in(dir), 1u) << "a temporary was left behind";
}

// write_samples after write_ahead writes the file it writes without (the
// camera photo's metadata and profile carried over); a render that ends
// without the file, or samples that are refused, leave nothing behind.
TEST(ExportWriteSamples, WritingAheadGivesTheSameFile) {
    const auto dir = testing_support::fresh_dir("write_ahead");
    const fs::path camera = camera_source(dir);
    const std::uint32_t w = 203, h = 1201;
    const auto samples = striped_samples(w, h);
    WriteSettings settings;
    settings.color_space = ColorSpace::Original;
    // Goes through the calls in the order a render makes them: start the file, read the metadata,
    // hand over rows as they become final, then finish with write_samples. The flag leaves out the
    // first step alone, so any difference between the two files comes from writing ahead.
    auto write = [&](const fs::path& path, bool ahead, std::span<const std::uint8_t> bytes) {
        auto maker = export_::SampleMaker::for_file(settings, camera);
        EXPECT_TRUE(maker) << maker.error();
        if (ahead) maker->write_ahead(path, w, h, settings, camera, params());
        maker->read_metadata();
        rows_in_steps(*maker->early, samples, w, h);
        return export_::write_samples(path, w, h, bytes, *maker, settings, camera, params());
    };
    auto without = write(dir / "without.jpg", false, samples);
    auto with = write(dir / "with.jpg", true, samples);
    ASSERT_TRUE(without) << without.error();
    ASSERT_TRUE(with) << with.error();
    EXPECT_TRUE(read_file(*with) == read_file(*without));

    // The stripes were compressed from the full samples, yet the last call receives one byte less.
    // The refusal must also discard the file already under way.
    const std::vector<std::uint8_t> shorter(samples.begin(), samples.end() - 1);
    EXPECT_FALSE(write(dir / "refused.jpg", true, shorter));
    EXPECT_FALSE(fs::exists(dir / "refused.jpg"));
    {
        // write_samples is not called in this block. The maker going out of scope is the sole
        // signal that the render ended, and it has to remove the file begun ahead.
        auto maker = export_::SampleMaker::for_file(settings, camera);
        ASSERT_TRUE(maker) << maker.error();
        maker->write_ahead(dir / "never.jpg", w, h, settings, camera, params());
        rows_in_steps(*maker->early, samples, w, h);
    }  // the render failed: no file is written
    EXPECT_FALSE(fs::exists(dir / "never.jpg"));
    EXPECT_EQ(entries_in(dir), 3u) << "a temporary was left behind";  // the camera photo and two files
}

}  // namespace
