#pragma once
// The decoded photos the viewer keeps: the photo in view with its render
// layers, the photo shown before it (so going back needs no decode) and one
// photo read ahead, all three within one byte budget, a sixth of the
// machine's memory unless KAVRIK_RAM_GB says otherwise. Also the request
// bookkeeping that lets the viewer send each render once. UI thread only;
// the images are shared read-only with the workers, so dropping one here
// frees it once no task holds it any more.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "app/workers/document_files.hpp"
#include "app/workers/messages.hpp"
#include "app/workers/render/job.hpp"
#include "film/params.hpp"
#include "image_buf/image_buf.hpp"
#include "metadata/metadata.hpp"
#include "window/textures.hpp"

namespace app {

// A photo ready to show, made by the frame from the loader's Decoded.
struct Loaded {
    window::TextureHandle texture;       // the view copy as the texture "original"
    std::filesystem::path path;
    std::optional<metadata::Shot> shot;
    document::FileStamp stamp;
    image_buf::SharedImage full;         // full resolution
    image_buf::SharedImage copy;         // at most 2048 px on its long side
    std::array<float, 2> size{};         // full-resolution width and height

    // Bytes held by the full image and the copy.
    std::uint64_t weight() const { return held_bytes(full, copy); }
};

}  // namespace app

namespace app::in_view {

// Bytes a photo needs per pixel while it is decoded and shown.
inline constexpr std::uint64_t BYTES_PER_PIXEL = 15;

// What the last detail task was sent for.
struct DetailKey {
    film::params::FilmParams params;
    render::Region region{};
    std::array<std::uint64_t, 2> size{};
    bool operator==(const DetailKey&) const = default;
};

// What the last loupe task was sent for.
struct LoupeKey {
    film::params::FilmParams params;
    render::Region region{};  // left, top, right, bottom
    bool operator==(const LoupeKey&) const = default;
};

// Whether a read-ahead may be made, and the bytes it may use.
struct Room {
    bool allowed = false;
    std::uint64_t bytes = 0;
};

struct InView {
    std::optional<Loaded> loaded;                  // the photo in view
    std::optional<render::Layer> whole;            // View render
    std::optional<render::Layer> detail;           // Detail render
    std::optional<render::Layer> detail_original;  // the same region without film
    std::optional<render::Layer> loupe;            // Loupe render
    std::optional<render::Layer> loupe_original;
    std::optional<Loaded> second;                  // the photo shown before
    std::optional<std::filesystem::path> pending;  // asked of the loader, not yet installed
    std::optional<DetailKey> detail_key;
    std::unique_ptr<Decoded> read_ahead;           // the next photo, decoded ahead
    std::uint64_t budget = 0;                      // bytes for loaded, second and read_ahead together
    std::uint64_t jobs_sent = 0;                   // number of the newest render job sent
    std::uint64_t jobs_answered = 0;               // highest job number answered or given up
    std::optional<film::params::FilmParams> whole_key;  // what the last View task was sent for
    std::optional<LoupeKey> loupe_key;
    bool keep_second = false;                      // `loaded` came back from `second`

    static InView with_budget(std::uint64_t bytes) {
        InView view;
        view.budget = bytes;
        return view;
    }

    // Puts a photo in view; the one it replaces becomes `second` unless it
    // is of the same file. Layers and keys are dropped, `pending` cleared.
    void install(Loaded photo, bool keep_second);
    // Drops the read-ahead, then the second photo, until `bytes` more fit
    // beside what stays. The photo in view is never dropped.
    void make_room(std::uint64_t bytes);
    // Whether a photo of `pixels` pixels may be read ahead (never pushing out
    // a second photo that came back into view); makes room when it may.
    Room room_to_read_ahead(std::uint64_t pixels);
    // Forgets whatever is held of that file (paths equal byte for byte or
    // component by component).
    void close(const std::filesystem::path& path);
    // Drops everything held: photos, layers, keys and the pending path.
    void clear();
    // Drops the five layers and the three keys.
    void drop_layers();
    // Drops the detail layers and their key.
    void drop_detail();

    // The path of the photo in view.
    std::optional<std::filesystem::path> path() const;
};

// The budget: KAVRIK_RAM_GB (decimal digits, optionally after one "+") GiB
// divided by 6, else the physical memory divided by 6. Computed once.
std::uint64_t system_budget();
// The same from given values: the variable's text (none when unset) and the
// physical memory.
std::uint64_t budget_of(std::optional<std::string_view> ram_gb, std::uint64_t physical);

}  // namespace app::in_view
