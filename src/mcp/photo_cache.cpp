/*
 * Decodes photos and remembers the last one, so that repeated calls on an unchanged file skip the
 * decoding. Each loader takes the file's key, looks in the single slot, and on a miss decodes and
 * stores the result. The mutex is held for the lookup and the store but not while decoding, so two
 * calls at once may both decode, and the later store stays.
 */
#include "mcp/photo_cache.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "decode/decode.hpp"
#include "request/check.hpp"

namespace mcp::photo_cache {

namespace fs = std::filesystem;

namespace {

struct Entry {
    Key key;
    Photo photo;
};

std::mutex LOCK;
std::optional<Entry> LAST;

// The most an idle server keeps: a photo larger in floats (some 180 MP) is
// decoded again by the next call instead of held between calls.
constexpr std::uint64_t KEPT_BYTES = std::uint64_t(2) << 30;

std::uint64_t kept_bytes(const Photo& photo) {
    // The first factor is widened so that the product is computed in 64 bits. A 6000 × 4000 photo
    // takes 288,000,000 bytes.
    return photo.image ? std::uint64_t(photo.image->width) * photo.image->height * 3 * sizeof(float) : 0;
}

// The entry when it stands for this file and holds at least `long_side`
// pixels on its long side (0: the full size).
std::optional<Photo> lookup(const std::optional<Key>& key, std::uint32_t long_side) {
    if (!key) return std::nullopt;
    std::lock_guard<std::mutex> hold(LOCK);
    if (!LAST || !LAST->key.same(*key)) return std::nullopt;
    const Photo& photo = LAST->photo;
    // A full-size photo serves any request, even one above its own long side. A copy reduced to
    // 512 serves 300, but not 1024 or 0.
    if (photo.reduced() && (long_side == 0 || std::max(photo.image->width, photo.image->height) < long_side))
        return std::nullopt;
    return photo;
}

void store(const std::optional<Key>& key, const Photo& photo) {
    std::lock_guard<std::mutex> hold(LOCK);
    // A photo without a key or over the limit also empties the slot, so the previous photo is not
    // kept either.
    if (key && kept_bytes(photo) <= KEPT_BYTES) LAST = Entry{*key, photo};
    else LAST.reset();
}

}  // namespace

bool Key::same(const Key& other) const {
    return size == other.size && nanoseconds == other.nanoseconds && seconds == other.seconds &&
           path == other.path;
}

std::optional<Key> key_of(const fs::path& path) {
    struct stat info {};
    // No key means no caching, not a failed load: the loaders go on and report the file's problem
    // themselves.
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    if (info.st_mtim.tv_nsec < 0 || info.st_mtim.tv_nsec >= 1'000'000'000) return std::nullopt;
    return Key{path, static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::uint32_t>(info.st_mtim.tv_nsec),
               static_cast<std::uint64_t>(info.st_size)};
}

namespace {

// The decoded photo, put in the slot.
Photo kept(const std::optional<Key>& key, image_buf::RgbImage decoded) {
    // The image is whole here, so its size is also the photo's size.
    Photo photo;
    photo.width = decoded.width;
    photo.height = decoded.height;
    photo.image = image_buf::share(std::move(decoded));
    store(key, photo);
    return photo;
}

}  // namespace

util::Result<Photo, std::string> load(const fs::path& path) {
    // Taken before decoding: if the file changes meanwhile, the stored key is the old one and the
    // next lookup misses.
    const auto key = key_of(path);
    if (auto hit = lookup(key, 0)) return std::move(*hit);
    auto decoded = request::load_input(path);
    if (!decoded) return util::fail(std::move(decoded.error()));
    return kept(key, std::move(*decoded));
}

util::Result<std::variant<Photo, decode::Banded>, std::string> load_for_file(const fs::path& path,
                                                                             std::optional<std::uint32_t> long_side) {
    using Loaded = std::variant<Photo, decode::Banded>;
    const auto key = key_of(path);
    if (auto hit = lookup(key, 0)) return Loaded(std::move(*hit));
    auto decoded = request::load_input_banded(path);
    if (!decoded) return util::fail(std::move(decoded.error()));
    auto* banded = std::get_if<decode::Banded>(&*decoded);
    if (!banded) return Loaded(kept(key, std::move(std::get<image_buf::RgbImage>(*decoded))));
    // A banded photo is handed over without being stored, since the slot holds whole images. This
    // happens when no reduction is needed: a long side of 8000 for a photo of 6000, or none given.
    if (!long_side || *long_side >= std::max(banded->width(), banded->height())) return Loaded(std::move(*banded));
    // A reduced file is made from the photo whole in linear light.
    if (auto whole = banded->decoded(); !whole) return util::fail(request::cannot_read(path, whole.error()));
    return Loaded(kept(key, banded->linear()));
}

util::Result<Photo, std::string> load_at_least(const fs::path& path, std::uint32_t long_side) {
    const auto key = key_of(path);
    if (auto hit = lookup(key, long_side)) return std::move(*hit);
    if (auto checked = request::check_input(path); !checked) return util::fail(std::move(checked.error()));
    auto decoded = decode::load_reduced(path, long_side);
    if (!decoded)
        return util::fail(fmt::format("input {}: cannot read the image: {}", request::shown(path), decoded.error()));
    Photo photo;
    // These are the sizes of the whole photo, while the image may be smaller; contact_sheet works
    // out its tile size from them.
    photo.width = decoded->width;
    photo.height = decoded->height;
    photo.image = image_buf::share(std::move(decoded->image));
    store(key, photo);
    return photo;
}

void clear() {
    std::lock_guard<std::mutex> hold(LOCK);
    LAST.reset();
}

}  // namespace mcp::photo_cache
