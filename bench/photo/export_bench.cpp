// Writing a 24-megapixel developed photo (6000 x 4000 floats) as a
// quality-95 JPEG and as a 16-bit TIFF, and the float-to-sample step alone.
// Counters: MP/s of the whole photo per second of wall time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <thread>
#include <unistd.h>

#include "export/color_space.hpp"
#include "export/writer.hpp"
#include "metadata/metadata.hpp"

namespace {

// One synthetic float photo, made once per process, is measured at three depths: a whole file
// write through write_as(), the conversion to samples alone, and the TIFF bytes built from samples
// converted beforehand. Set side by side, the figures show where the time of a write goes. Each
// benchmark ends in report(), so the rate refers to the same 24 megapixels whichever step is
// timed. The written files go to a folder named after the process id, which keeps concurrent runs
// apart.
constexpr std::uint32_t W = 6000, H = 4000;

const std::vector<float>& developed() {
    static const std::vector<float> px = [] {
        std::vector<float> v(std::size_t(W) * H * 3);
        // Values run from -0.05 to 1.06, so some lie outside 0 to 1 at both ends. For i = 1,
        // 2654435761 % 1000 = 761 and 761 / 900 - 0.05 is about 0.796.
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = float((i * 2654435761u) % 1000) / 900.0f - 0.05f;
        return v;
    }();
    return px;
}

std::filesystem::path out_dir() {
    static const auto dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("kavrik-export-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

void report(benchmark::State& state) {
    state.counters["MP/s"] = benchmark::Counter(double(W) * H / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    // hardware_concurrency() may return 0 when the count is unknown, and the counter then shows 0.
    state.counters["nproc"] = double(std::thread::hardware_concurrency());
}

void write_as(benchmark::State& state, export_::ExportFormat format, export_::color_space::ColorSpace space) {
    const auto& px = developed();
    export_::WriteSettings s;
    s.format = format;
    s.color_space = space;
    s.quality = 95;
    s.dpi = 300;
    const auto params = film::params::FilmParams::defaults_for(film::stock::Stock::Portra400);
    // Every iteration writes to the same path, so the files do not pile up over a long run.
    const auto path = out_dir() / (format == export_::ExportFormat::Jpeg ? "bench.jpg" : "bench.tif");
    for (auto _ : state) {
        auto r = export_::write(path, W, H, std::span<const float>(px), s, std::nullopt, params);
        if (!r) state.SkipWithError(r.error().c_str());
    }
    report(state);
}

void BM_WriteJpeg95(benchmark::State& state) {
    write_as(state, export_::ExportFormat::Jpeg, export_::color_space::ColorSpace::Srgb);
}
void BM_WriteTiff16(benchmark::State& state) {
    write_as(state, export_::ExportFormat::Tiff16, export_::color_space::ColorSpace::Srgb);
}
// Differs from BM_WriteTiff16 in the colour space alone, so the gap between the two figures is the
// cost of that choice.
void BM_WriteTiff16AdobeRgb(benchmark::State& state) {
    write_as(state, export_::ExportFormat::Tiff16, export_::color_space::ColorSpace::AdobeRgb);
}

void BM_Samples16DisplayP3(benchmark::State& state) {
    // The profile is made before the loop, so its cost stays out of the conversion's figure.
    const auto target = export_::color_space::profile(export_::color_space::ColorSpace::DisplayP3, std::nullopt);
    for (auto _ : state) {
        auto s = export_::samples(developed(), target, 16);
        benchmark::DoNotOptimize(s);
    }
    report(state);
}

void BM_Samples8Srgb(benchmark::State& state) {
    for (auto _ : state) {
        auto s = export_::samples(developed(), std::nullopt, 8);
        benchmark::DoNotOptimize(s);
    }
    report(state);
}

BENCHMARK(BM_WriteJpeg95)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteTiff16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteTiff16AdobeRgb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Samples16DisplayP3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Samples8Srgb)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The TIFF structure alone, from ready samples (no disk).
void BM_TiffBytes16(benchmark::State& state) {
    // Converted ahead of the loop, so the float-to-sample step is not counted. The depth of 16
    // here must match the one passed to tiff_bytes below.
    const auto samples = *export_::samples(developed(), std::nullopt, 16);
    export_::SampleInfo info;
    info.width = W;
    info.height = H;
    metadata::Metadata meta;
    for (auto _ : state) {
        auto t = export_::tiff_bytes(info, samples, 16, export_::color_space::srgb_icc(), meta);
        benchmark::DoNotOptimize(t);
    }
    report(state);
}
BENCHMARK(BM_TiffBytes16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
