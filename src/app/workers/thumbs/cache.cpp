/*
 * Keeps preview files for photos in one folder, each named by a hash of the photo's path, size and
 * modification time. A photo whose size or time changes gets a new name, and its old file stays
 * until prune_cache removes it. Both writers go through write_file, which gives up quietly, and
 * parse_cache reads back the layout that thumb_bytes lays down.
 */
#include "app/workers/thumbs/cache.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <tuple>

#include <fmt/format.h>

#include "file/file.hpp"
#include "folders/folders.hpp"
#include "util/siphash.hpp"

namespace app::thumbs {

namespace {

// Four u32 of 4 bytes: the two values of size, then the small image's width and height. The pixel
// bytes follow.
constexpr std::size_t HEADER = 16;

// Lowest byte first whatever the machine's own order: 0x10 0x02 0 0 gives 16 + 512 = 528. The
// caller must have checked that four bytes are there.
std::uint32_t read_u32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

void write_file(const fs::path& path, std::string_view kind, std::span<const std::uint8_t> bytes) {
    const auto target = cache_file(path, kind);
    if (!target) return;
    std::error_code ec;
    // The error code only keeps this from throwing; without the folder the write below fails,
    // which is ignored as well.
    fs::create_directories(target->parent_path(), ec);
    (void)file::write_cache(*target, bytes);  // a cache that cannot be written only costs a rebuild
}

}  // namespace

std::optional<fs::path> cache_dir() {
    // An empty value counts as unset: "thumbs" relative to the working folder
    // would put the cache (and its prune) wherever the program was started.
    if (const char* dir = std::getenv("KAVRIK_CACHE_DIR"); dir != nullptr && *dir != '\0')
        return fs::path(dir) / "thumbs";
    if (auto caches = folders::library(folders::Kind::Caches)) return *caches / "thumbs";
    return std::nullopt;
}

// The order and widths of these writes are part of the file names: changing either makes the files
// already cached impossible to find.
std::optional<std::uint64_t> cache_key(const fs::path& path) {
    struct stat st {};
    // A NUL inside the path would end c_str() early, and stat would then describe another file.
    if (path.native().find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    util::SipHash13 hash;
    hash.write_u64(path.native().size());
    hash.write(path.native());
    hash.write_u64(std::uint64_t(st.st_size));
    hash.write_u8(1);  // the time is present
    hash.write_u64(std::uint64_t(std::int64_t(st.st_mtim.tv_sec)));
    hash.write_u32(std::uint32_t(st.st_mtim.tv_nsec));
    return hash.finish();
}

std::optional<fs::path> cache_file(const fs::path& path, std::string_view kind) {
    auto dir = cache_dir();
    if (!dir) return std::nullopt;
    auto key = cache_key(path);
    if (!key) return std::nullopt;
    // Hex without leading zeros: key 255 and kind "mid" give "ff.mid".
    return *dir / fmt::format("{:x}.{}", *key, kind);
}

std::optional<std::pair<std::array<std::uint32_t, 2>, Small>> parse_cache(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < HEADER) return std::nullopt;
    const std::array<std::uint32_t, 2> size = {read_u32(bytes, 0), read_u32(bytes, 4)};
    Small small;
    small.width = read_u32(bytes, 8);
    small.height = read_u32(bytes, 12);
    const std::uint64_t pixels = std::uint64_t(small.width) * small.height;  // two u32: no overflow
    // Keeps pixels * 3 from wrapping below, where a wrapped product could match the length of a
    // short file.
    if (pixels > (std::numeric_limits<std::uint64_t>::max() - HEADER) / 3) return std::nullopt;
    // An exact match refuses both cut and overlong files: a 2 by 2 image needs 16 + 12 = 28 bytes.
    if (bytes.size() - HEADER != pixels * 3) return std::nullopt;
    small.data.assign(bytes.begin() + HEADER, bytes.end());
    return std::pair{size, std::move(small)};
}

std::vector<std::uint8_t> thumb_bytes(std::array<std::uint32_t, 2> size, const Small& small) {
    std::vector<std::uint8_t> out;
    out.reserve(HEADER + small.data.size());
    put_u32(out, size[0]);
    put_u32(out, size[1]);
    put_u32(out, small.width);
    put_u32(out, small.height);
    out.insert(out.end(), small.data.begin(), small.data.end());
    return out;
}

void write_cache(const fs::path& path, std::array<std::uint32_t, 2> size, const Small& small) {
    write_file(path, "thumb", thumb_bytes(size, small));
}

// The JPEG is stored as given, without the header, so parse_cache does not apply to these files.
void write_mid_cache(const fs::path& path, std::span<const std::uint8_t> jpeg) { write_file(path, "mid", jpeg); }

// Deletes oldest first until the total fits the budget: files of 60, 50 and 30 bytes under a
// budget of 100 lose only the first, leaving 80. Gives the bytes freed, 0 when the folder cannot
// be opened.
std::uint64_t prune_cache(const fs::path& folder, std::uint64_t budget, fs::file_time_type cutoff) {
    struct Candidate {
        fs::file_time_type modified;
        std::uint64_t size = 0;
        fs::path path;
    };
    std::vector<Candidate> candidates;
    std::uint64_t total = 0;
    std::uint64_t freed = 0;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        std::error_code e;
        // is_regular_file follows links, so links need the second test to be passed over.
        if (!entry.is_regular_file(e) || entry.is_symlink(e) || e) continue;
        const auto modified = entry.last_write_time(e);
        if (e) continue;
        const std::uint64_t size = entry.file_size(e);
        if (e) continue;
        const std::string ext = entry.path().extension().string();
        // Leftovers whose extension begins with .tmp, such as .tmp12, go by age alone whatever the
        // budget; they count as freed but not in the total. Other names are left untouched.
        if (ext == ".thumb" || ext == ".mid") {
            candidates.push_back({modified, size, entry.path()});
            total += size;
        } else if (ext.rfind(".tmp", 0) == 0 && modified < cutoff) {
            if (fs::remove(entry.path(), e)) freed += size;
        }
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        // Size and path break ties, so the order does not depend on how the folder was listed.
        return std::tie(a.modified, a.size, a.path) < std::tie(b.modified, b.size, b.path);
    });
    for (const Candidate& c : candidates) {
        // Sorted by time, so once one file reaches the cutoff the rest do too. Recent files can
        // therefore keep the folder over budget.
        if (total <= budget || c.modified >= cutoff) break;
        std::error_code e;
        // A file that could not be removed stays in the total, so newer ones may go in its place.
        if (fs::remove(c.path, e)) {
            total -= c.size;
            freed += c.size;
        }
    }
    return freed;
}

}  // namespace app::thumbs
