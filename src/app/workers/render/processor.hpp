#pragma once
// Window renders on the processor: the film engine over a task's source (or
// its crop), encoded into 8-bit RGBA. Used when the window has no usable GPU
// and for every task the GPU fails. Caches of halation and grain fields are
// kept apart for the photo in view, the loupe and the list and grid, as the
// GPU renderer keeps its own.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/workers/render/job.hpp"
#include "film/film.hpp"
#include "util/result.hpp"

namespace app::render {

// Sources the halation field is built from: 1024 cells on the long side for
// the photo in view, 512 for grid cells and list thumbnails.
inline constexpr std::size_t VIEW_HALATION_CELLS = 1024;
inline constexpr std::size_t TILES_HALATION_CELLS = 512;

// The film render's sRGB-encoded values (not clamped) as opaque 8-bit pixels.
window::ColorImage to_rgba(const std::vector<float>& values, std::uint32_t width, std::uint32_t height);

class Processor {
public:
    // Keeps enough freed plane blocks for a view render's grain fields to be
    // made again in the same memory.
    Processor();
    // The task's layers; the error text when memory runs out.
    util::Result<Layers, std::string> render(const RenderTask& task);
    // Drops the fields and stages kept for the photo in view and the loupe,
    // and gives the kept band and plane buffers back to the system.
    void release_view();

private:
    struct Slot {
        film::RenderCache cache;
        std::weak_ptr<const image_buf::RgbImage> whole;  // the photo the cache's halation source is of
        bool sourced = false;                            // the cache holds such a source
        // What the cache's kept stages were rendered from (cache.source_id names it).
        std::weak_ptr<const image_buf::RgbImage> shown;
        std::optional<Crop> shown_crop;
    };
    Slot& slot_of(Kind kind);
    // Names the task's source in the slot's cache: the same image and crop
    // keep their number, so a change of settings reuses the stages it leaves alone.
    void name_source(Slot& slot, const RenderTask& task);

    Slot m_view;
    Slot m_loupe;
    Slot m_tiles;
    std::uint64_t m_sources = 0;  // source numbers handed out
};

}  // namespace app::render
