// The per-pixel film colour over a 24-megapixel photo, and the cost of a new look.
#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "color_math/color_math.hpp"
#include "film/adjacency.hpp"
#include "film/chain/cache.hpp"
#include "film/color.hpp"
#include "film/color_fast.hpp"
#include "film/highlights.hpp"
#include "image_buf/image_buf.hpp"

namespace {

using film::params::FilmParams;
using film::stock::Stock;

// The stocks every per-stock colour benchmark runs: a negative, a slide, black
// and white, a stock without anti-halation layer, and no film.
void colour_stocks(benchmark::internal::Benchmark* b) {
    for (Stock s : {Stock::Portra400, Stock::Velvia50, Stock::TriX400, Stock::CineStill800T, Stock::None})
        b->Arg(int(s));
}

// A 6000 × 4000 linear image: smooth colour gradients with highlights past 1.
const image_buf::RgbImage& photo() {
    static const image_buf::RgbImage img = [] {
        image_buf::RgbImage im(6000, 4000);
        for (std::uint32_t y = 0; y < im.height; ++y) {
            float* row = im.row(y);
            for (std::uint32_t x = 0; x < im.width; ++x) {
                const float u = float(x) / im.width, v = float(y) / im.height;
                row[x * 3] = 1.6f * u * u;
                row[x * 3 + 1] = 0.9f * v;
                row[x * 3 + 2] = 0.5f * (1 - u) + 0.2f * std::sin(20 * u * v);
            }
        }
        return im;
    }();
    return img;
}

void BM_ColorPixels24MP(benchmark::State& state) {
    const Stock stock = static_cast<Stock>(state.range(0));
    const FilmParams edit = FilmParams::defaults_for(stock);
    const film::Profile& profile = film::profile(stock);
    const auto look = film::chain::cache::look(edit);
    const image_buf::RgbImage& in = photo();
    std::vector<float> out(in.data.size());
    for (auto _ : state) {
        film::color_pixels(in.data.data(), out.data(), in.width, in.height, profile, *look, edit.film_color / 100.0f,
                           edit.curve / 100.0f);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(in.pixel_count()));
    state.counters["threads"] = double(std::thread::hardware_concurrency());
    state.SetLabel(std::string(film::stock::slug(stock)));
}
BENCHMARK(BM_ColorPixels24MP)
    ->Arg(int(Stock::Portra400))
    ->Arg(int(Stock::Velvia50))
    ->Arg(int(Stock::TriX400))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One band of the bench photo for a per-core run: the stock's defaults, and
// negatives already given the highlight expansion, as in a render.
struct Band {
    Stock stock;
    const film::Profile& profile;
    film::chain::cache::SharedLook look;
    float c, k;
    std::size_t w, h;
    std::vector<float> in, out;

    Band(const benchmark::State& state, std::size_t rows)
        : stock(static_cast<Stock>(state.range(0))), profile(film::profile(stock)) {
        const FilmParams edit = FilmParams::defaults_for(stock);
        look = film::chain::cache::look(edit);
        const bool film = profile.kind != film::Kind::None;
        c = film ? edit.film_color / 100.0f : 0.0f;
        k = film ? edit.curve / 100.0f : 0.0f;
        const image_buf::RgbImage& full = photo();
        w = full.width;
        h = rows;
        in.assign(full.data.begin(), full.data.begin() + std::ptrdiff_t(w * h * 3));
        if ((c > 0 || k > 0) && film::is_negative(profile.kind)) film::highlights::expand_rgb(in);
        out.resize(in.size());
    }

