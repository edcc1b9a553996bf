/*
 * Builds small image files and field lists and checks what the metadata code reads, keeps, adds
 * and writes back. A tiny encoded JPEG is given camera fields through Exiv2 and read again;
 * fields() then turns the kept set, the export's size and colour space and the film parameters
 * into the output set. Other tests pass hand-made fields to the camera line, hand-packed HEIF
 * boxes to the Exif extractor, and an exported TIFF back to the reader. Tests that write files use
 * a fresh folder each, so they do not depend on the order they run in.
 */
#include "metadata/metadata.hpp"

#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "export/writer.hpp"
#include "metadata/heif.hpp"
#include "support/sandbox.hpp"

namespace {

using metadata::Context;
using metadata::ExifField;
using metadata::ExifType;
using metadata::ExifValue;
using metadata::Metadata;

std::filesystem::path plain_jpeg(const std::filesystem::path& dir, const char* name) {
    export_::SampleInfo info;
    info.width = 8;
    info.height = 4;
    std::vector<std::uint8_t> samples(8 * 4 * 3, 128);
    auto jpeg = export_::encode_jpeg(info, samples, 90, {}, Metadata{});
    EXPECT_TRUE(jpeg);
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg->data()), std::streamsize(jpeg->size()));
    return path;
}

// A camera JPEG: the fields the keep rules must sort.
std::filesystem::path camera_jpeg(const std::filesystem::path& dir) {
    const auto path = plain_jpeg(dir, "camera.jpg");
    auto image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.Make"] = "Canon";
    exif["Exif.Image.Model"] = "Canon EOS R5";
    // Differs from the 1 that fields() must write, so a value carried over from the source would
    // show.
    exif["Exif.Image.Orientation"] = uint16_t(6);
    exif["Exif.Image.Software"] = "Other editor";
    exif["Exif.Image.ImageDescription"] = "A user caption";
    Exiv2::AsciiValue artist;
    // Three spaces and two NULs: a field that is present but blank, which reading has to drop.
    artist.read(std::string("   \0\0", 5));
    exif.add(Exiv2::ExifKey("Exif.Image.Artist"), &artist);
    Exiv2::AsciiValue copyright;
    // The length of 11 takes in the NUL and the "junk" after it; reading must stop at the NUL and
    // give "Jo Doe".
    copyright.read(std::string("Jo Doe\0junk", 11));
    exif.add(Exiv2::ExifKey("Exif.Image.Copyright"), &copyright);
    exif["Exif.Photo.PixelXDimension"] = uint32_t(6000);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(400);
    Exiv2::DataValue maker(Exiv2::undefined);
    maker.read(reinterpret_cast<const Exiv2::byte*>("MAKERNOTE"), 9);
    exif.add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &maker);
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 0/1";
    image->writeMetadata();
    return path;
}

// The context is part of the key because a tag number has its meaning within one context: 2 is the
// latitude among the GPS fields. The pointer leads into the list and holds while the list lives
// unchanged; null means no such field.
const ExifField* find(const std::vector<ExifField>& list, std::uint16_t tag, Context context) {
    for (const auto& f : list)
        if (f.tag == tag && f.context == context) return &f;
    return nullptr;
}

