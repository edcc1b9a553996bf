/*
 * Checks how XMP packets are cut down, edited, read and built, by plain substring searches on the
 * resulting text. The Xmp tests call the free functions directly, while the XmpPacket tests run
 * Metadata::xmp, which joins a kept packet, the film parameters and the sample info into one
 * packet. EDITOR_PACKET feeds tests of both groups, so a changed value there must be changed in
 * their expectations too. Packets are held as byte vectors, and bytes() and text() convert between
 * those and strings.
 */
#include "metadata/xmp.hpp"

#include <gtest/gtest.h>

#include "export/writer.hpp"
#include "metadata/metadata.hpp"

namespace {

using namespace metadata::xmp;

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }
std::string text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// A packet another editor wrote: camera-raw settings as attributes and as an
// element, EXIF and TIFF properties, a user description.
constexpr std::string_view EDITOR_PACKET =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    " <rdf:Description rdf:about=\"\"\n"
    "   xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"\n"
    "   xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"\n"
    "   xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"\n"
    "   xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
    "   xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
    "   crs:Exposure2012=\"+0.50\" tiff:Orientation=\"6\" exif:PixelXDimension=\"6000\"\n"
    "   xmp:CreatorTool=\"Other 1.0\">\n"
    "  <crs:ToneCurve><rdf:Seq><rdf:li>0, 0</rdf:li></rdf:Seq></crs:ToneCurve>\n"
    "  <crs:Look/>\n"
    "  <dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">My trip &amp; more</rdf:li></rdf:Alt></dc:description>\n"
    " </rdf:Description>\n"
    "</rdf:RDF></x:xmpmeta>";

TEST(Xmp, EscapeAndUnescape) {
    // Single quotes stay as they are, so an escaped value must stand between double quotes when it
    // is used as an attribute.
    EXPECT_EQ(escape("a & b <c> \"d\" 'e'"), "a &amp; b &lt;c&gt; &quot;d&quot; 'e'");
    // Unescaping is a single pass: &amp;lt; becomes the text &lt; and is not decoded again to a
    // bare bracket. &apos; is understood although escape does not write it.
    EXPECT_EQ(unescape("&amp;lt; &lt;&apos;&quot;"), "&lt; <'\"");
}

TEST(Xmp, DevelopmentSettingsAreStrippedOrTheWholePacketDropped) {
    auto out = without_development(bytes(EDITOR_PACKET));
    ASSERT_TRUE(out);
    const std::string t = text(*out);
    // Attribute, element with children and self-closed element must all be gone, and the xmlns:crs
    // declaration with them, which is why the next search looks for part of the namespace address.
    EXPECT_EQ(t.find("crs:"), std::string::npos) << t;
    EXPECT_EQ(t.find("camera-raw"), std::string::npos);
    EXPECT_NE(t.find("tiff:Orientation=\"6\""), std::string::npos);
    EXPECT_NE(t.find("My trip &amp; more"), std::string::npos);

    // Bound to another prefix, the namespace goes all the same.
    std::string other(EDITOR_PACKET);
    // The replacement has the same length and does not contain crs, so searching again from the
    // same position moves on and the loop ends. The namespace address has no crs in it and stays
    // intact, so the settings can be recognised by address alone.
    for (auto at = other.find("crs"); at != std::string::npos; at = other.find("crs", at)) other.replace(at, 3, "acr");
    out = without_development(bytes(other));
    ASSERT_TRUE(out);
    EXPECT_EQ(text(*out).find("acr:"), std::string::npos);

    // Still mentioned after stripping (inside a value): the packet is dropped.
    std::string mention(EDITOR_PACKET);
    // The 9 is the length of "Other 1.0". The new text sits in xmp:CreatorTool, a property that
    // stripping leaves alone, so the mention survives and the result is empty instead of a packet.
    mention.replace(mention.find("Other 1.0"), 9, "see ns.adobe.com/camera-raw-settings");
    EXPECT_FALSE(without_development(bytes(mention)));

    // Nothing to strip: returned as it is, even when not text.
    const std::vector<std::uint8_t> binary = {0xFF, 0xFE, 'x'};
    // The optional compares equal to the vector only if it holds a value, so this also proves that
    // the bytes were not dropped.
    EXPECT_EQ(without_development(binary), binary);
}

TEST(Xmp, WithoutExifDropsTheExifAndTiffNamespaces) {
    auto out = without_exif(bytes(EDITOR_PACKET));
    ASSERT_TRUE(out);
    const std::string t = text(*out);
    EXPECT_EQ(t.find("tiff:"), std::string::npos);
    EXPECT_EQ(t.find("exif:"), std::string::npos);
    EXPECT_NE(t.find("xmp:CreatorTool"), std::string::npos);
    EXPECT_FALSE(without_exif(std::nullopt));
    // 0xC3 opens a two-byte UTF-8 sequence that has no second byte here. Unlike
    // without_development, which hands unreadable bytes back, without_exif answers with nothing
    // for them.
    EXPECT_FALSE(without_exif(std::vector<std::uint8_t>{0xC3}));
}

