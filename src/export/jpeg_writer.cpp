// The 8-bit JPEG: SOI, JFIF APP0 (density), EXIF APP1, ICC APP2, then the
// XMP APP1 inserted after those leading segments, then the image.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "export/writer.hpp"
#include "metadata/metadata.hpp"
#include "metadata/xmp.hpp"

namespace export_ {

namespace {

constexpr std::size_t MAX_EXIF = 65'000;
constexpr std::size_t MAX_XMP = 65'504;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void on_error_exit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}
void on_message(j_common_ptr, int) {}

struct Encode {
    const std::uint8_t* samples;
    std::uint32_t width;
    std::uint32_t height;
    int quality;
    std::optional<std::uint32_t> dpi;
    const std::uint8_t* exif;  // "Exif\0\0" + TIFF, or null
    std::size_t exif_size;
    const std::uint8_t* icc;
    std::size_t icc_size;
};

// Only plain data lives between setjmp and longjmp here.
bool run_encoder(const Encode& e, unsigned char** out, unsigned long* out_size, char* message) {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = on_error_exit;
    err.base.output_message = [](j_common_ptr) {};
    err.base.emit_message = on_message;
    err.message[0] = '\0';
    if (setjmp(err.jump)) {
        std::strncpy(message, err.message, JMSG_LENGTH_MAX);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, out_size);
    cinfo.image_width = e.width;
    cinfo.image_height = e.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, e.quality, TRUE);
    if (e.dpi && *e.dpi < 65'536) {
        cinfo.density_unit = 1;
        cinfo.X_density = static_cast<UINT16>(*e.dpi);
        cinfo.Y_density = static_cast<UINT16>(*e.dpi);
    }
    jpeg_start_compress(&cinfo, TRUE);
    if (e.exif) jpeg_write_marker(&cinfo, JPEG_APP0 + 1, e.exif, static_cast<unsigned int>(e.exif_size));
    if (e.icc && e.icc_size) jpeg_write_icc_profile(&cinfo, e.icc, static_cast<unsigned int>(e.icc_size));
    const std::size_t stride = static_cast<std::size_t>(e.width) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(e.samples + stride * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

bool blank(std::string_view s) {
    for (char c : s)
        if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')) return false;
    return true;
}

// Whether the program's fallback block may carry the description: no user
// description in the source packet or in the source's EXIF.
bool no_user_description(const metadata::Metadata& meta) {
    auto is_ours = [&](const std::string& text) { return blank(text) || (meta.description && text == *meta.description); };
    if (meta.xmp_packet) {
        std::string_view packet(reinterpret_cast<const char*>(meta.xmp_packet->data()), meta.xmp_packet->size());
        if (auto d = metadata::xmp::dc_description(packet); d && !is_ours(d->text)) return false;
    }
    for (const auto& f : meta.exif_fields) {
        if (f.tag == 270 && f.context == metadata::Context::Tiff && f.directory == metadata::Directory::Primary) {
            if (f.value.type == metadata::ExifType::Ascii && !f.value.strings.empty() && !is_ours(f.value.strings.front()))
                return false;
            break;
        }
    }
    return true;
}

}  // namespace

util::Result<std::vector<std::uint8_t>, std::string> encode_jpeg(const SampleInfo& info,
                                                                 std::span<const std::uint8_t> sample_bytes,
                                                                 std::uint8_t quality,
                                                                 std::span<const std::uint8_t> icc,
                                                                 const metadata::Metadata& meta) {
    if (sample_bytes.size() != static_cast<std::size_t>(info.width) * info.height * 3)
        return util::fail(std::string("JPEG: the samples do not match the image size"));

    std::vector<std::uint8_t> exif_segment;
    const auto fields = meta.fields(info);
    if (!fields.empty()) {
        if (auto tiff = metadata::encode_exif_be(fields); tiff && tiff->size() <= MAX_EXIF) {
            static constexpr std::uint8_t header[6] = {'E', 'x', 'i', 'f', 0, 0};
            exif_segment.assign(header, header + 6);
            exif_segment.insert(exif_segment.end(), tiff->begin(), tiff->end());
        }
    }

    Encode e{sample_bytes.data(), info.width, info.height, std::clamp<int>(quality == 0 ? 1 : quality, 1, 100),
             info.dpi, exif_segment.empty() ? nullptr : exif_segment.data(), exif_segment.size(),
             icc.empty() ? nullptr : icc.data(), icc.size()};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool ok = run_encoder(e, &buffer, &size, message);
    if (!ok) {
        std::free(buffer);
        return util::fail("JPEG: " + std::string(message));
    }
    std::vector<std::uint8_t> jpeg(buffer, buffer + size);
    std::free(buffer);

    const auto packet = meta.xmp(info);
    if (packet && packet->size() <= MAX_XMP) return metadata::xmp::insert_jpeg_xmp(jpeg, *packet);
    if (meta.params) {
        const auto block = metadata::kavrik_block(*meta.params, true, no_user_description(meta));
        return metadata::xmp::insert_jpeg_xmp(jpeg, metadata::minimal_packet(block));
    }
    return jpeg;
}

}  // namespace export_
