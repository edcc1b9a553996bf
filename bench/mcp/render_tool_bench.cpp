// The render tool's preview call on a 24-megapixel JPEG (the sample photo
// enlarged to 6000 × 4000, written once into a temporary folder): with the
// decoded-photo cache emptied before every call (the first look at a photo)
// and with it warm (the next looks), and the steps of a cold call alone.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "decode/decode.hpp"
#include "photo_jpeg.hpp"
#include "mcp/content.hpp"
#include "mcp/develop.hpp"
#include "mcp/photo_cache.hpp"

namespace {

namespace fs = std::filesystem;

using mcp_bench::H;
using mcp_bench::W;
using mcp_bench::photo;

mcp::Json preview_call() { return mcp::Json{{"input", photo().string()}, {"settings", {{"grain_seed", 7}}}}; }

void render_preview_cold(benchmark::State& state) {
    const mcp::Json arguments = preview_call();
    for (auto _ : state) {
        mcp::photo_cache::clear();
        auto out = mcp::develop::render(arguments);
        if (!out) state.SkipWithError(out.error().c_str());
    }
    state.counters["MP/s"] = benchmark::Counter(double(W) * H * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(render_preview_cold)->Unit(benchmark::kMillisecond)->UseRealTime();

void render_preview_warm(benchmark::State& state) {
    const mcp::Json arguments = preview_call();
    (void)mcp::develop::render(arguments);
    for (auto _ : state) {
        auto out = mcp::develop::render(arguments);
        if (!out) state.SkipWithError(out.error().c_str());
    }
}
BENCHMARK(render_preview_warm)->Unit(benchmark::kMillisecond)->UseRealTime();

// The steps of a cold preview: the reduced decode, the render of the preview
// size and the preview's JPEG.
void reduced_decode(benchmark::State& state) {
    for (auto _ : state) {
        auto out = decode::load_reduced(photo(), 1024);
        if (!out) state.SkipWithError(out.error().c_str());
    }
}
BENCHMARK(reduced_decode)->Unit(benchmark::kMillisecond)->UseRealTime();

void full_decode(benchmark::State& state) {
    for (auto _ : state) {
        auto out = decode::load(photo());
        if (!out) state.SkipWithError(out.error().c_str());
    }
}
BENCHMARK(full_decode)->Unit(benchmark::kMillisecond)->UseRealTime();

void preview_render(benchmark::State& state) {
    auto photo_loaded = mcp::photo_cache::load_at_least(photo(), 1024);
    if (!photo_loaded) throw std::runtime_error(photo_loaded.error());
    film::params::FilmParams params;
    for (auto _ : state) {
        auto out = mcp::develop::plain_render(mcp::Json::object(), *photo_loaded, params, 7, false, std::nullopt, 1024);
        if (!out) state.SkipWithError(out.error().c_str());
    }
}
BENCHMARK(preview_render)->Unit(benchmark::kMillisecond)->UseRealTime();

void preview_jpeg(benchmark::State& state) {
    image_buf::RgbImage image(1024, 683);
    for (std::size_t i = 0; i < image.data.size(); ++i) image.data[i] = float(i % 251) / 250.0f;
    for (auto _ : state) {
        auto out = mcp::content::preview(image, 1024);
        if (!out) state.SkipWithError(out.error().c_str());
    }
}
BENCHMARK(preview_jpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