TEST(Xmp, StripNamespaceRemovesEmptyDescriptions) {
    // The first description holds nothing but kavrik properties, so it goes as a whole, along with
    // the space before it. The second loses kavrik:Stock, although it does not declare that prefix
    // itself, and stays because a:x is left.
    const std::string packet =
        "<rdf:RDF> <rdf:Description rdf:about=\"\" xmlns:kavrik=\"k\" kavrik:Version=\"0.8.0\"/>"
        "<rdf:Description rdf:about=\"\" xmlns:a=\"A\" a:x=\"1\" kavrik:Stock=\"keep? no\"/></rdf:RDF>";
    EXPECT_EQ(strip_namespace(packet, "kavrik"),
              "<rdf:RDF><rdf:Description rdf:about=\"\" xmlns:a=\"A\" a:x=\"1\"/></rdf:RDF>");
}

TEST(Xmp, SetPropertyChangesOnlyWhatExists) {
    // The property occurs as an attribute and as an element, and one call must change both. The
    // single-quoted exif:X checks that the quote character found is the one written back.
    const std::string p = "<d tiff:ImageWidth=\"10\"><tiff:ImageWidth>10</tiff:ImageWidth> exif:X='2'</d>";
    EXPECT_EQ(set_xmp_property(p, "tiff:ImageWidth", "99"),
              "<d tiff:ImageWidth=\"99\"><tiff:ImageWidth>99</tiff:ImageWidth> exif:X='2'</d>");
    EXPECT_EQ(set_xmp_property(p, "exif:X", "3"), "<d tiff:ImageWidth=\"10\"><tiff:ImageWidth>10</tiff:ImageWidth> exif:X='3'</d>");
    // A property that is absent is not added: the packet comes back unchanged.
    EXPECT_EQ(set_xmp_property(p, "xmp:CreatorTool", "K"), p);
}

TEST(Xmp, PrefixesDescriptionAndOwnValues) {
    EXPECT_EQ(prefixes_of(EDITOR_PACKET, "http://ns.adobe.com/tiff/1.0/"), std::vector<std::string>{"tiff"});
    auto d = dc_description(EDITOR_PACKET);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->text, "My trip & more");
    // The text is unescaped, but begin and end are byte offsets of the escaped form in the packet,
    // with end one past the last byte. A caller can therefore replace exactly that range.
    EXPECT_EQ(EDITOR_PACKET.substr(d->begin, d->end - d->begin), "My trip &amp; more");
    EXPECT_EQ(xmp_value("<r:D a=\"\" kavrik:Description=\"Kodak &amp; co\"/>", "kavrik:Description"), "Kodak & co");
    // The full name with its prefix has to match; an equal local name under another prefix does
    // not count.
    EXPECT_EQ(xmp_value("<r:D kavrik:Description=\"x\"/>", "other:Description"), std::nullopt);
}