TEST(Metadata, ReadKeepsTheUsefulFieldsAndFieldsAddsTheProgramsOwn) {
    const auto dir = testing_support::fresh_dir("metadata_read");
    const auto meta = Metadata::read(camera_jpeg(dir));
    const auto& kept = meta.exif_fields;
    ASSERT_TRUE(find(kept, 271, Context::Tiff));
    EXPECT_EQ(find(kept, 271, Context::Tiff)->value.strings, std::vector<std::string>{"Canon"});
    EXPECT_EQ(find(kept, 33432, Context::Tiff)->value.strings, std::vector<std::string>{"Jo Doe"});
    EXPECT_TRUE(find(kept, 33437, Context::Exif));
    EXPECT_TRUE(find(kept, 2, Context::Gps));
    // In order: orientation, software, the blank artist, the maker note and the pixel width.
    // fields() writes its own values for three of them further down.
    for (auto [tag, ctx] : {std::pair{274, Context::Tiff}, std::pair{305, Context::Tiff}, std::pair{315, Context::Tiff},
                            std::pair{37500, Context::Exif}, std::pair{40962, Context::Exif}}) {
        EXPECT_FALSE(find(kept, std::uint16_t(tag), ctx)) << "tag " << tag << " must not survive";
    }

    export_::SampleInfo info;
    info.width = 640;
    info.height = 427;
    auto with_params = meta;
    with_params.params = film::params::FilmParams::defaults_for(film::stock::Stock::Portra400);
    const auto out = with_params.fields(info);
    EXPECT_EQ(find(out, 305, Context::Tiff)->value.strings, std::vector<std::string>{"Kavrik 0.8.0"});
    EXPECT_EQ(find(out, 274, Context::Tiff)->value.integers, std::vector<std::int64_t>{1});
    EXPECT_EQ(find(out, 40962, Context::Exif)->value.integers, std::vector<std::int64_t>{640});
    EXPECT_EQ(find(out, 40963, Context::Exif)->value.integers, std::vector<std::int64_t>{427});
    EXPECT_EQ(find(out, 40961, Context::Exif)->value.integers, std::vector<std::int64_t>{1});
    // The user's own caption stays.
    EXPECT_EQ(find(out, 270, Context::Tiff)->value.strings, std::vector<std::string>{"A user caption"});

    // The same fields for an export that is not sRGB: the colour space goes from 1 to 65535, and
    // the dpi comes out as the fraction 240/1.
    info.srgb = false;
    info.dpi = 240;
    const auto wide = with_params.fields(info);
    EXPECT_EQ(find(wide, 40961, Context::Exif)->value.integers, std::vector<std::int64_t>{65535});
    EXPECT_EQ(find(wide, 282, Context::Tiff)->value.rationals.front(), (metadata::Rational{240, 1}));

    // Works on a copy of meta, which has no film parameters set. Once the Exif is gone, not even
    // size or orientation is added back.
    auto cleaned = Metadata(meta).without_exif();
    EXPECT_TRUE(cleaned.fields(info).empty());
}

TEST(Metadata, DescriptionReplacesOnlyTheProgramsOwnText) {
    Metadata meta;
    meta.params = film::params::FilmParams::defaults_for(film::stock::Stock::None);
    // The same text as in field 270 below, which marks that field as the program's own, so it is
    // replaced by the text for the new parameters. A user's caption, as in the test above, is
    // kept.
    meta.description = "Kodak Portra 400, grain 50";
    meta.exif_fields.push_back({270, Context::Tiff, metadata::Directory::Primary, ExifValue::ascii("Kodak Portra 400, grain 50")});
    export_::SampleInfo info;
    auto out = meta.fields(info);
    EXPECT_EQ(find(out, 270, Context::Tiff)->value.strings, std::vector<std::string>{"No film, grain 50"});
    // No EXIF-context field at all: no version, colour space or size.
    EXPECT_FALSE(find(out, 36864, Context::Exif));
    EXPECT_FALSE(find(out, 40961, Context::Exif));
}

TEST(Metadata, Describe) {
    using namespace film::params;
    auto trix = FilmParams::defaults_for(film::stock::Stock::TriX400);
    trix.filter = BwFilter::Red;
    trix.push = 1;
    trix.toning = Toning::Selenium;
    trix.toning2 = Toning::IronBlue;
    EXPECT_EQ(metadata::describe(trix), "Kodak Tri-X 400, red filter, push +1, selenium then iron blue toning, grain 50");
    // Zero is worded as "no grain", not as "grain 0".
    trix.amount = 0;
    EXPECT_TRUE(metadata::describe(trix).ends_with(", no grain"));
    auto portra = FilmParams::defaults_for(film::stock::Stock::Portra400);
    portra.filter = BwFilter::Red;  // no filter on colour film
    portra.format = FilmFormat::Medium;
    // 2.5 years is rounded to 3. It is set before push but named after it, since the text has its
    // own order of parts.
    portra.expired_years = 2.5f;
    portra.push = -1;
    EXPECT_EQ(metadata::describe(portra), "Kodak Portra 400, medium format, push -1, expired 3 years, grain 50");
    EXPECT_EQ(metadata::describe(FilmParams::defaults_for(film::stock::Stock::None)), "No film, grain 50");
}

