#pragma once
// The processor render of one view.
//
// A render takes a linear-light image, the edit (FilmParams), where the image
// lies in the photo (View) and a per-caller RenderCache, runs the film stages
// in a fixed order and returns display-ready sRGB values (not clamped) for a
// range of rows:
//
//   profile + look -> halation field -> [copy] highlights -> halation ->
//   film blur -> inter-image -> adjacency -> print blur -> colour ->
//   grain -> film off -> sRGB encode
//
// film::bands::render_bands (film/bands.hpp) renders a whole photo through
// render_part in bands of bounded memory.
//
// This header only forward-declares the records it names so that any film
// module (grain, halation) may include it for View without a cycle.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace image_buf {
struct RgbImage;
}
namespace film::params {
struct FilmParams;
}
namespace film::halation {
struct Cache;
}
namespace film::grain {
struct GrainCache;
}
namespace film {
struct Stages;
}

namespace film {

// Where a rendered image lies in the photo. Callers build it: a whole photo
// has x = y = 0 and size equal to the image's long side.
struct View {
    std::uint64_t x = 0;     // origin of the rendered area, in rendered pixels
    std::uint64_t y = 0;     // within the whole photo rendered at this size
    std::uint64_t size = 0;  // long side of the whole photo at this size, px; sets
                             // pixels per micrometre of film = size / frame long side
    std::uint64_t full = 0;  // long side of the photo at full resolution, px
    std::uint32_t seed = 0;  // resolved grain seed
    float scale = 1.0f;      // grain scale; 1 unless composed into a larger canvas

    bool operator==(const View&) const = default;
};

// Why a render failed. The message names the photo size and is complete.
struct RenderError {
    enum class Kind : std::uint8_t {
        OutOfMemory,  // a working buffer could not be allocated
        RowsMissing,  // the photo's rows could not be had (bands::Rows)
    };
    Kind kind = Kind::OutOfMemory;
    std::string message;
};

// Caches owned by one caller and handed to successive renders so that
// halation and grain fields are reused while their keys are equal. A new
// cache is empty. Used by one render at a time; not thread-safe.
struct RenderCache {
    RenderCache();
    ~RenderCache();
    RenderCache(RenderCache&&) noexcept;
    RenderCache& operator=(RenderCache&&) noexcept;

    std::unique_ptr<halation::Cache> halation;  // always set
    std::unique_ptr<grain::GrainCache> grain;   // always set
    std::unique_ptr<Stages> stages;             // always set

    // Set by a caller that renders one source again and again with other
    // settings (the window): equal non-zero values promise the same source
    // pixels, so what a change of settings leaves alone (the film stages
    // before inter-image, the colour before grain) is kept and reused.
    // 0, the default, keeps nothing.
    std::uint64_t source_id = 0;
};

// Renders rows first_row..end_row (end exclusive) of source; the other rows
// serve only as margin for the blurs. Requires first_row <= end_row <=
// source.height and source.data holding width * height * 3 values (asserted).
// Returns (end_row - first_row) * width * 3 interleaved sRGB-encoded values,
// not clamped. Fails only when memory runs out.
util::Result<std::vector<float>, RenderError> render_part(const image_buf::RgbImage& source,
                                                          const params::FilmParams& params,
                                                          const View& view, std::size_t first_row,
                                                          std::size_t end_row, RenderCache& cache);

// render_part into `out`, which holds (end_row - first_row) × width × 3
// values (every one is written), for a caller that keeps its output buffer
// from render to render. Fails only when memory runs out.
util::Result<void, RenderError> render_into(const image_buf::RgbImage& source, const params::FilmParams& params,
                                            const View& view, std::size_t first_row, std::size_t end_row,
                                            RenderCache& cache, std::span<float> out);

// Output pixels p0 .. p1 (counted from first_row's first pixel) are final in
// `out`: called on each run of them as it is done, from several threads at
// once, before render_into returns, while their values are still in cache.
using PixelsDone = std::function<void(std::size_t p0, std::size_t p1)>;

// render_into calling `done` on every run of finished pixels.
util::Result<void, RenderError> render_into(const image_buf::RgbImage& source, const params::FilmParams& params,
                                            const View& view, std::size_t first_row, std::size_t end_row,
                                            RenderCache& cache, std::span<float> out, const PixelsDone& done);

// Output pixels p0 .. p1 (counted from first_row's first pixel) with their
// final values, 3 × (p1 − p0) of them in `values`, which live only during
// the call; called from several threads at once.
using PixelsMade = std::function<void(std::size_t p0, std::size_t p1, const float* values)>;

// The rows render_into renders, handed to `made` a run of pixels at a time
// instead of written into an output, for a caller that turns them into
// something else at once (the window's 8-bit pixels): no output of the
// whole rows is ever written. Fails only when memory runs out.
util::Result<void, RenderError> render_runs(const image_buf::RgbImage& source, const params::FilmParams& params,
                                            const View& view, std::size_t first_row, std::size_t end_row,
                                            RenderCache& cache, const PixelsMade& made);

}  // namespace film
