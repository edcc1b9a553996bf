#pragma once
// The thumbnail cache on disk: two files per photo file, named after a
// SipHash-1-3 (zero key) of its path, size and modification time:
//
//   {key:x}.thumb   u32 width, u32 height (the photo), u32 w, u32 h (the
//                   small copy), then w × h × 3 bytes of RGB; little-endian
//   {key:x}.mid     the mid copy as a JPEG of quality 92
//
// A file that changes gets new names; the old ones wait for pruning, which
// runs once at start and keeps the folder within 1 GiB, sparing the last
// hour. Cache writes are atomic but not flushed: a lost write costs a rebuild.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "app/workers/thumbs/copies.hpp"

namespace app::thumbs {

inline constexpr std::uint64_t CACHE_BUDGET = 1073741824;  // 1 GiB
inline constexpr std::chrono::seconds PRUNE_SPARES{3600};  // files younger than this stay

// KAVRIK_CACHE_DIR/thumbs when the variable is set and not empty, else "thumbs" in the
// program's caches folder; none without either.
std::optional<fs::path> cache_dir();

// The cache key of a photo file: none when its metadata cannot be read.
std::optional<std::uint64_t> cache_key(const fs::path& path);
// The cache file of kind "thumb" or "mid" for a photo file; none without a
// cache folder or a key.
std::optional<fs::path> cache_file(const fs::path& path, std::string_view kind);

// A "thumb" file's bytes: the photo's size and the small copy; none unless
// it is at least 16 bytes and exactly 16 + w × h × 3 long.
std::optional<std::pair<std::array<std::uint32_t, 2>, Small>> parse_cache(std::span<const std::uint8_t> bytes);
// The bytes of a "thumb" file.
std::vector<std::uint8_t> thumb_bytes(std::array<std::uint32_t, 2> size, const Small& small);

// Writes a cache file of the photo (the folder made first); errors ignored.
void write_cache(const fs::path& path, std::array<std::uint32_t, 2> size, const Small& small);
void write_mid_cache(const fs::path& path, std::span<const std::uint8_t> jpeg);

// Deletes the oldest cache files until the folder's "thumb" and "mid" files
// total at most `budget` bytes, never one modified at or after `cutoff`, and
// temporaries ("tmp..." extensions) older than the cutoff. Other files and
// subfolders stay. Returns the bytes freed.
std::uint64_t prune_cache(const fs::path& folder, std::uint64_t budget, fs::file_time_type cutoff);

}  // namespace app::thumbs