TEST(Xmp, InsertedAfterTheLeadingApplicationSegments) {
    // SOI, APP0 (4 bytes), APP1 (4), APP2 (4), DQT ...
    const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'J', 'F', 0xFF, 0xE1, 0, 4, 'E', 'x',
                                            0xFF, 0xE2, 0, 4, 'I', 'C', 0xFF, 0xDB, 0, 3, 9};
    // The new segment is 2 marker bytes, 2 length bytes, the 29-byte signature with its closing
    // zero, and the 4-byte packet. It goes in at offset 20, after SOI (2) and three segments of 6
    // bytes each, marker included.
    const auto out = insert_jpeg_xmp(jpeg, "<x/>");
    ASSERT_EQ(out.size(), jpeg.size() + 4 + 29 + 4);
    EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.begin() + 20, out.begin()));
    EXPECT_EQ(out[20], 0xFF);
    EXPECT_EQ(out[21], 0xE1);
    // The big-endian length counts itself but not the marker: 2 + 29 + 4 = 35.
    EXPECT_EQ((out[22] << 8) | out[23], 4 + 31);
    EXPECT_EQ(std::string(out.begin() + 24, out.begin() + 53), std::string("http://ns.adobe.com/xap/1.0/\0", 29));
    EXPECT_EQ(out[57], 0xFF);
    EXPECT_EQ(out[58], 0xDB);
    // One byte too many: 2 + 29 + 65505 = 65536, while the 16-bit length ends at 65535. The image
    // is then returned without a packet, as is input that does not start with SOI.
    EXPECT_EQ(insert_jpeg_xmp(jpeg, std::string(65'505, 'x')), jpeg);
    EXPECT_EQ(insert_jpeg_xmp({1, 2, 3, 4}, "<x/>"), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

// The seed is fixed so that the tests can look for grain_seed="7" in the packet.
film::params::FilmParams portra() {
    auto p = film::params::FilmParams::defaults_for(film::stock::Stock::Portra400);
    p.grain_seed = film::params::GrainSeed::of_number(7);
    return p;
}

export_::SampleInfo info_srgb() {
    export_::SampleInfo info;
    info.width = 640;
    info.height = 480;
    return info;
}

TEST(XmpPacket, EditorPacketIsUpdatedAndGetsTheProgramsBlock) {
    metadata::Metadata meta;
    meta.xmp_packet = without_development(bytes(EDITOR_PACKET));
    meta.params = portra();
    auto packet = meta.xmp(info_srgb());
    ASSERT_TRUE(packet);
    const std::string& p = *packet;
    // Values that describe the old pixels are rewritten in place: orientation 6 becomes 1, and the
    // width of 6000 becomes the 640 from info_srgb().
    EXPECT_NE(p.find("tiff:Orientation=\"1\""), std::string::npos);
    EXPECT_NE(p.find("exif:PixelXDimension=\"640\""), std::string::npos);
    EXPECT_NE(p.find("xmp:CreatorTool=\"Kavrik 0.8.0\""), std::string::npos);
    // The packet had a creator tool, so the block carries none of its own.
    EXPECT_EQ(p.find("xmp:CreatorTool"), p.rfind("xmp:CreatorTool"));
    EXPECT_NE(p.find("kavrik:Version=\"0.8.0\""), std::string::npos);
    EXPECT_NE(p.find("kavrik:Stock=\"portra400\""), std::string::npos);
    EXPECT_NE(p.find("kavrik:grain_seed=\"7\""), std::string::npos);
    // The user's description stays, so the block is self-closed.
    EXPECT_NE(p.find("My trip &amp; more"), std::string::npos);
    EXPECT_NE(p.find("kavrik:Description=\"Kodak Portra 400, grain 50\""), std::string::npos);
    // The seed is the last attribute, so the closing slash right after it shows that the block has
    // no child elements, and so no second description.
    EXPECT_NE(p.find("kavrik:grain_seed=\"7\"/>"), std::string::npos) << p;
    EXPECT_LT(p.find("kavrik:Version"), p.rfind("</rdf:RDF>"));
}

TEST(XmpPacket, ReExportReplacesTheOldBlockAndItsDescription) {
    metadata::Metadata first;
    first.params = portra();
    const auto once = *first.xmp(info_srgb());
    // With no packet to start from, a whole one is built, including the xpacket header, whose
    // begin attribute holds the UTF-8 byte order mark.
    EXPECT_TRUE(once.starts_with("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"));
    EXPECT_NE(once.find("<rdf:li xml:lang=\"x-default\">Kodak Portra 400, grain 50</rdf:li>"), std::string::npos);

    metadata::Metadata again;
    again.xmp_packet = bytes(once);
    // The description equals the one the earlier export generated, which marks it as the program's
    // own text and not the user's. That is why the new stock's description may take its place
    // below.
    again.description = xmp_value(once, "kavrik:Description");
    again.params = film::params::FilmParams::defaults_for(film::stock::Stock::TriX400);
    const auto twice = *again.xmp(info_srgb());
    EXPECT_EQ(twice.find("portra400"), std::string::npos) << twice;
    EXPECT_EQ(twice.find("kavrik:Version"), twice.rfind("kavrik:Version"));
    EXPECT_NE(twice.find(">Kodak Tri-X 400, grain 50</rdf:li>"), std::string::npos) << twice;
    // These defaults carry no seed, so a seed found here could only be left over from the first
    // block.
    EXPECT_EQ(twice.find("grain_seed"), std::string::npos);
}

TEST(XmpPacket, CleanExifLeavesExifAndTiffOut) {
    metadata::Metadata meta;
    meta.xmp_packet = without_development(bytes(EDITOR_PACKET));
    meta = std::move(meta).without_exif();
    auto info = info_srgb();
    info.srgb = false;
    info.profile_name = "Display P3";
    std::string packet(EDITOR_PACKET);
    // A property is updated only where it exists, so one is planted for the profile name to
    // replace. The space at the end separates it from the next attribute.
    packet.insert(packet.find("xmp:CreatorTool"), "photoshop:ICCProfile=\"x\" ");
    // This packet is assigned after meta's own without_exif call, so it has to be filtered here by
    // itself.
    meta.xmp_packet = without_exif(without_development(bytes(packet)));
    const auto p = *meta.xmp(info);
    EXPECT_EQ(p.find("tiff:"), std::string::npos);
    EXPECT_EQ(p.find("exif:"), std::string::npos);
    EXPECT_NE(p.find("photoshop:ICCProfile=\"Display P3\""), std::string::npos);
    // Without film settings and without a usable packet there is nothing.
    EXPECT_FALSE(metadata::Metadata{}.xmp(info));
}

}  // namespace
