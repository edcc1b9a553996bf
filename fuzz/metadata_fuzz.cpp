// The metadata path of an export, from a source photo's EXIF, IPTC,
// Photoshop and XMP blocks to the EXIF the export writes: the source is read
// through Exiv2 (or the HEIF walk), its fields kept or cleaned, the export's
// field list built and encoded, written into a one-pixel JPEG and a 16-bit
// TIFF, and the JPEG's EXIF read back. The camera line is read too.
//
// Input: a container byte, a flags byte (fuzz::output_of), then the payload.
// Container 0 wraps the payload as a JPEG's EXIF segment (a bare TIFF/EXIF
// structure); 1 to 4 take it as a whole .jpg, .tif, .png or .heic file.
//
// Promise checked besides "no crash": when the export's EXIF could be
// encoded, the exported JPEG's EXIF reads back with the program's Software
// and Orientation 1.
#include <cstdint>
#include <string>

#include "export/writer.hpp"
#include "metadata/metadata.hpp"
#include "photo.hpp"
#include "scratch.hpp"

namespace {

const metadata::ExifField* primary(const metadata::Exif& exif, std::uint16_t tag) {
    for (const auto& f : exif.fields)
        if (f.tag == tag && f.context == metadata::Context::Tiff && f.directory == metadata::Directory::Primary)
            return &f;
    return nullptr;
}

bool software_is_ours(const metadata::Exif& exif) {
    const auto* f = primary(exif, 305);
    if (f == nullptr || f->value.strings.empty()) return false;
    const std::string& s = f->value.strings.front();
    return s.substr(0, s.find('\0')) == "Kavrik 0.8.0";
}

bool upright(const metadata::Exif& exif) {
    const auto* f = primary(exif, 274);
    return f != nullptr && f->value.integers == std::vector<std::int64_t>{1};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    static const char* const names[] = {"source.jpg", "source.jpg", "source.tif", "source.png", "source.heic"};
    const int container = data[0] % 5;
    const fuzz::Output out = fuzz::output_of(data[1]);
    const std::uint8_t* payload = data + 2;
    const std::size_t payload_size = size - 2;

    std::filesystem::path source;
    if (container == 0) {
        auto jpeg = fuzz::jpeg_with_segment(0xE1, std::string("Exif\0\0", 6), payload, payload_size);
        if (!jpeg) return 0;
        source = fuzz::scratch_file(names[0], *jpeg);
    } else {
        source = fuzz::scratch_file(names[container], std::span(payload, payload_size));
    }
    (void)metadata::shot_info(source);
    metadata::Metadata meta = metadata::Metadata::read(source);
    if (out.clean) meta = std::move(meta).without_exif();
    meta.params = out.params;

    const auto fields = meta.fields(out.info);
    const auto encoded = metadata::encode_exif_be(fields);
    (void)export_::tiff_bytes(out.info, std::vector<std::uint8_t>(6, 0x80), 16, {}, meta);

    auto exported = fuzz::export_jpeg(out, meta);
    if (!exported) fuzz::fault("the export of one pixel failed");
    if (!out.clean && encoded && encoded->size() <= 65'000) {
        const auto again = metadata::read_exif(fuzz::scratch_file("export.jpg", *exported));
        if (!again) fuzz::fault("the exported EXIF does not read back");
        if (!software_is_ours(*again)) fuzz::fault("the exported EXIF has lost its Software field");
        if (!upright(*again)) fuzz::fault("the exported EXIF has lost its Orientation");
    }
    return 0;
}
