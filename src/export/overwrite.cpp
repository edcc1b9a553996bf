/*
 * Replaces a JPEG or TIFF with newly developed pixels while keeping what belongs to the original.
 * The path decides the format; bit depth, colour profile and metadata are read from the old file,
 * then the samples are converted, and only after that does the swap start. A failure in those
 * earlier steps returns an error with nothing written. Inside the swap a TIFF is streamed straight
 * to the descriptor, while a JPEG is encoded in memory first.
 */
#include "export/overwrite.hpp"

#include <tiffio.h>
#include <unistd.h>

#include "decode/profile.hpp"
#include "export/color_space.hpp"
#include "export/options.hpp"
#include "export/writer.hpp"
#include "file/file.hpp"
#include "i18n/i18n.hpp"
#include "metadata/metadata.hpp"

namespace export_ {

namespace {

int silent(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// BitsPerSample of the first image; none when the file is no readable TIFF
// or the tag is missing.
std::optional<int> tiff_depth(const std::filesystem::path& path) {
    auto fd = file::open_regular(path);
    if (!fd) return std::nullopt;
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, silent, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, silent, nullptr);
    TIFF* tif = TIFFFdOpenExt(*fd, path.c_str(), "r", opts);
    TIFFOpenOptionsFree(opts);
    // When the open fails the descriptor still belongs to this function; after a successful open
    // TIFFClose closes it.
    if (!tif) {
        ::close(*fd);
        return std::nullopt;
    }
    // libtiff stores this tag through a 16-bit pointer, so the variable has to be a uint16_t.
    std::uint16_t bits = 0;
    const bool found = TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits) == 1;
    TIFFClose(tif);
    if (!found) return std::nullopt;
    // Only two depths are written: a 12-bit original comes back as 16, a 1-bit one as 8.
    return bits > 8 ? 16 : 8;
}

}  // namespace

util::Result<std::filesystem::path, std::string> overwrite(const std::filesystem::path& original, std::uint32_t width,
                                                           std::uint32_t height, std::span<const float> pixels,
                                                           const film::params::FilmParams& params) {
    // The cast widens the product to size_t, since two 32-bit sides could wrap; 6000 × 4000 needs
    // 72,000,000 floats.
    if (width == 0 || height == 0 || pixels.size() != static_cast<std::size_t>(width) * height * 3)
        return util::fail(std::string("the developed photo does not hold width × height pixels"));
    const auto format = format_from_path(original);
    if (!format) return util::fail(std::string(i18n::text("export.overwrite_unsupported")));

    int bits = 8;
    std::optional<std::vector<std::uint8_t>> own_icc;
    if (*format == ExportFormat::Tiff16) {
        auto depth = tiff_depth(original);
        if (!depth) {
            return util::fail(
                i18n::fill(i18n::text("export.tiff_unreadable"), {{"name", original.filename().string()}}));
        }
        bits = *depth;
        own_icc = decode::tiff_icc_profile(original);
    } else {
        own_icc = decode::icc_profile(original);
    }
    const auto target = color_space::wide_profile(own_icc);

    metadata::Metadata meta = metadata::Metadata::read(original);
    meta.params = params;

    SampleInfo info;
    if (target) info.profile_name = color_space::name(*target);
    info.width = width;
    info.height = height;
    info.srgb = !target;
    // The span only views the profile, so target has to stay alive until the swap is over.
    const std::span<const std::uint8_t> icc =
        target ? std::span<const std::uint8_t>(*target->icc) : std::span<const std::uint8_t>(color_space::srgb_icc());

    auto sample_bytes = samples(pixels, target, bits);
    if (!sample_bytes) return util::fail(sample_bytes.error());

    auto swapped = file::swap_in(original, [&](int fd) -> file::IoResult<void> {
        if (*format == ExportFormat::Tiff16) return write_tiff(fd, info, *sample_bytes, bits, icc, meta);
        auto jpeg = encode_jpeg(info, *sample_bytes, 95, icc, meta);
        if (!jpeg) return util::fail(file::IoError::other(jpeg.error()));
        return file::write_all(fd, *jpeg);
    });
    if (!swapped) return util::fail(io_err(swapped.error()));
    return original;
}

}  // namespace export_
