#pragma once
// Buffers a banded render reuses from band to band, so that each band does
// not fault in fresh pages for its working image and its output rows.
#include <cstddef>
#include <vector>

#include "film/adjacency.hpp"
#include "film/film.hpp"

namespace film {

struct RenderScratch {
    std::vector<float> working;    // the film stages' working copy of the source
    std::vector<float> out;        // the rendered rows
    adjacency::Scratch adjacency;  // density planes of the adjacency effect
};

// render_part into scratch.out (resized to the rows); throws std::bad_alloc
// when memory runs out.
void render_rows(const image_buf::RgbImage& source, const params::FilmParams& params, const View& view,
                 std::size_t first_row, std::size_t end_row, RenderCache& cache, RenderScratch& scratch);

// to[i] = from[i] for i < count, in parallel.
void copy_values(const float* from, float* to, std::size_t count);

}  // namespace film
