// contact_sheet of the fifteen stocks at size 512 on a 24-megapixel JPEG:
// the first look (cache emptied: one reduced decode, one reduction, fifteen
// small renders) and the sheet file written each time; then the same with
// the photo cached. Then the large sheet: size 2048 written as an 8512 × 6148
// PNG, the photo not cached.
#include <benchmark/benchmark.h>

#include <atomic>

#include "mcp/develop.hpp"
#include "mcp/photo_cache.hpp"
#include "photo_jpeg.hpp"

namespace {

namespace fs = std::filesystem;

// A name no run has taken yet.
std::string new_sheet() {
    static std::atomic<int> counter{0};
    return (fs::temp_directory_path() / "kavrik-mcp-bench" /
            ("sheet-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".png"))
        .string();
}

void run(benchmark::State& state, bool cold, bool write, int size = 512) {
    for (auto _ : state) {
        if (cold) mcp::photo_cache::clear();
        mcp::Json arguments = {{"input", mcp_bench::photo().string()}, {"settings", {{"grain_seed", 7}}}, {"size", size}};
        if (write) arguments["save_to"] = new_sheet();
        auto out = mcp::develop::contact_sheet(arguments);
        if (!out) state.SkipWithError(out.error().c_str());
        if (write) fs::remove(arguments["save_to"].get<std::string>());
    }
}

void contact_sheet_cold_saved(benchmark::State& state) { run(state, true, true); }
void contact_sheet_cold_previews(benchmark::State& state) { run(state, true, false); }
void contact_sheet_warm_saved(benchmark::State& state) {
    (void)mcp::photo_cache::load_at_least(mcp_bench::photo(), 512);
    run(state, false, true);
}
BENCHMARK(contact_sheet_cold_saved)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(contact_sheet_cold_previews)->Unit(benchmark::kMillisecond)->UseRealTime();
void contact_sheet_2048_saved(benchmark::State& state) { run(state, true, true, 2048); }
BENCHMARK(contact_sheet_warm_saved)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(contact_sheet_2048_saved)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

}  // namespace
