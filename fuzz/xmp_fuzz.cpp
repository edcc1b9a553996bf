// The XMP packet operations of an export, on arbitrary packets: the text
// toolkit on its own (prefixes, stripping, properties, the description,
// the program's values, escaping, dropping development settings and EXIF),
// then the whole way a source photo's packet goes: carried in a JPEG, read
// with the photo's metadata, merged with the program's block and written
// into the exported JPEG, which is read again. The first byte is the flags
// of fuzz::output_of, the rest the packet.
//
// Promises checked besides "no crash": unescape undoes escape; the
// description's range lies inside the packet; an exported photo always
// carries a packet with the program's block, and reading the export gives
// that packet back.
#include <cstdint>
#include <string>
#include <string_view>

#include "metadata/metadata.hpp"
#include "metadata/xmp.hpp"
#include "photo.hpp"
#include "scratch.hpp"

namespace {

namespace xmp = metadata::xmp;

constexpr std::string_view URIS[] = {
    "http://ns.adobe.com/camera-raw-settings/1.0/", "http://ns.adobe.com/exif/1.0/",
    "http://ns.adobe.com/tiff/1.0/",                 "http://purl.org/dc/elements/1.1/",
    xmp::KAVRIK_NS,
};

constexpr std::string_view XMP_SIGNATURE("http://ns.adobe.com/xap/1.0/\0", 29);

void toolkit(const std::string& packet) {
    if (xmp::unescape(xmp::escape(packet)) != packet) fuzz::fault("unescape does not undo escape");
    for (std::string_view uri : URIS)
        for (const std::string& prefix : xmp::prefixes_of(packet, uri)) (void)xmp::strip_namespace(packet, prefix);
    (void)xmp::strip_namespace(packet, "kavrik");
    (void)xmp::set_xmp_property(packet, "xmp:CreatorTool", "Kavrik 0.8.0");
    (void)xmp::set_xmp_property(packet, "tiff:Orientation", "1");
    if (auto d = xmp::dc_description(packet); d && (d->begin > d->end || d->end > packet.size()))
        fuzz::fault("the description lies outside the packet");
    (void)xmp::xmp_value(packet, "kavrik:Description");
    const std::vector<std::uint8_t> bytes(packet.begin(), packet.end());
    (void)xmp::without_development(bytes);
    (void)xmp::without_exif(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 65536) return 0;
    const fuzz::Output out = fuzz::output_of(data[0]);
    const std::string packet(reinterpret_cast<const char*>(data + 1), size - 1);
    toolkit(packet);

    auto source = fuzz::jpeg_with_segment(0xE1, std::string(XMP_SIGNATURE), data + 1, size - 1);
    if (!source) return 0;
    const auto source_path = fuzz::scratch_file("source.jpg", *source);
    metadata::Metadata meta = metadata::Metadata::read(source_path);
    if (out.clean) meta = std::move(meta).without_exif();
    meta.params = out.params;

    auto exported = fuzz::export_jpeg(out, meta);
    if (!exported) fuzz::fault("the export of one pixel failed");
    const std::optional<std::string> written = meta.xmp(out.info);
    const auto exported_path = fuzz::scratch_file("export.jpg", *exported);
    const metadata::Metadata again = metadata::Metadata::read(exported_path);
    if (!again.xmp_packet) fuzz::fault("the exported photo has no XMP packet");
    const std::string_view read_back(reinterpret_cast<const char*>(again.xmp_packet->data()), again.xmp_packet->size());
    if (read_back.find("xmlns:kavrik=\"") == std::string_view::npos) fuzz::fault("the exported packet has no block of ours");
    if (written && written->size() <= 65'504 && read_back != *written)
        fuzz::fault("the exported packet reads back changed");
    return 0;
}
