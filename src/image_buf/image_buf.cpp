#include "image_buf/image_buf.hpp"


#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>

namespace image_buf {
namespace {

// ⌊v⌋ as an index, negative (and NaN) products counting as 0.
std::int64_t floor_index(double v) {
    if (!(v > 0.0)) return 0;
    if (v > 9.0e18) return INT64_MAX / 2;
    return static_cast<std::int64_t>(std::floor(v));
}

}  // namespace

RgbImage RgbImage::region(std::uint32_t out_w, std::uint32_t out_h, float x, float y, float w, float h) const {
    RgbImage out(out_w, out_h);
    // Nothing to resample from or into: an empty output, or black of the asked size,
    // rather than reading outside the source.
    if (out_w == 0 || out_h == 0 || width == 0 || height == 0 || data.size() < pixel_count() * 3) return out;
    const double sx = double(w) / out_w;
    const double sy = double(h) / out_h;

    // Column spans are the same for every row: work them out once.
    std::vector<std::int64_t> cx0(out_w), cx1(out_w);
    for (std::uint32_t i = 0; i < out_w; ++i) {
        const std::int64_t x0 = std::min<std::int64_t>(floor_index(x + sx * i), std::int64_t(width) - 1);
        const std::int64_t x1 = std::clamp<std::int64_t>(floor_index(x + sx * (i + 1)), x0 + 1, width);
        cx0[i] = x0;
        cx1[i] = x1;
    }

    const std::size_t grain = std::max<std::size_t>(1, 16384 / out_w);
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, out_h, grain), [&](const tbb::blocked_range<std::uint32_t>& rows) {
        for (std::uint32_t j = rows.begin(); j != rows.end(); ++j) {
            const std::int64_t y0 = std::min<std::int64_t>(floor_index(y + sy * j), std::int64_t(height) - 1);
            const std::int64_t y1 = std::clamp<std::int64_t>(floor_index(y + sy * (j + 1)), y0 + 1, height);
            float* dst = out.row(j);
            for (std::uint32_t i = 0; i < out_w; ++i) {
                double sum[3] = {0, 0, 0};
                for (std::int64_t yy = y0; yy < y1; ++yy) {
                    const float* src = row(std::uint32_t(yy));
                    for (std::int64_t xx = cx0[i]; xx < cx1[i]; ++xx) {
                        sum[0] += src[xx * 3];
                        sum[1] += src[xx * 3 + 1];
                        sum[2] += src[xx * 3 + 2];
                    }
                }
                const double n = double((y1 - y0) * (cx1[i] - cx0[i]));
                dst[i * 3] = float(sum[0] / n);
                dst[i * 3 + 1] = float(sum[1] / n);
                dst[i * 3 + 2] = float(sum[2] / n);
            }
        }
    });
    return out;
}

RgbImage RgbImage::downscaled(std::uint32_t n) const {
    const std::uint32_t longest = std::max(width, height);
    if (n >= longest || width == 0 || height == 0) return *this;
    const float q = float(n) / float(longest);
    const auto side = [q](std::uint32_t s) {
        return std::max<std::uint32_t>(static_cast<std::uint32_t>(std::round(q * float(s))), 1);
    };
    return region(side(width), side(height), 0.0f, 0.0f, float(width), float(height));
}

}  // namespace image_buf
