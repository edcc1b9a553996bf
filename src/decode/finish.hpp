#pragma once
// Per-pixel steps shared by Stage::finish, the CMYK reader and the
// downscaled loader. All run rows or values in parallel.
#include <span>
#include <vector>

#include "decode/decode.hpp"
#include "decode/profile.hpp"

namespace decode {

// Rows of samples (any sample format, alpha or not) in linear light as
// Stage::finish makes them, through `linearize` and with alpha divided out
// when `premultiplied`: each pixel's value depends on its own samples only,
// so rows converted apart give the whole photo's values.
std::vector<float> linear_rows(const Pixels& rows, const Linearize& linearize, bool premultiplied);


// Clamps every alpha to 0..1 (NaN taken as 1) and, for premultiplied alpha,
// divides each colour by its alpha when above 0. True when some alpha is
// below 1 (the photo is not opaque).
bool split_alpha(std::span<float> rgb, std::span<float> alpha, bool premultiplied);

// Float samples: NaN to 0, everything else clamped to -1.0 .. 65,504.0.
void sanitize(std::span<float> values);

// Composites each pixel over white in linear light: v becomes (1 − a) + a·v.
void over_white(std::span<float> rgb, std::span<const float> alpha);

}  // namespace decode
