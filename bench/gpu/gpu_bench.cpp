// The 24-megapixel export render on the GPU (halation on, grain off and on),
// bands read back, beside the processor's render of the same photo and
// settings.
// Without a hardware GPU it runs on Mesa's processor device, which the
// benchmark allows (KAVRIK_GPU_SOFTWARE=1 unless already set); the device's
// name is the label.
#include <cstdlib>

#include <benchmark/benchmark.h>
#include <tbb/info.h>

#include "film/bands.hpp"
#include "film/params.hpp"
#include "gpu/gpu.hpp"
#include "support/photo_24mp.hpp"

namespace {

// Each benchmark picks a stock and a grain flag, builds its parameters and times render_bands over
// one shared photo, on the GPU or on the processor. Both routes take their input from settings()
// and whole(), so a pair of figures differs in the renderer alone; a change for one side has to
// reach the other. The photo and the device are function-local statics fetched before the timed
// loop, which keeps their making out of the measured time. A failed render ends its benchmark with
// the error's text.
film::params::FilmParams settings(film::stock::Stock stock, bool grain) {
    film::params::FilmParams p = film::params::FilmParams::defaults_for(stock);
    // Only the amount is zeroed; with grain true the stock's own default amount stays.
    if (!grain) p.amount = 0;
    p.halation = 100;
    p.grain_seed = film::params::GrainSeed::of_number(7);
    return p;
}

film::View whole() {
    film::View view;
    // Both are 6000, the photo's longer side, so the view asks for no reduction.
    view.size = view.full = bench_support::WIDTH;
    view.seed = 7;
    return view;
}

void counters(benchmark::State& state) {
    const double mp = double(bench_support::WIDTH) * bench_support::HEIGHT / 1e6;
    state.counters["cores"] = double(tbb::info::default_concurrency());
    // This kind of counter multiplies by the iterations and divides by the elapsed time: 24
    // megapixels at 500 ms an iteration gives 48 MP/s.
    state.counters["MP/s"] = benchmark::Counter(mp, benchmark::Counter::kIsIterationInvariantRate);
}

gpu::Gpu* device() {
    // Made on the first call and kept until exit. A null result is kept too, so after one failure
    // every GPU benchmark is skipped without another try. The variable is set first so that it is
    // in place when headless() runs.
    static std::unique_ptr<gpu::Gpu> gpu = [] {
        ::setenv("KAVRIK_GPU_SOFTWARE", "1", 0);
        return gpu::Gpu::headless();
    }();
    return gpu.get();
}

void on_gpu(benchmark::State& state, film::stock::Stock stock, bool grain) {
    gpu::Gpu* gpu = device();
    if (gpu == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    const auto& img = bench_support::photo_24mp();
    const auto params = settings(stock, grain);
    for (auto _ : state) {
        auto out = gpu->render_bands(img, params, whole());
        if (!out) {
            state.SkipWithError(out.error().text.c_str());
            // SkipWithError does not leave a range-for loop by itself; without the break the
            // remaining iterations would still run.
            break;
        }
        benchmark::DoNotOptimize(out->data());
    }
    state.SetLabel(gpu->device_name());
    counters(state);
}

void on_processor(benchmark::State& state, film::stock::Stock stock, bool grain) {
    const auto& img = bench_support::photo_24mp();
    const auto params = settings(stock, grain);
    for (auto _ : state) {
        auto out = film::bands::render_bands(*img, params, whole());
        if (!out) {
            state.SkipWithError(out.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(out->data());
    }
    counters(state);
}

void BM_gpu_bands_portra400(benchmark::State& state) { on_gpu(state, film::stock::Stock::Portra400, false); }
void BM_cpu_bands_portra400(benchmark::State& state) { on_processor(state, film::stock::Stock::Portra400, false); }
void BM_gpu_bands_trix400(benchmark::State& state) { on_gpu(state, film::stock::Stock::TriX400, false); }
void BM_cpu_bands_trix400(benchmark::State& state) { on_processor(state, film::stock::Stock::TriX400, false); }
// Factory grain: every band makes its slow and fast fields.
void BM_gpu_bands_portra400_grain(benchmark::State& state) { on_gpu(state, film::stock::Stock::Portra400, true); }
void BM_cpu_bands_portra400_grain(benchmark::State& state) { on_processor(state, film::stock::Stock::Portra400, true); }
void BM_gpu_bands_trix400_grain(benchmark::State& state) { on_gpu(state, film::stock::Stock::TriX400, true); }
void BM_cpu_bands_trix400_grain(benchmark::State& state) { on_processor(state, film::stock::Stock::TriX400, true); }

// Wall time is measured because the work may run on the device or on other threads, which the
// calling thread's processor time would miss. Iterations go on for at least two seconds, to steady
// the slow renders.
BENCHMARK(BM_gpu_bands_portra400)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_cpu_bands_portra400)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_gpu_bands_trix400)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_cpu_bands_trix400)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_gpu_bands_portra400_grain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_cpu_bands_portra400_grain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_gpu_bands_trix400_grain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_cpu_bands_trix400_grain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
