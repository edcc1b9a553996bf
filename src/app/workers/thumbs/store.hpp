#pragma once
// The UI thread's store of small pictures of photo files and of their film
// renders, for the photo list and the grid. Per file: a small copy (320 px)
// and, on demand, a mid copy (1024 px), both as window textures, plus the
// linear images the render thread makes list thumbnails and grid cells
// from. Copies come from the workers (thumbs/workers.hpp) or straight from
// the viewer's decode. Bounded: at most 24 mid copies, and above 250
// entries (or renders) only the 200 most recently used stay.
#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <utility>

#include "app/workers/messages.hpp"
#include "app/workers/render/job.hpp"
#include "app/document/session/session.hpp"
#include "app/workers/thumbs/copies.hpp"
#include "app/workers/thumbs/workers.hpp"
#include "window/textures.hpp"

namespace app::thumbs {

inline constexpr std::size_t MID_KEPT = 24;
inline constexpr std::size_t TRIM_ABOVE = 250;
inline constexpr std::size_t TRIM_TO = 200;

// One photo file.
struct Entry {
    window::TextureHandle small_texture;          // "thumb {path}"; null when none
    window::TextureHandle mid_texture;            // "cell {path}"
    std::shared_ptr<const Small> small;
    image_buf::SharedImage linear;                // the small copy in linear light, for list renders
    image_buf::SharedImage mid;                   // the mid copy in linear light
    std::uint64_t last_used = 0;                  // frame the file was last wanted in
    std::optional<std::array<std::uint32_t, 2>> size;  // the photo's width and height
    bool small_asked = false;
    bool mid_asked = false;
};

// What was last sent for a grid cell.
struct CellSent {
    film::params::FilmParams params;
    std::array<std::uint64_t, 2> size{};
    bool operator==(const CellSent&) const = default;
};

// The film renders of one photo (photos of one file can differ in settings).
struct Renders {
    std::optional<render::Layer> thumb;
    std::optional<render::Layer> cell;
    fs::path path;
    std::optional<CellSent> cell_sent;
    std::optional<film::params::FilmParams> cell_shown;
    std::uint64_t last_used = 0;
    std::optional<film::params::FilmParams> thumb_sent;
};

class Thumbs {
public:
    Thumbs();
    ~Thumbs();
    Thumbs(Thumbs&&) noexcept;
    Thumbs& operator=(Thumbs&&) noexcept;

    // Starts the workers and the cache pruning.
    void start(const Outbox& outbox, CopyFn copy = copies);

    // The file's entry, made empty when missing.
    Entry& entry(const fs::path& path);
    // The file is used in this frame; asks for its small copy when it has none.
    void want_small(const fs::path& path);
    // The same for the mid copy (one request delivers both).
    void want_mid(const fs::path& path);
    // The file's mid copy was used now: it moves to the front of the mid
    // list; the files beyond 24 lose their mid copies and cell renders.
    void touch_mid(const fs::path& path);
    // The small copy in linear light (made the first time); none without one.
    image_buf::SharedImage small_source(const fs::path& path);
    // Drops the linear small images of every file not in `paths`.
    void keep_linear_only(std::span<const fs::path> paths);
    std::optional<std::array<std::uint32_t, 2>> size(const fs::path& path) const;
    // A photo's renders, without marking them used.
    const Renders* renders(session::PhotoId photo) const;
    Renders* renders(session::PhotoId photo);
    // A photo's renders, made for that path when missing; used in this frame.
    Renders& renders_mut(session::PhotoId photo, const fs::path& path);

    // Copies that came with the viewer's decode.
    void feed(window::Textures& textures, const fs::path& path, Copies copies);
    // Copies from a worker.
    void store(window::Textures& textures, const fs::path& path, Copies copies);
    // A worker could not make the file's copies: the next frame asks again.
    void failed(const fs::path& path);
    // Once per frame, after the list, the panel and the viewer were drawn.
    void sweep(const session::Session& session);
    // A request to the workers.
    void enqueue(const fs::path& path, bool mid);

    // Read-only views for tests and drawing.
    const std::map<fs::path, Entry, session::PathLess>& entries() const { return m_entries; }
    const std::deque<fs::path>& mid_order() const { return m_mid_order; }
    std::size_t render_count() const { return m_renders.size(); }
    std::uint64_t frame() const { return m_frame; }
    const std::shared_ptr<Queue>& queue() const { return m_queue; }

private:
    void forget(const std::set<fs::path, session::PathLess>& paths);

    std::deque<fs::path> m_mid_order;                          // most recently used first
    std::map<fs::path, Entry, session::PathLess> m_entries;
    std::unordered_map<session::PhotoId, Renders> m_renders;
    std::shared_ptr<Queue> m_queue;
    std::uint64_t m_frame = 1;
    std::uint64_t m_pruned = 0;
};

}  // namespace app::thumbs
