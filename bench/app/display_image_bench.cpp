// Linear photos to 8-bit window textures: the 2048-pixel viewer copy that
// every shown photo gets, and a whole 24-megapixel photo (6000 × 4000).
// Counter MP/s is megapixels converted per second of wall time.
#include <benchmark/benchmark.h>

#include "app/workers/display_image.hpp"

namespace {

image_buf::RgbImage field(std::uint32_t w, std::uint32_t h) {
    image_buf::RgbImage image(w, h);
    for (std::uint32_t y = 0; y < h; ++y) {
        float* row = image.row(y);
        for (std::uint32_t x = 0; x < w * 3; ++x) row[x] = float((x * 7 + y * 13) % 1200) / 1000.0f - 0.05f;
    }
    return image;
}

void to_color_image(benchmark::State& state) {
    const auto w = std::uint32_t(state.range(0));
    const auto h = std::uint32_t(state.range(1));
    image_buf::RgbImage image = field(w, h);
    for (auto _ : state) benchmark::DoNotOptimize(app::to_color_image(image));
    state.counters["MP/s"] = benchmark::Counter(double(w) * h / 1e6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(to_color_image)->Args({2048, 1365})->Args({6000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
