#include "app/display_image.hpp"

#include <algorithm>
#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "color_math/color_math.hpp"

namespace app {

namespace {

// A band of rows per task of at least this many pixels.
constexpr std::size_t PIXELS_PER_TASK = 32768;

inline std::uint8_t encode(float v) {
    // linear_to_srgb clamps to 0..1 first (NaN to 0) and interpolates the table.
    float e = color_math::linear_to_srgb(v);
    return std::uint8_t(std::min(std::lround(std::clamp(e, 0.0f, 1.0f) * 255.0f), 255L));
}

void row(const float* in, std::uint8_t* out, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; ++x) {
        out[0] = encode(in[0]);
        out[1] = encode(in[1]);
        out[2] = encode(in[2]);
        out[3] = 255;
        in += 3;
        out += 4;
    }
}

}  // namespace

window::ColorImage to_color_image(const image_buf::RgbImage& image) {
    window::ColorImage out{image.width, image.height};
    if (out.empty()) return out;
    color_math::encode_table();  // built once, before the threads race for it
    std::size_t grain = std::max<std::size_t>(1, PIXELS_PER_TASK / image.width);
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, image.height, grain),
                      [&](const tbb::blocked_range<std::uint32_t>& rows) {
                          for (std::uint32_t y = rows.begin(); y != rows.end(); ++y) {
                              row(image.row(y), out.pixel(0, y), image.width);
                          }
                      });
    return out;
}

}  // namespace app
