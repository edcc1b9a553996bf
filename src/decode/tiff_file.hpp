#pragma once
// A libtiff handle whose errors are kept as text instead of printed, shared by
// the TIFF pixel reader, the profile tag lookups and the CMYK reader.
//
// libtiff's own allocation cap is set per handle; the image-size bounds on
// strips and tiles are ours (tiff_read_samples), so a crafted tag or chunk size
// never allocates more than the image itself needs.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decode/decode.hpp"
#include "util/result.hpp"

struct tiff;  // libtiff's TIFF

namespace decode::tiff_file {

// Allocation cap for tags and libtiff's own buffers while the header is read.
inline constexpr std::uint64_t header_alloc_cap = 256ULL << 20;

struct Handle {
    ::tiff* tif = nullptr;
    std::string error;                  // the last error libtiff reported, or empty
    const std::uint8_t* memory = nullptr;  // bytes of a memory source
    std::uint64_t size = 0;                // bytes of the file or memory source (0: unknown)
    std::uint64_t pos = 0;

    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle();
};

// Opens a TIFF file (no memory mapping) or bytes in memory (kept alive by the
// caller). `alloc_cap` bounds every single allocation libtiff makes. Errors are
// the OS text (open) or libtiff's text.
util::Result<std::unique_ptr<Handle>, std::string> open(const std::filesystem::path& path,
                                                        std::uint64_t alloc_cap = header_alloc_cap);
util::Result<std::unique_ptr<Handle>, std::string> open_memory(const std::uint8_t* bytes, std::size_t size,
                                                               std::uint64_t alloc_cap = header_alloc_cap);

// Opens a file for reading its pixels: libtiff's allocation cap is bounded
// by twice the image's own byte size (at least header_alloc_cap), read from a
// first open with the header cap.
util::Result<std::unique_ptr<Handle>, std::string> open_for_pixels(const std::filesystem::path& path);

// The error text of the handle, or `fallback` when libtiff gave none.
std::string error_or(const Handle& handle, const char* fallback);

// The whole first directory's samples as stored, rows packed end to end:
// interleaved when the planar configuration is contiguous, planes gathered
// into interleaved order when separate (8-bit samples and wider only).
// Sub-byte samples keep each row padded to whole bytes. Strip and tile sizes
// are checked against the image size before anything is allocated; libtiff
// swaps byte order to the machine's. Errors: libtiff's text or the bad layout.
struct Layout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t spp = 0;       // samples per pixel
    std::uint16_t bits = 0;      // bits per sample: 1, 2, 4, 8, 16, 32 or 64
    std::uint64_t row_bytes = 0;
    bool separate = false;       // planes stored apart
};
struct Samples : Layout {
    SampleVec<std::uint8_t> bytes;  // height × row_bytes
};
// The layout of the first directory, checked: size within the limits,
// supported bit depths, and uncompressed samples that fit in the file.
util::Result<Layout, std::string> describe(Handle& handle);
// Reads every sample into `dest` (height × row_bytes bytes, suitably aligned
// for the sample type).
util::Result<void, std::string> read_into(Handle& handle, const Layout& layout, std::uint8_t* dest);
util::Result<Samples, std::string> read_samples(Handle& handle);

// The first directory's samples a band of rows at a time, for a reader that
// never holds the whole image: strips row by row through libtiff's scanline
// reader (any compression and rows per strip), tiles a row of tiles at a
// time (bands a whole number of tiles tall). `take` gets the band's first
// row, its layout (its height the rows in it) and its bytes, which live only
// during the call; false stops (the result is then false). Separate planes
// are read chunk by chunk (tiles, or a whole number of strips a band) and
// gathered into interleaved rows. Fails with an empty text for a layout read
// whole only (tiles of sub-byte samples, separate planes in strips many times
// a band's size).
using BandBytes = std::function<bool(std::uint32_t first, const Layout& band, const std::uint8_t* bytes)>;
util::Result<bool, std::string> read_bands(Handle& handle, const Layout& layout, std::uint32_t rows,
                                           const BandBytes& take);

}  // namespace decode::tiff_file
