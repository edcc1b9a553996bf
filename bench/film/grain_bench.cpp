// Grain fields and grain application for a 24-megapixel photo (6000 × 4000)
// at full size, on all cores.
#include <sys/resource.h>

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include "film/bands.hpp"
#include "film/chain/cache.hpp"
#include "film/grain/apply.hpp"
#include "film/grain/apply_block.hpp"
#include "film/grain/grain.hpp"
#include "film/grain/lattice.hpp"
#include "film/grain/noise.hpp"
#include "film/grain/optics.hpp"
#include "film/grain/plan.hpp"
#include "film/params.hpp"
#include "film/profile.hpp"

namespace {

using film::stock::Stock;

constexpr std::uint64_t kWidth = 6000, kHeight = 4000;

film::View full_view(std::uint64_t size) {
    film::View v;
    v.size = size;
    v.full = kWidth;
    v.seed = 12345;
    return v;
}

film::params::FilmParams edit(Stock s) {
    film::params::FilmParams p = film::params::FilmParams::defaults_for(s);
    p.grain_seed = film::params::GrainSeed::of_number(12345);
    return p;
}

void field(benchmark::State& state, Stock stock, bool fast, std::uint64_t size) {
    const std::uint64_t w = kWidth * size / kWidth, h = kHeight * size / kWidth;
    film::grain::FieldKey key =
        film::grain::GrainFields::key_for(w, h, film::profile(stock), edit(stock), full_view(size));
    key.fast = fast;
    for (auto _ : state) {
        film::grain::GrainFields f = film::grain::GrainFields::build(key);
        benchmark::DoNotOptimize(f.planes.data());
    }
    state.counters["MP/s"] = benchmark::Counter(double(w * h) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The application alone over `rows` rows of the photo's width, the fields
// made once: all 24 MP, or one band (short enough to repeat many times on one
// core and keep the fastest).
// A stock's grain made once over `rows` rows of the photo's width, with an
// exposure to lay it on (its colour the same) and room for the result.
struct Laid {
    Laid(Stock stock, std::uint64_t rows)
        : p(edit(stock)),
          prof(film::profile(stock)),
          look(film::chain::cache::look(p)),
          plan(*film::grain::apply_plan(prof, *look, p)),
          points(film::grain::response_points(*look)),
          exposure(kWidth * rows * 3) {
        cache.prepare(kWidth, rows, prof, p, full_view(kWidth));
        for (std::size_t i = 0; i < exposure.size(); ++i) exposure[i] = float(i % 9973) / 9973.0f;
        colour = exposure;
        out.resize(exposure.size());
    }
    film::params::FilmParams p;
    const film::Profile& prof;
    film::chain::cache::SharedLook look;
    film::grain::GrainPlan plan;
    film::grain::ResponsePoints points;
    film::grain::GrainCache cache;
    std::vector<float> exposure, colour, out;
};

void apply(benchmark::State& state, Stock stock, std::uint64_t rows) {
    Laid g(stock, rows);
    for (auto _ : state) {
        state.PauseTiming();
        g.out = g.colour;
        state.ResumeTiming();
        film::grain::apply(g.plan, g.points, *g.cache.slow, g.prof.is_film ? &*g.cache.fast : nullptr,
                           g.cache.slow->rms, g.prof, *g.look, 0, g.exposure, g.out);
        benchmark::DoNotOptimize(g.out.data());
    }
    state.counters["MP/s"] =
        benchmark::Counter(double(kWidth * rows) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// One clamped blur of a 24 MP plane into a kept plane: the grain's optics and
// sharpening passes (a 9-tap kernel is the scanner's wide blur at full size).
void convolve(benchmark::State& state, float sigma) {
    std::vector<float> plane(kWidth * kHeight), out(plane.size());
    for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = float((i * 7919) % 101) / 50.0f - 1.0f;
    const film::grain::noise::Kernel k = film::grain::noise::kernel(sigma);
    for (auto _ : state) {
        film::grain::noise::convolve_separable(plane.data(), out.data(), kWidth, kHeight, k);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["taps"] = double(k.size());
    state.counters["MP/s"] =
        benchmark::Counter(double(kWidth * kHeight) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// One clamped blur of a streamed band's plane (6000 × 330): the adjacency
// blur of the film stages (45 taps at full size) and the film blur (7 taps).
void convolve_band(benchmark::State& state, float sigma) {
    constexpr std::size_t rows = 330;
    std::vector<float> plane(kWidth * rows), out(plane.size());
    for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = float((i * 7919) % 101) / 50.0f - 1.0f;
    const film::grain::noise::Kernel k = film::grain::noise::kernel(sigma);
    for (auto _ : state) {
        film::grain::noise::convolve_separable(plane.data(), out.data(), kWidth, rows, k);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["taps"] = double(k.size());
}

// The film's own blur of a 24 MP interleaved RGB image, in place.
void blur_rgb(benchmark::State& state, float sigma) {
    std::vector<float> rgb(kWidth * kHeight * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = float((i * 7919) % 101) / 101.0f;
    const film::grain::noise::Kernel k = film::grain::noise::kernel(sigma);
    for (auto _ : state) {
        film::grain::optics::blur_rgb(rgb, kWidth, kHeight, k);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.counters["MP/s"] =
        benchmark::Counter(double(kWidth * kHeight) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The same on one core over a streamed band (6000 × 330), as a render blurs
// each band: the film blur of portra400 at full size (7 taps).
void blur_rgb_band(benchmark::State& state, float sigma) {
    constexpr std::size_t rows = 330;
    std::vector<float> rgb(kWidth * rows * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = float((i * 7919) % 101) / 101.0f;
    const film::grain::noise::Kernel k = film::grain::noise::kernel(sigma);
    tbb::task_arena one(1);
    for (auto _ : state) {
        one.execute([&] { film::grain::optics::blur_rgb(rgb, kWidth, rows, k); });
        benchmark::DoNotOptimize(rgb.data());
    }
    state.counters["taps"] = double(k.size());
}

// One noise layer of a colour film's fast field at full size: the octaves'
// noise and blurs, then the scanner's optics.
void layer(benchmark::State& state, Stock stock) {
    film::grain::FieldKey key =
        film::grain::GrainFields::key_for(kWidth, kHeight, film::profile(stock), edit(stock), full_view(kWidth));
    key.fast = true;
    const film::grain::plan::FieldPlan plan = film::grain::plan::FieldPlan::new_(key);
    const film::grain::plan::LayerPlan& l = plan.layers.front();
    for (auto _ : state) {
        film::grain::noise::Buffer out = l.run(plan.lattice, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MP/s"] =
        benchmark::Counter(double(kWidth * kHeight) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The grain part of one band of the banded render: both fields of the band
// with its margins, then the grain laid over the band's own rows.
void band(benchmark::State& state, Stock stock) {
    const film::params::FilmParams p = edit(stock);
    const film::Profile& prof = film::profile(stock);
    const auto look = film::chain::cache::look(p);
    const auto plan = *film::grain::apply_plan(prof, *look, p);
    const auto points = film::grain::response_points(*look);
    const film::View view = full_view(kWidth);
    const std::uint64_t m = film::bands::margin(p, view);
    const std::uint64_t rows = film::bands::band_rows(kWidth, m);
    const std::uint64_t top = rows, first = top - m, height = rows + 2 * m;
    film::View band_view = view;
    band_view.y += first;
    std::vector<float> exposure(kWidth * height * 3);
    for (std::size_t i = 0; i < exposure.size(); ++i) exposure[i] = float(i % 9973) / 9973.0f;
    const std::vector<float> colour(exposure.begin() + std::ptrdiff_t(m * kWidth * 3),
                                    exposure.begin() + std::ptrdiff_t((m + rows) * kWidth * 3));
    std::vector<float> out(colour.size());
    film::grain::GrainCache cache;
    auto faults = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return double(u.ru_minflt + u.ru_majflt);
    };
    double faulted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        out = colour;
        const double before = faults();
        state.ResumeTiming();
        cache.prepare(kWidth, height, prof, p, band_view);
        film::grain::apply(plan, points, *cache.slow, prof.is_film ? &*cache.fast : nullptr, cache.slow->rms, prof,
                           *look, m * kWidth,
                           std::span<const float>(exposure.data() + m * kWidth * 3, out.size()), out);
        cache.clear();
        benchmark::DoNotOptimize(out.data());
        state.PauseTiming();
        faulted += faults() - before;
        state.ResumeTiming();
    }
    state.counters["MP/s"] =
        benchmark::Counter(double(kWidth * rows) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    // Page faults per band: each costs microseconds on a virtual machine.
    state.counters["faults"] = benchmark::Counter(faulted, benchmark::Counter::kAvgIterations);
}

// Both fields of one band of the streamed render (half the banded render's
// rows, widened by the fields' reach): the phase each band waits for.
void band_fields(benchmark::State& state, Stock stock) {
    const film::params::FilmParams p = edit(stock);
    const film::Profile& prof = film::profile(stock);
    const film::View view = full_view(kWidth);
    const std::uint64_t m = film::bands::margin(p, view);
    const std::uint64_t rows = film::bands::band_rows(kWidth, m) / 2;
    const std::uint64_t reach = film::grain::field_reach(prof, p, view);
    film::View band_view = view;
    band_view.y += rows;
    film::grain::GrainCache cache;
    for (auto _ : state) {
        cache.prepare(kWidth, rows + 2 * reach, prof, p, band_view);
        benchmark::DoNotOptimize(cache.slow->planes.data());
        cache.clear();
    }
    state.counters["MP/s"] =
        benchmark::Counter(double(kWidth * rows) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Per core (a one-thread arena): each layer of both fields of one streamed
// band of portra400 (6000 × 300), its octaves' noise and blurs and the
// scanner's optics, as a render makes them.
void layers_per_core(benchmark::State& state, bool fast) {
    constexpr std::uint64_t rows = 300;
    const film::params::FilmParams p = edit(Stock::Portra400);
    film::View view = full_view(kWidth);
    view.y = 1000;
    film::grain::FieldKey key =
        film::grain::GrainFields::key_for(kWidth, rows, film::profile(Stock::Portra400), p, view);
    key.fast = fast;
    const film::grain::plan::FieldPlan plan = film::grain::plan::FieldPlan::new_(key);
    tbb::task_arena one(1);
    for (auto _ : state) {
        one.execute([&] {
            for (const film::grain::plan::LayerPlan& l : plan.layers) {
                film::grain::noise::Buffer out =
                    l.run(plan.lattice, std::int64_t(plan.x), std::int64_t(plan.y), plan.width, plan.height);
                benchmark::DoNotOptimize(out.data());
            }
        });
    }
    state.counters["ns_per_px"] = benchmark::Counter(double(kWidth * rows),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// Per core: the noise of one octave over a streamed band (6000 × 300, cells
// the pixels' own size): its last level made a row pair at a time, as the
// octave sum makes it, after the levels above it.
void lattice_band(benchmark::State& state) {
    constexpr std::uint64_t rows = 300;
    const film::grain::lattice::Lattice lattice = film::grain::lattice::Lattice::new_(kWidth, kWidth);
    std::vector<float> top(kWidth), bottom(kWidth);
    tbb::task_arena one(1);
    for (auto _ : state) {
        one.execute([&] {
            const auto last = film::grain::lattice::white_last_level(lattice, -7, 993, kWidth, rows, 12345);
            const std::size_t phase = std::size_t(last->cr.y0 & 1);
            for (std::size_t m = 0; 2 * m < rows + phase; ++m) {
                const std::ptrdiff_t t = std::ptrdiff_t(2 * m) - std::ptrdiff_t(phase);
                film::grain::lattice::last_level_pair(&*last, m, 0, kWidth, t >= 0 ? top.data() : nullptr,
                                                      t + 1 < std::ptrdiff_t(rows) ? bottom.data() : nullptr);
                benchmark::DoNotOptimize(top.data());
            }
        });
    }
    state.counters["ns_per_px"] = benchmark::Counter(double(kWidth * rows),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// Per core: the grain laid over a 6000 × 256 band by the block kernel at one
// vector width (4: what any x86-64 runs, 8: AVX2, 16: the widest there is).
void apply_lanes(benchmark::State& state, Stock stock, film::grain::block::Lanes lanes) {
    constexpr std::uint64_t rows = 256;
    Laid g(stock, rows);
    const std::size_t n = kWidth * rows;
    const film::grain::block::Kernel kernel(g.plan, g.points, g.cache.slow->rms, g.prof, *g.look);
    film::grain::block::Inputs in{};
    auto plane = [](const film::grain::GrainFields& f, std::size_t c) {
        return f.planes[std::min(c, f.planes.size() - 1)].data();
    };
    for (std::size_t c = 0; c < 3; ++c) {
        in.slow[c] = plane(*g.cache.slow, c);
        in.fast[c] = g.prof.is_film ? plane(*g.cache.fast, c) : in.slow[c];
    }
    in.exposure = g.plan.in_film ? g.exposure.data() : nullptr;
    in.out = g.out.data();
    in.colour = g.colour.data();
    in.has_fast = g.prof.is_film;
    for (auto _ : state) {
        kernel.run(in, 0, n, lanes);
        benchmark::DoNotOptimize(g.out.data());
    }
    state.counters["ns_per_px"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(layers_per_core, portra400_slow, false)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK_CAPTURE(layers_per_core, portra400_fast, true)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(lattice_band)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK_CAPTURE(apply_lanes, portra400_4, Stock::Portra400, film::grain::block::Lanes::four)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK_CAPTURE(apply_lanes, portra400_8, Stock::Portra400, film::grain::block::Lanes::eight)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK_CAPTURE(apply_lanes, portra400_best, Stock::Portra400, film::grain::block::Lanes::best)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK_CAPTURE(apply_lanes, trix400_8, Stock::TriX400, film::grain::block::Lanes::eight)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK_CAPTURE(field, portra400_slow, Stock::Portra400, false, kWidth)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(field, portra400_fast, Stock::Portra400, true, kWidth)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(field, trix400_slow, Stock::TriX400, false, kWidth)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(field, trix400_fast, Stock::TriX400, true, kWidth)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// A third-size preview: pixels and cells do not line up, the resampling path.
BENCHMARK_CAPTURE(field, portra400_slow_third, Stock::Portra400, false, kWidth / 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(convolve, taps9, 1.06f)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(convolve, taps5, 0.42f)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(convolve_band, taps45, 7.0f)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK_CAPTURE(convolve_band, taps7, 0.6f)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK_CAPTURE(blur_rgb, taps9, 1.0f)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(blur_rgb_band, taps7, 0.6f)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK_CAPTURE(layer, portra400, Stock::Portra400)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(apply, portra400, Stock::Portra400, kHeight)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(apply, trix400, Stock::TriX400, kHeight)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(apply, band_portra400, Stock::Portra400, 256)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_CAPTURE(apply, band_trix400, Stock::TriX400, 256)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_CAPTURE(band, portra400, Stock::Portra400)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK_CAPTURE(band_fields, portra400, Stock::Portra400)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK_CAPTURE(band_fields, trix400, Stock::TriX400)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK_CAPTURE(band, trix400, Stock::TriX400)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
