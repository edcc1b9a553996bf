#pragma once
// What a banded render reuses from band to band, so that each band does not
// fault in fresh pages for its working image.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "film/film.hpp"
#include "film/grain/buffer.hpp"
#include "film/params.hpp"
#include "image_buf/image_buf.hpp"

namespace film {

struct RenderScratch {
    // The film stages' working copy of the source: every value is copied in
    // before it is read, so it is left unset and comes from the plane pool.
    grain::buffer::Buffer working;
    // Whether the grain fields are made alongside the film stages (faster,
    // with both stages' buffers alive at once) or after them.
    bool fields_alongside = false;
    // The source's own values, when the caller lets the render change them
    // (a streamed band's linear rows, made for this render alone): the film
    // stages then run on them in place instead of on a copy, unless the
    // halation reads the source as it was or the stages are kept.
    std::span<float> own_source;
    // Told of each run of output pixels once its values are final (see
    // film::PixelsDone), or unset.
    PixelsDone done;
    // When set, the render writes no output: each run of final pixels goes
    // to it from a buffer of its own (see film::PixelsMade).
    PixelsMade made;
    // The colour pass's rows of such a render when its stages are not kept.
    grain::buffer::Buffer colour;
};

// What a render kept of its stages for the next one of the same source
// (RenderCache::source_id), each under the key it was made for.
struct StageKey {
    std::uint64_t source = 0;
    std::size_t width = 0;
    std::size_t height = 0;
    View view;
    std::size_t first_row = 0;
    std::size_t end_row = 0;
    params::FilmParams params;  // with what the stage does not read set to fixed values

    friend bool operator==(const StageKey&, const StageKey&) = default;
};

struct Stages {
    // The working image after every film stage: depends on film colour,
    // curve and the grain amount only through whether they are above 0.
    std::optional<StageKey> develop_key;
    bool developed = false;  // the film stages ran (else the exposure is the source)
    grain::buffer::Buffer exposure;
    // The colour pass's rows: depend on the grain amount only through whether
    // it is above 0.
    std::optional<StageKey> colour_key;
    grain::buffer::Buffer coloured;
};

// render_part into `out`, which holds (end_row - first_row) × width × 3
// values (every one is written); throws std::bad_alloc when memory runs out.
void render_rows(image_buf::RgbView source, const params::FilmParams& params, const View& view,
                 std::size_t first_row, std::size_t end_row, RenderCache& cache, RenderScratch& scratch,
                 std::span<float> out);

// to[i] = from[i] for i < count, in parallel.
void copy_values(const float* from, float* to, std::size_t count);

}  // namespace film
