// The whole processor render of a 24-megapixel photo in bands, grain and
// halation on. Reports megapixels per second per core and the process's peak
// resident memory (input and output images included).
#include <sys/resource.h>

#include <cmath>
#include <thread>

#include <benchmark/benchmark.h>
#include <tbb/info.h>

#include "film/bands.hpp"
#include "film/params.hpp"
#include "image_buf/image_buf.hpp"

namespace {

constexpr std::uint32_t WIDTH = 6000;
constexpr std::uint32_t HEIGHT = 4000;

// Smooth, photo-like: a lit sky gradient, soft shapes, a few clipped lamps.
const image_buf::RgbImage& photo() {
    static const image_buf::RgbImage img = [] {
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
        return out;
    }();
    return img;
}

double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void render(benchmark::State& state, film::stock::Stock stock) {
    const auto& img = photo();
    film::params::FilmParams params = film::params::FilmParams::defaults_for(stock);
    params.halation = 100;
    params.grain_seed = film::params::GrainSeed::of_number(7);
    film::View view;
    view.size = WIDTH;
    view.full = WIDTH;
    view.seed = 7;
    for (auto _ : state) {
        auto out = film::bands::render_bands(img, params, view);
        if (!out) {
            state.SkipWithError(out.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(out->data());
    }
    const double cores = double(tbb::info::default_concurrency());
    const double mp = double(WIDTH) * HEIGHT / 1e6;
    state.counters["cores"] = cores;
    state.counters["MP/s/core"] = benchmark::Counter(mp / cores, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MB"] = peak_rss_mb();
}

void BM_render_bands_portra400(benchmark::State& state) { render(state, film::stock::Stock::Portra400); }
void BM_render_bands_trix400(benchmark::State& state) { render(state, film::stock::Stock::TriX400); }

BENCHMARK(BM_render_bands_portra400)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_render_bands_trix400)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
