/*
 * Routes each request to the JPEG, PNG or TIFF reader by format and turns running out of memory
 * into a limits error, so callers see one kind of result whichever library does the work. A source
 * is opened first, and the Reader that comes back is then passed on for its bands or its pixels;
 * the format stored in it selects the state pointer that is dereferenced. Beside this dispatch
 * stand a bounds-checked search for the EXIF orientation and helpers that open or read a file.
 */
#include "decode/codec.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <unistd.h>

#include "file/file.hpp"

namespace decode::codec {
namespace {

std::uint16_t get16(const std::uint8_t* p, bool le) {
    return le ? std::uint16_t(p[0] | p[1] << 8) : std::uint16_t(p[0] << 8 | p[1]);
}
std::uint32_t get32(const std::uint8_t* p, bool le) {
    // Each byte is widened before its shift: as a plain int, a high byte shifted by 24 would reach
    // the sign bit.
    return le ? std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24
              : std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

}  // namespace

util::Result<Reader, CodecError> open(const Source& source, Format format) {
    try {
        switch (format) {
            case Format::jpeg: return open_jpeg(source);
            case Format::png: return open_png(source);
            case Format::tiff: return open_tiff(source);
            case Format::unknown: break;
        }
    } catch (const std::bad_alloc&) {
        return util::fail(CodecError{CodecErrorKind::limits, "out of memory"});
    }
    return util::fail(CodecError{CodecErrorKind::unsupported, "The image format could not be determined"});
}

util::Result<bool, CodecError> bands(Reader& reader, std::uint32_t rows, const BandTaken& take) {
    try {
        switch (reader.format) {
            case Format::png: return png_bands(*reader.png, reader.info, rows, take);
            case Format::tiff: return tiff_bands(*reader.tiff, reader.info, rows, take);
            // JPEG ends in the same unsupported error as an unknown format.
            case Format::jpeg:
            case Format::unknown: break;
        }
    } catch (const std::bad_alloc&) {
        return util::fail(CodecError{CodecErrorKind::limits, "out of memory"});
    }
    return util::fail(CodecError{CodecErrorKind::unsupported, "no decoding by bands for this format"});
}

util::Result<Pixels, CodecError> pixels(Reader& reader) {
    try {
        switch (reader.format) {
            case Format::jpeg: return jpeg_pixels(*reader.jpeg, reader.info);
            case Format::png: return png_pixels(*reader.png, reader.info);
            case Format::tiff: return tiff_pixels(*reader.tiff, reader.info);
            case Format::unknown: break;
        }
    } catch (const std::bad_alloc&) {
        return util::fail(CodecError{CodecErrorKind::limits, "out of memory"});
    }
    return util::fail(CodecError{CodecErrorKind::unsupported, "The image format could not be determined"});
}

// Searches the first directory only, for tag 0x0112; unusable input gives none, not an error.
Orientation exif_orientation(const std::uint8_t* b, std::size_t size) {
    if (!b || size < 8) return Orientation::none;
    bool le;
    if (b[0] == 'I' && b[1] == 'I')
        le = true;
    else if (b[0] == 'M' && b[1] == 'M')
        le = false;
    else
        return Orientation::none;
    if (get16(b + 2, le) != 42) return Orientation::none;
    std::uint64_t ifd = get32(b + 4, le);
    // ifd is 64 bits wide, so an offset near 4 GiB cannot wrap round and pass this test.
    if (ifd + 2 > size) return Orientation::none;
    std::uint32_t count = get16(b + ifd, le);
    for (std::uint32_t i = 0; i < count; ++i) {
        // With ifd 8, entry 2 starts at 8 + 2 + 24 = 34 and its value field at 42.
        std::uint64_t e = ifd + 2 + std::uint64_t(i) * 12;
        if (e + 12 > size) break;
        if (get16(b + e, le) != 0x0112) continue;
        std::uint16_t type = get16(b + e + 2, le);
        // A SHORT fills the first two bytes of the four-byte value field in either byte order.
        if (type == 3) return orientation_from_exif(get16(b + e + 8, le));       // SHORT
        if (type == 4) return orientation_from_exif(long(get32(b + e + 8, le)));  // LONG, seen in the wild
        return Orientation::none;
    }
    return Orientation::none;
}

util::Result<std::FILE*, std::string> open_file(const std::filesystem::path& path) {
    auto fd = file::open_regular(path);
    if (!fd) return util::fail(std::move(fd.error().message));
    std::FILE* f = ::fdopen(*fd, "rb");
    if (!f) {
        // Without a stream the descriptor still has to be closed here, and close may change errno.
        const int code = errno;
        ::close(*fd);
        return util::fail(std::string(std::strerror(code)));
    }
    return f;
}

util::Result<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path,
                                                               std::uint64_t cap) {
    auto opened = open_file(path);
    if (!opened) return util::fail(std::move(opened.error()));
    std::FILE* f = *opened;
    std::vector<std::uint8_t> bytes;
    try {
        std::uint8_t chunk[1 << 16];
        for (;;) {
            std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
            // Zero means end of file or a read error; ferror tells them apart after the loop.
            if (n == 0) break;
            // Tested before the insert, so the buffer stays within the cap; a file of exactly cap
            // bytes passes.
            if (bytes.size() + n > cap) {
                std::fclose(f);
                return util::fail("file larger than " + std::to_string(cap) + " bytes");
            }
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        return util::fail(std::string("out of memory"));
    }
    bool failed = std::ferror(f);
    int err = errno;
    std::fclose(f);
    if (failed) return util::fail(std::string(std::strerror(err)));
    return bytes;
}

}  // namespace decode::codec
