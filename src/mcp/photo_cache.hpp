#pragma once
// The agent server's one-entry cache of the last decoded photo, keyed by the
// file's path, modification time and size, so that trying looks on one photo
// decodes it once, and a file rewritten in between is read again.
//
// The entry may hold a reduced copy (a preview's decode at a DCT scale, or
// a PNG's or TIFF's reduced row by row) or the photo at full size; a caller
// that needs more than the entry holds decodes again and replaces it. A
// photo of more than 2 GiB in floats is not kept (the slot is emptied). The slot sits behind its own mutex, held
// only to compare or replace, never while decoding.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "decode/decode.hpp"
#include "image_buf/image_buf.hpp"
#include "util/result.hpp"

namespace mcp::photo_cache {

// The identity of a decoded file.
struct Key {
    std::filesystem::path path;  // as the caller wrote it
    std::int64_t seconds = 0;    // modification time since the epoch
    std::uint32_t nanoseconds = 0;
    std::uint64_t size = 0;      // bytes

    // Equal size, time and path (compared element by element, so a doubled
    // separator does not count).
    bool same(const Key& other) const;
};

// The key of a file as it is now (links followed), or none when it cannot
// be looked up.
std::optional<Key> key_of(const std::filesystem::path& path);

// A decoded photo, in linear light.
struct Photo {
    image_buf::SharedImage image;  // the photo, or a reduced copy of it
    std::uint32_t width = 0;       // the whole photo's size
    std::uint32_t height = 0;

    bool reduced() const { return image && (image->width != width || image->height != height); }
};

// The photo at full size (request::load_input's checks and texts).
util::Result<Photo, std::string> load(const std::filesystem::path& path);

// The photo or a reduced copy whose long side is at least `long_side` (the
// whole photo when it is smaller): what a preview needs. A miss decodes at
// the smallest size the format gives cheaply.
util::Result<Photo, std::string> load_at_least(const std::filesystem::path& path, std::uint32_t long_side);

// The photo for a file rendered at full size by streaming it (the checks and
// texts of request::load_input_banded): the slot's photo when it holds this
// file whole; else a photo whose samples allow it as decoded, not kept (its
// rows become the file's samples) and perhaps still decoding; else decoded
// whole and kept as load() keeps it. When `long_side` asks for a file smaller
// than the photo, the photo comes whole and kept, as load() gives it.
util::Result<std::variant<Photo, decode::Banded>, std::string> load_for_file(const std::filesystem::path& path,
                                                                             std::optional<std::uint32_t> long_side);

// Empties the slot.
void clear();

}  // namespace mcp::photo_cache
