#pragma once
// Linear-light photos as 8-bit sRGB pictures for window textures. The photo
// loader and the thumbnail workers call it for the viewer copy and the mid
// thumbnail of every photo, so it runs on worker threads.
#include "image_buf/image_buf.hpp"
#include "window/color_image.hpp"

namespace app {

// Every sample v: the sRGB encoding table read at √(v clamped to 0..1) with
// linear interpolation (resolution spent on the dark tones), × 255, rounded
// half away from zero; opaque pixels. NaN counts as 0. Rows in parallel.
window::ColorImage to_color_image(const image_buf::RgbImage& image);

}  // namespace app
