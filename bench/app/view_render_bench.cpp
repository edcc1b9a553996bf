// The window's view render on the processor: a 24-megapixel photo shown
// through its 2048-pixel view copy, rendered by the render thread's
// processor as a View task (halation source from the whole photo, grain,
// 8-bit pixels out).
//   first:      a photo just decoded (a fresh grain seed, a new photo object)
//   amount:     the same photo again after a change of the grain amount
//   film_color: the same photo again after a change of film colour
// Each case runs with the stock's own settings and with halation 100.
#include <benchmark/benchmark.h>
#include <tbb/info.h>

#include <stdexcept>

#include "app/workers/render/processor.hpp"
#include "support/photo_24mp.hpp"

namespace {

using film::params::FilmParams;
using film::stock::Stock;

struct Shown {
    image_buf::SharedImage full;
    image_buf::SharedImage copy;
};

const Shown& shown() {
    static const Shown s = [] {
        Shown out;
        out.full = bench_support::photo_24mp();
        out.copy = image_buf::share(out.full->downscaled(2048));
        return out;
    }();
    return s;
}

// A new photo object with the same pixels: nothing cached for it.
Shown fresh_copy() {
    const Shown& s = shown();
    return {image_buf::share(image_buf::RgbImage(*s.full)), image_buf::share(image_buf::RgbImage(*s.copy))};
}

app::render::RenderTask task(const Shown& photo, const FilmParams& params, std::uint32_t seed) {
    app::render::RenderTask t;
    t.kind = app::render::Kind::View;
    t.path = "/bench/photo.jpg";
    t.source = photo.copy;
    t.whole = photo.full;
    t.view.size = std::max(photo.copy->width, photo.copy->height);
    t.view.full = std::max(photo.full->width, photo.full->height);
    t.view.seed = seed;
    t.region = {0, 0, float(photo.full->width), float(photo.full->height)};
    t.params = params;
    return t;
}

FilmParams settings(Stock stock, bool halation) {
    FilmParams p = FilmParams::defaults_for(stock);
    if (halation) p.halation = 100;
    return p;
}

void check(const util::Result<app::render::Layers, std::string>& r) {
    if (!r) throw std::runtime_error(r.error());
}

enum class Change { None, Amount, FilmColor };

void view_render(benchmark::State& state, Stock stock, bool halation, Change change) {
    app::render::Processor processor;
    const FilmParams base = settings(stock, halation);
    std::uint32_t seed = 1;
    if (change == Change::None) {
        for (auto _ : state) {
            state.PauseTiming();
            const Shown photo = fresh_copy();
            ++seed;
            state.ResumeTiming();
            check(processor.render(task(photo, base, seed)));
        }
    } else {
        const Shown& photo = shown();
        check(processor.render(task(photo, base, seed)));
        bool flip = false;
        for (auto _ : state) {
            FilmParams p = base;
            flip = !flip;
            if (change == Change::Amount) p.amount = flip ? 60.0f : base.amount;
            else p.film_color = flip ? 80.0f : base.film_color;
            check(processor.render(task(photo, p, seed)));
        }
    }
    state.counters["cores"] = double(tbb::info::default_concurrency());
}

void first_portra(benchmark::State& s) { view_render(s, Stock::Portra400, false, Change::None); }
void amount_portra(benchmark::State& s) { view_render(s, Stock::Portra400, false, Change::Amount); }
void film_color_portra(benchmark::State& s) { view_render(s, Stock::Portra400, false, Change::FilmColor); }
void first_portra_halation(benchmark::State& s) { view_render(s, Stock::Portra400, true, Change::None); }
void amount_portra_halation(benchmark::State& s) { view_render(s, Stock::Portra400, true, Change::Amount); }
void film_color_portra_halation(benchmark::State& s) { view_render(s, Stock::Portra400, true, Change::FilmColor); }

BENCHMARK(first_portra)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(amount_portra)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(film_color_portra)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(first_portra_halation)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(amount_portra_halation)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(film_color_portra_halation)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
