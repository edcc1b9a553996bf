#pragma once
// What a banded render reuses from band to band, so that each band does not
// fault in fresh pages for its working image.
#include <cstddef>
#include <span>
#include <vector>

#include "film/film.hpp"
#include "film/grain/buffer.hpp"
#include "image_buf/image_buf.hpp"

namespace film {

struct RenderScratch {
    // The film stages' working copy of the source: every value is copied in
    // before it is read, so it is left unset and comes from the plane pool.
    grain::buffer::Buffer working;
};

// render_part into `out`, which holds (end_row - first_row) × width × 3
// values (every one is written); throws std::bad_alloc when memory runs out.
void render_rows(image_buf::RgbView source, const params::FilmParams& params, const View& view,
                 std::size_t first_row, std::size_t end_row, RenderCache& cache, RenderScratch& scratch,
                 std::span<float> out);

// to[i] = from[i] for i < count, in parallel.
void copy_values(const float* from, float* to, std::size_t count);

}  // namespace film
