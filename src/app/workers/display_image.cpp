#include "app/workers/display_image.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "color_math/color_math.hpp"

namespace app {

namespace {

// A band of rows per task of at least this many pixels.
constexpr std::size_t PIXELS_PER_TASK = 32768;

// `scratch` holds 3 × width floats.
void row(const float* in, std::uint8_t* out, std::uint32_t width, float* scratch) {
    const std::size_t n = std::size_t(width) * 3;
    // fmax then fmin: NaN becomes 0, and every value lies inside the table.
    for (std::size_t i = 0; i < n; ++i) scratch[i] = std::fmin(std::fmax(in[i], 0.0f), 1.0f);
    color_math::linear_to_srgb_unclamped_values(scratch, n);
    for (std::uint32_t x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c) {
            // Non-negative here, so + 0.5 and truncation round halves away from zero.
            float e = std::fmin(scratch[x * 3 + c], 1.0f) * 255.0f + 0.5f;
            out[x * 4 + c] = std::uint8_t(e);
        }
        out[x * 4 + 3] = 255;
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
                          std::vector<float> scratch(std::size_t(image.width) * 3);
                          for (std::uint32_t y = rows.begin(); y != rows.end(); ++y) {
                              row(image.row(y), out.pixel(0, y), image.width, scratch.data());
                          }
                      });
    return out;
}

}  // namespace app