metadata::Exif exif_of(std::vector<ExifField> fields) { return metadata::Exif{std::move(fields), false}; }
ExifField tiff_ascii(std::uint16_t tag, const char* text) {
    return {tag, Context::Tiff, metadata::Directory::Primary, ExifValue::ascii(text)};
}
ExifField exif_rational(std::uint16_t tag, std::int64_t n, std::int64_t d) {
    return {tag, Context::Exif, metadata::Directory::Primary, ExifValue::rational(n, d)};
}

TEST(Metadata, CameraLine) {
    auto shot = metadata::shot_of(exif_of({tiff_ascii(271, "Canon"), tiff_ascii(272, "Canon EOS R5"),
                                           exif_rational(33437, 28, 10), exif_rational(33434, 1, 250)}));
    ASSERT_TRUE(shot);
    // The model already starts with the make, so the make is not put in front again.
    EXPECT_EQ(shot->camera, "Canon EOS R5");
    EXPECT_EQ(shot->aperture, "ƒ/2.8");
    EXPECT_EQ(shot->exposure, "1/250 s");
    // Here the model lacks the make, so the two are joined, after the space in front is trimmed.
    EXPECT_EQ(metadata::shot_of(exif_of({tiff_ascii(271, " FUJIFILM\0"), tiff_ascii(272, "X-T4")}))->camera, "FUJIFILM X-T4");
    struct Exposure {
        std::int64_t n, d;
        const char* text;
    };
    // The short exposure becomes a rounded reciprocal: 3/10 s gives 10/3 = 3.33, so 1/3. The two
    // longer ones are shown as plain seconds, with a decimal where needed.
    for (auto e : {Exposure{3, 10, "1/3 s"}, Exposure{5, 2, "2.5 s"}, Exposure{30, 1, "30 s"}}) {
        EXPECT_EQ(metadata::shot_of(exif_of({exif_rational(33434, e.n, e.d)}))->exposure, e.text);
    }
    EXPECT_EQ(metadata::shot_of(exif_of({exif_rational(33437, 8, 1)}))->aperture, "ƒ/8");
    // A denominator of 0 gives no aperture and the make is blank, so nothing is left to show and
    // no shot is returned.
    EXPECT_FALSE(metadata::shot_of(exif_of({exif_rational(33437, 8, 0), tiff_ascii(271, "  ")})));

    const auto dir = testing_support::fresh_dir("metadata_shot");
    auto from_file = metadata::shot_info(camera_jpeg(dir));
    ASSERT_TRUE(from_file);
    EXPECT_EQ(from_file->iso, "ISO 400");
    EXPECT_EQ(from_file->camera, "Canon EOS R5");
}

// Highest byte first, the order HEIF boxes use: 0x12345678 is added as 12 34 56 78.
void put32(std::string& s, std::uint32_t v) {
    for (int k = 3; k >= 0; --k) s += char((v >> (8 * k)) & 0xFF);
}
void put16(std::string& s, std::uint16_t v) {
    s += char(v >> 8);
    s += char(v & 0xFF);
}
// The size counts its own four bytes and the four of the type, so an empty payload gives 8. type
// has to be exactly four characters.
std::string box(const char* type, const std::string& payload) {
    std::string b;
    put32(b, std::uint32_t(8 + payload.size()));
    b += type;
    return b + payload;
}

