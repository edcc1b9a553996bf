#pragma once
// The benchmarks' 24-megapixel photo: smooth and photo-like, a lit sky
// gradient, soft shapes and a few clipped lamps (so highlights and halation
// have work to do). Made once per process.
#include <cmath>
#include <cstdint>

#include "image_buf/image_buf.hpp"

namespace bench_support {

inline constexpr std::uint32_t WIDTH = 6000;
inline constexpr std::uint32_t HEIGHT = 4000;

inline const image_buf::SharedImage& photo_24mp() {
    static const image_buf::SharedImage img = [] {
        image_buf::RgbImage out(WIDTH, HEIGHT);
        for (std::uint32_t y = 0; y < HEIGHT; ++y) {
            const float v = float(y) / HEIGHT;
            for (std::uint32_t x = 0; x < WIDTH; ++x) {
                const float u = float(x) / WIDTH;
                float* px = out.row(y) + 3 * x;
                const float shade = 0.5f + 0.5f * std::sin(6.0f * u + 3.0f * v) * std::cos(4.0f * v - u);
                px[0] = 0.04f + 0.6f * shade * (1.0f - v) + 0.1f * u;
                px[1] = 0.05f + 0.5f * shade * (1.0f - 0.5f * v);
                px[2] = 0.08f + 0.7f * (1.0f - v) * (1.0f - shade * 0.5f);
                for (int lamp = 0; lamp < 6; ++lamp) {
                    const float du = u - (0.12f + 0.15f * float(lamp)), dv = v - (0.6f + 0.05f * float(lamp % 3));
                    if (du * du + dv * dv < 2e-5f) px[0] = px[1] = px[2] = 4.0f;
                }
            }
        }
        return image_buf::share(std::move(out));
    }();
    return img;
}

}  // namespace bench_support
