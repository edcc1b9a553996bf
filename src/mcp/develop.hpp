#pragma once
// The develop tools (render, render_batch, contact_sheet) and what they
// share: the timing record, the reduced copies, the processor render with
// its crop, long-side and preview sizing.
//
//   render: input -> look -> seed -> save_to -> sizes -> file options ->
//           instagram -> warnings -> photo -> plain_render | Instagram develop
//           -> preview -> answer -> reserve + write -> [text, image]
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "film/params.hpp"
#include "image_buf/image_buf.hpp"
#include "mcp/photo_cache.hpp"
#include "mcp/tool.hpp"
#include "util/result.hpp"

namespace mcp::develop {

// {"width", "height", "ms"}: the render's size and the time since `started`
// in milliseconds with one decimal (0 if the clock reads earlier).
Json rendered(std::uint32_t width, std::uint32_t height, std::chrono::steady_clock::time_point started);

// The whole image resampled to the size a photo of width × height gets at
// long side n (the size comes from the whole photo, so that a reduced decode
// of it gives the same size as the full one).
image_buf::RgbImage reduced(const image_buf::RgbImage& image, std::uint32_t n, std::uint32_t width,
                            std::uint32_t height);

// The elements of a `crop` array that are non-negative whole numbers, in order.
std::vector<std::uint64_t> crop_of(const Json& crop);

// The processor render of a photo for `render` (and the contact sheet):
//  - a non-null `crop` in the arguments: that region at full resolution, with
//    the grain and effects it has in the whole photo (needs the photo at full
//    size);
//  - otherwise, when `writing`, the photo reduced to `long_side` when that is
//    below its long side, else at its own size;
//  - otherwise (a preview) the photo reduced to `preview`, or at its own size.
// The image holds display-encoded values. Fails on a bad or outside crop,
// and when memory runs out.
util::Result<image_buf::RgbImage, std::string> plain_render(const Json& arguments, const photo_cache::Photo& source,
                                                            const film::params::FilmParams& params, std::uint32_t seed,
                                                            bool writing, std::optional<std::uint32_t> long_side,
                                                            std::uint32_t preview);

// The render tool.
Json render_schema();
Outcome render(const Json& arguments);

// One look over several photos, written into a folder.
Json render_batch_schema();
Outcome render_batch(const Json& arguments);

// One photo with several stocks: previews, or one sheet image with save_to.
Json contact_sheet_schema();
Outcome contact_sheet(const Json& arguments);

}  // namespace mcp::develop