// ftyp, meta (iinf with an Exif infe, iloc pointing into mdat), mdat.
std::string heif_with_exif(const std::vector<std::uint8_t>& tiff, std::uint32_t prefix) {
    // The item opens with a 32-bit count of the bytes to skip before the TIFF data: with a prefix
    // of 6 the TIFF starts at byte 10.
    std::string item;
    put32(item, prefix);
    item += std::string(prefix, 'x');
    item.append(tiff.begin(), tiff.end());
    const std::string ftyp = box("ftyp", "heic\0\0\0\0mif1heic");
    std::string infe_payload = std::string("\x02\0\0\0", 4);
    put16(infe_payload, 1);  // item id
    put16(infe_payload, 0);  // protection
    infe_payload += "Exif";
    infe_payload += '\0';
    std::string iinf_payload = std::string("\0\0\0\0", 4);
    put16(iinf_payload, 1);
    iinf_payload += box("infe", infe_payload);
    auto make_meta = [&](std::uint32_t offset) {
        std::string iloc = std::string("\0\0\0\0", 4);
        put16(iloc, 0x4400);  // offset 4, length 4, base 0
        put16(iloc, 1);       // one item
        put16(iloc, 1);       // id
        put16(iloc, 0);       // data reference
        put16(iloc, 1);       // one extent
        put32(iloc, offset);
        put32(iloc, std::uint32_t(item.size()));
        return box("meta", std::string("\0\0\0\0", 4) + box("iinf", iinf_payload) + box("iloc", iloc));
    };
    // The offset takes four bytes whatever its value, so a trial build with 0 has the final size.
    // The 8 added next steps over the mdat header to the item.
    const std::size_t meta_size = make_meta(0).size();
    const std::uint32_t offset = std::uint32_t(ftyp.size() + meta_size + 8);
    return ftyp + make_meta(offset) + box("mdat", item);
}

TEST(MetadataHeif, ExifItemAfterItsPrefix) {
    const auto tiff = metadata::encode_exif_be({tiff_ascii(271, "Apple"), tiff_ascii(272, "iPhone")});
    ASSERT_TRUE(tiff);
    std::istringstream file(heif_with_exif(*tiff, 6));
    auto got = metadata::heif::exif_tiff(file);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, *tiff);
    auto parsed = metadata::parse_tiff_exif(*got);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(metadata::shot_of(*parsed)->camera, "Apple iPhone");

    // Damaged structures give nothing: a box running past the file, a prefix
    // longer than the item, an empty file.
    std::string cut = heif_with_exif(*tiff, 6);
    cut.resize(cut.size() - 10);
    std::istringstream truncated(cut);
    EXPECT_FALSE(metadata::heif::exif_tiff(truncated));
    // No TIFF data at all: the item is just its four-byte count of 0. Either no result or an empty
    // one will do.
    std::string bad_prefix = heif_with_exif({}, 0);
    std::istringstream no_tiff(bad_prefix);
    auto empty = metadata::heif::exif_tiff(no_tiff);
    EXPECT_TRUE(!empty || empty->empty());
    std::istringstream nothing("");
    EXPECT_FALSE(metadata::heif::exif_tiff(nothing));

    // Extents whose lengths add up past 64 bits (8-byte lengths) are refused,
    // not wrapped into a small total.
    std::string infe = std::string("\x02\0\0\0", 4);
    put16(infe, 1);
    put16(infe, 0);
    infe += std::string("Exif\0", 5);
    std::string iinf = std::string("\0\0\0\0", 4);
    put16(iinf, 1);
    iinf += box("infe", infe);
    std::string iloc = std::string("\0\0\0\0", 4);
    put16(iloc, 0x4800);  // offset 4, length 8, base 0
    put16(iloc, 1);
    put16(iloc, 1);
    put16(iloc, 0);
    put16(iloc, 2);  // two extents
    // The second length is 2^64 - 8, so with 16 the true sum is 2^64 + 8, which would wrap to 8 in
    // 64 bits.
    for (std::uint64_t len : {std::uint64_t(16), ~std::uint64_t(0) - 7}) {
        put32(iloc, 0);
        put32(iloc, std::uint32_t(len >> 32));
        put32(iloc, std::uint32_t(len));
    }
    std::istringstream wrapping(box("meta", std::string("\0\0\0\0", 4) + box("iinf", iinf) + box("iloc", iloc)) +
                                std::string(64, 'x'));
    EXPECT_FALSE(metadata::heif::exif_tiff(wrapping));
}

}  // namespace
#pragma GCC diagnostic pop