    void report(benchmark::State& state) const {
        state.counters["ns_per_px"] = benchmark::Counter(double(state.iterations()) * double(w * h),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.SetLabel(std::string(film::stock::slug(stock)));
    }
};

// The same on one core: a 6000 × 256 band of that photo (negatives get the highlight
// expansion first, as in a render) in a one-thread arena. ns_per_px is the per-core cost.
void BM_ColourPerCore(benchmark::State& state) {
    Band b(state, 256);
    tbb::task_arena one(1);
    for (auto _ : state) {
        one.execute([&] { film::color_pixels(b.in.data(), b.out.data(), b.w, b.h, b.profile, *b.look, b.c, b.k); });
        benchmark::DoNotOptimize(b.out.data());
    }
    b.report(state);
}
// The scalar film::color_pixel, pixel by pixel, on the same band: the reference the
// row kernel is checked against.
void BM_ColourPerCoreScalar(benchmark::State& state) {
    Band b(state, 64);
    for (auto _ : state) {
        for (std::size_t p = 0; p < b.w * b.h; ++p) {
            const film::Rgb v =
                film::color_pixel({b.in[p * 3], b.in[p * 3 + 1], b.in[p * 3 + 2]}, b.profile, *b.look, b.c, b.k);
            std::copy(v.begin(), v.end(), b.out.begin() + std::ptrdiff_t(p * 3));
        }
        benchmark::DoNotOptimize(b.out.data());
    }
    b.report(state);
}
BENCHMARK(BM_ColourPerCoreScalar)
    ->Apply(colour_stocks)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The row kernel on one instruction set, row by row on one thread over the same band.
void colour_rows_on(benchmark::State& state, film::color_fast::Isa isa) {
    if (!film::color_fast::supports(isa)) {
        state.SkipWithError("this processor does not run that instruction set");
        return;
    }
    Band b(state, 256);
    const film::color_fast::Plan plan = film::color_fast::plan(b.profile, *b.look, b.c, b.k);
    for (auto _ : state) {
        for (std::size_t y = 0; y < b.h; ++y)
            film::color_fast::row(plan, b.in.data() + y * b.w * 3, b.out.data() + y * b.w * 3, b.w, isa);
        benchmark::DoNotOptimize(b.out.data());
    }
    b.report(state);
}
// What a processor without AVX2 runs, and one with AVX2 but not AVX-512.
void BM_ColourPerCoreBaseline(benchmark::State& state) { colour_rows_on(state, film::color_fast::Isa::Baseline); }
void BM_ColourPerCoreAvx2(benchmark::State& state) { colour_rows_on(state, film::color_fast::Isa::Avx2); }
BENCHMARK(BM_ColourPerCoreBaseline)
    ->Arg(int(Stock::Portra400))
    ->Arg(int(Stock::TriX400))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ColourPerCoreAvx2)
    ->Arg(int(Stock::Portra400))
    ->Arg(int(Stock::TriX400))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_ColourPerCore)
    ->Apply(colour_stocks)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The inter-image pass on the same band in a one-thread arena, in place (each run
// starts from the last one's result, which stays close to the photo).
void BM_InterimagePerCore(benchmark::State& state) {
    Band b(state, 256);
    const film::Matrix3 inter = film::adjacency::interimage_matrix(b.profile);
    const film::Matrix3 inv = film::adjacency::inverse_matrix(b.profile.matrix);
    tbb::task_arena one(1);
    for (auto _ : state) {
        one.execute([&] { film::adjacency::apply_interimage(b.in, b.profile, *b.look, inter, inv); });
        benchmark::DoNotOptimize(b.in.data());
    }
    b.report(state);
}
BENCHMARK(BM_InterimagePerCore)
    ->Arg(int(Stock::Portra400))
    ->Arg(int(Stock::Ektar100))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The adjacency effect (densities, their blurs, the shift) on the same band in a
// one-thread arena, at full size (6000 px long side), from the band's values each time.
void BM_AdjacencyPerCore(benchmark::State& state) {
    Band b(state, 256);
    const FilmParams edit = FilmParams::defaults_for(b.stock);
    film::View view;
    view.size = view.full = b.w;
    std::vector<float> work(b.in.size());
    tbb::task_arena one(1);
    for (auto _ : state) {
        std::copy(b.in.begin(), b.in.end(), work.begin());
        one.execute([&] { film::adjacency::apply(work, b.w, b.h, b.profile, *b.look, edit, view); });
        benchmark::DoNotOptimize(work.data());
    }
    b.report(state);
}
BENCHMARK(BM_AdjacencyPerCore)
    ->Arg(int(Stock::Portra400))
    ->Arg(int(Stock::TriX400))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Inter-image and the adjacency effect together, as a render runs them (inter-image
// inside adjacency's first pass), on the same band in a one-thread arena, from the
// band's values each time: compare with the sum of the two above.
void BM_InterimageAdjacencyPerCore(benchmark::State& state) {
    Band b(state, 256);
    const FilmParams edit = FilmParams::defaults_for(b.stock);
    film::View view;
    view.size = view.full = b.w;
    const film::Matrix3 inter = film::adjacency::interimage_matrix(b.profile);
    std::vector<float> work(b.in.size());
    tbb::task_arena one(1);
    for (auto _ : state) {
        std::copy(b.in.begin(), b.in.end(), work.begin());
        one.execute([&] { film::adjacency::apply(work, b.w, b.h, b.profile, *b.look, edit, view, inter); });
        benchmark::DoNotOptimize(work.data());
    }
    b.report(state);
}
BENCHMARK(BM_InterimageAdjacencyPerCore)
    ->Arg(int(Stock::Portra400))
    ->Arg(int(Stock::Ektar100))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The first pass alone on one core, portra400's band: inter-image and then the layer
// densities of its result as two passes through memory (0) or as one (1).
void BM_InterimageDensitiesPerCore(benchmark::State& state) {
    Band b(state, 256);
    const bool fused = state.range(1) != 0;
    const film::Matrix3& layer = b.profile.matrix;
    const film::color_fast::InterimagePlan plan = film::adjacency::interimage_plan(
        b.profile, *b.look, film::adjacency::interimage_matrix(b.profile), film::adjacency::inverse_matrix(layer));
    const std::size_t n = b.w * b.h;
    std::vector<float> planes(6 * n);
    float* kept[3] = {planes.data(), planes.data() + n, planes.data() + 2 * n};
    float* dens[3] = {planes.data() + 3 * n, planes.data() + 4 * n, planes.data() + 5 * n};
    std::vector<float> work(b.in.size());
    for (auto _ : state) {
        std::copy(b.in.begin(), b.in.end(), work.begin());
        if (fused) {
            film::color_fast::interimage_densities(plan, work.data(), n, kept, dens);
        } else {
            film::color_fast::interimage(plan, work.data(), n);
            film::color_fast::layer_densities(plan.grid, layer, *b.look, work.data(), n, kept, dens);
        }
        benchmark::DoNotOptimize(planes.data());
    }
    b.report(state);
    state.SetLabel(fused ? "one pass" : "two passes");
}
BENCHMARK(BM_InterimageDensitiesPerCore)
    ->Args({int(Stock::Portra400), 0})
    ->Args({int(Stock::Portra400), 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The highlight expansion of a negative on the same band in a one-thread arena
// (from the photo's values each time: a copy in, then the pass).
void BM_ExpandPerCore(benchmark::State& state) {
    Band b(state, 256);
    const image_buf::RgbImage& full = photo();
    tbb::task_arena one(1);
    for (auto _ : state) {
        std::copy(full.data.begin(), full.data.begin() + std::ptrdiff_t(b.in.size()), b.in.begin());
        one.execute([&] { film::highlights::expand_rgb(b.in); });
        benchmark::DoNotOptimize(b.in.data());
    }
    b.report(state);
}
BENCHMARK(BM_ExpandPerCore)->Arg(int(Stock::Portra400))->Unit(benchmark::kMillisecond)->UseRealTime();

// The output encoding (linear to sRGB, unclamped) of the same band's values on one core.
void BM_EncodePerCore(benchmark::State& state) {
    Band b(state, 256);
    for (auto _ : state) {
        std::copy(b.in.begin(), b.in.end(), b.out.begin());
        color_math::linear_to_srgb_unclamped_values(b.out.data(), b.out.size());
        benchmark::DoNotOptimize(b.out.data());
    }
    b.report(state);
}
BENCHMARK(BM_EncodePerCore)->Arg(int(Stock::Portra400))->Unit(benchmark::kMillisecond)->UseRealTime();

// The same over a 524-row band on every core.
void BM_InterimageBand(benchmark::State& state) {
    Band b(state, 524);
    const film::Matrix3 inter = film::adjacency::interimage_matrix(b.profile);
    const film::Matrix3 inv = film::adjacency::inverse_matrix(b.profile.matrix);
    for (auto _ : state) {
        film::adjacency::apply_interimage(b.in, b.profile, *b.look, inter, inv);
        benchmark::DoNotOptimize(b.in.data());
    }
    b.report(state);
}
BENCHMARK(BM_InterimageBand)->Arg(int(Stock::Portra400))->Unit(benchmark::kMillisecond)->UseRealTime();

// The colour pass over a 524-row band on every core.
void BM_ColourBand(benchmark::State& state) {
    Band b(state, 524);
    for (auto _ : state) {
        film::color_pixels(b.in.data(), b.out.data(), b.w, b.h, b.profile, *b.look, b.c, b.k);
        benchmark::DoNotOptimize(b.out.data());
    }
    b.report(state);
}
BENCHMARK(BM_ColourBand)->Arg(int(Stock::Portra400))->Arg(int(Stock::TriX400))->Unit(benchmark::kMillisecond)->UseRealTime();

// Build of a look for a key the cache has not seen (what runs under the cache lock).
void BM_LookBuildNewKey(benchmark::State& state) {
    const Stock stock = static_cast<Stock>(state.range(0));
    FilmParams edit = FilmParams::defaults_for(stock);
    edit.push = 1;
    const film::Profile& profile = film::profile(stock);
    int n = 0;
    for (auto _ : state) {
        edit.shot_ev = 0.001f * float(n++ % 1000);
        auto look = film::chain::build(profile, edit);
        benchmark::DoNotOptimize(look.floor);
    }
    state.SetLabel(std::string(film::stock::slug(stock)));
}
BENCHMARK(BM_LookBuildNewKey)
    ->Arg(int(Stock::Portra400))
    ->Arg(int(Stock::Gold200))
    ->Arg(int(Stock::Velvia50))
    ->Arg(int(Stock::TriX400))
    ->Unit(benchmark::kMicrosecond);

// The same through the cache: a miss every time (a new key), so search + build + insert.
void BM_LookCacheMiss(benchmark::State& state) {
    FilmParams edit = FilmParams::defaults_for(Stock::Portra400);
    int n = 0;
    for (auto _ : state) {
        edit.expired_years = 0.001f * float(++n % 20000);
        benchmark::DoNotOptimize(film::chain::cache::look(edit).get());
    }
}
BENCHMARK(BM_LookCacheMiss)->Unit(benchmark::kMicrosecond);

}  // namespace
