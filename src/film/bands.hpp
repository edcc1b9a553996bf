#pragma once
// The banded render of a whole image: horizontal bands of about 3 megapixels,
// each with enough margin rows for the blurs and grain, rendered through
// film::render_part and stitched. The result equals one render_part call over
// all rows (to float rounding): grain fields are keyed by the band's origin
// and the halation field comes from the whole photo.
#include <cstdint>
#include <vector>

#include "film/film.hpp"

namespace film::bands {

// Rows of overlap a band needs above and below: the larger of the blurs'
// reach (film blur, adjacency, print) and the grain fields' reach.
std::uint64_t margin(const params::FilmParams& params, const View& view);

// Rows per band for an image of this width at this margin:
// max(3145728 / max(width, 1), 8 * margin), at least 1.
std::uint64_t band_rows(std::uint64_t width, std::uint64_t margin);

// The whole image, width * height * 3 values, as render_part gives it for all
// rows. Fails only when memory runs out (the message says so).
util::Result<std::vector<float>, RenderError> render_bands(const image_buf::RgbImage& source,
                                                           const params::FilmParams& params,
                                                           const View& view);

}  // namespace film::bands