namespace {

TEST(Metadata, IptcAndPhotoshopBlocksSurviveATiffRoundTrip) {
    const auto dir = testing_support::fresh_dir("metadata_blocks");
    metadata::Metadata meta;
    const std::vector<std::uint8_t> iptc = {0x1C, 0x02, 0x00, 0x00, 0x02, 0x00, 0x04, 0x1C};  // 8 bytes
    const std::vector<std::uint8_t> photoshop = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, 0, 0, 0, 0};
    meta.blocks.push_back({33723, metadata::Context::Tiff, metadata::Directory::Primary, metadata::ExifValue::undefined(iptc)});
    meta.blocks.push_back(
        {34377, metadata::Context::Tiff, metadata::Directory::Primary, metadata::ExifValue::undefined(photoshop)});
    export_::SampleInfo info;
    info.width = 2;
    info.height = 2;
    // 2 x 2 pixels, 3 channels, 2 bytes each: 24 bytes, matching the depth of 16 passed below.
    std::vector<std::uint8_t> samples(2 * 2 * 3 * 2, 0);
    auto tiff = export_::tiff_bytes(info, samples, 16, {}, meta);
    ASSERT_TRUE(tiff) << tiff.error();
    const auto path = dir / "blocks.tif";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(tiff->data()), std::streamsize(tiff->size()));
    const auto back = metadata::Metadata::read(path);
    std::map<std::uint16_t, std::vector<std::uint8_t>> got;
    // Keyed by tag, as the order of the blocks is not at issue. A tag that did not survive gives
    // an empty vector below and fails the comparison.
    for (const auto& b : back.blocks) got[b.tag] = b.value.bytes;
    EXPECT_EQ(got[33723], iptc);
    EXPECT_EQ(got[34377], photoshop);
}

// The XMP APP1 payload of a JPEG after its signature, as the file holds it.
std::vector<std::uint8_t> raw_xmp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The 29 counts the closing NUL, which is part of the signature.
    const std::string signature("http://ns.adobe.com/xap/1.0/\0", 29);
    // Starts past the two-byte start marker and goes from segment to segment, stopping where no
    // 0xFF follows or fewer than four bytes are left.
    for (std::size_t at = 2; at + 4 <= d.size() && static_cast<unsigned char>(d[at]) == 0xFF;) {
        // Big-endian, and it counts its own two bytes but not the marker. The casts matter where
        // char is signed: a byte such as 0xE1 would otherwise be negative.
        const std::size_t length = std::size_t(static_cast<unsigned char>(d[at + 2])) << 8 | static_cast<unsigned char>(d[at + 3]);
        const std::string payload = d.substr(at + 4, length - 2);
        // 0xE1 segments also carry Exif, so the signature decides.
        if (static_cast<unsigned char>(d[at + 1]) == 0xE1 && payload.starts_with(signature))
            return std::vector<std::uint8_t>(payload.begin() + 29, payload.end());
        at += 2 + length;
    }
    return {};
}

// Found by the XMP fuzz target: the packet came back as the EXIF library's
// own re-serialisation (other quoting, layout and padding), not as written.
TEST(Metadata, TheSourcePacketIsReadAsTheFileHoldsIt) {
    const auto path = std::filesystem::path(KAVRIK_TEST_DATA) / "metadata/xmp-packet-as-written.jpg";
    const auto raw = raw_xmp(path);
    ASSERT_FALSE(raw.empty());
    const auto meta = metadata::Metadata::read(path);
    ASSERT_TRUE(meta.xmp_packet);
    EXPECT_EQ(*meta.xmp_packet, raw);
}

}  // namespace
