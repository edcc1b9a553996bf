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
#include "support/photo_24mp.hpp"

namespace {

using bench_support::HEIGHT;
using bench_support::WIDTH;

const image_buf::RgbImage& photo() { return *bench_support::photo_24mp(); }

// Linux gives ru_maxrss in KiB, so 2097152 becomes 2048. It is the process's high-water mark and
// never falls, so a later benchmark's figure also covers the earlier ones.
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
            // SkipWithError only marks the run as failed; the break is still needed to leave the
            // loop before out is dereferenced.
            state.SkipWithError(out.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(out->data());
    }
    const double cores = double(tbb::info::default_concurrency());
    const double mp = double(WIDTH) * HEIGHT / 1e6;
    state.counters["cores"] = cores;
    // The library multiplies this by the iterations and divides by the elapsed time: 24 MP on 8
    // cores is 3 per iteration, so 0.5 s per render reports 6.
    state.counters["MP/s/core"] = benchmark::Counter(mp / cores, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MB"] = peak_rss_mb();
}

void BM_render_bands_portra400(benchmark::State& state) { render(state, film::stock::Stock::Portra400); }
void BM_render_bands_trix400(benchmark::State& state) { render(state, film::stock::Stock::TriX400); }

// Wall time drives the rate, because the main thread's CPU time would leave out work done on other
// threads.
BENCHMARK(BM_render_bands_portra400)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_render_bands_trix400)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
