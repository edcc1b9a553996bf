// The window's export of one 24-megapixel JPEG with the factory "Full-size
// JPEG" preset into a folder: from the export button (app::export_) to the
// export thread's report that the file is written. Once for the photo in
// view (the export takes the window's decoded image) and once for a photo
// that is not open (the export decodes it). The photo is KAVRIK_BENCH_PHOTO
// when set (scripts/bench makes build/bench/photo-24mp.jpg), else the sample.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/workers/export_queue/from_window.hpp"
#include "app/shell/frame_messages.hpp"
#include "app/workers/photo_to_show.hpp"
#include "app/shell/state.hpp"
#include "app/workers/workers.hpp"
#include "support/private_home.hpp"
#include "window/textures.hpp"

namespace {

namespace fs = std::filesystem;

// The exported files' folder, in a home of the benchmark's own.
const fs::path& out_dir() {
    static const fs::path dir = [] {
        auto d = bench_support::private_home("kavrik-export-bench", "") / "exports";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

fs::path photo_file() {
    if (const char* given = std::getenv("KAVRIK_BENCH_PHOTO")) return given;
    return fs::path(KAVRIK_TEST_DATA) / "sample/storm.jpg";
}

// A window state with the photo selected and shown, exporting into out_dir().
struct Window {
    fs::path exports = out_dir();  // first: the state reads its folders from the private home
    app::State state;
    window::Textures textures{window::Textures::Backend::Headless};

    Window() {
        state.in_view.budget = std::uint64_t(8) << 30;
        const std::vector<fs::path> files = {photo_file()};
        state.session.add_all(files);
        const auto id = state.session.visible_ids().front();
        state.session.selected = {id};
        state.session.primary_id = id;
        state.session.photo_mut(id)->params = film::params::FilmParams::defaults_for(film::stock::Stock::Portra400);
        auto presets = app::presets::factory();
        for (auto& preset : presets) preset.options.folder = exports.string();
        state.persisted.export_presets = std::move(presets);
        app::start_workers(state, {}, std::nullopt);
    }

    void show() {
        app::show_photo(state, state.session, state.persisted, false);
        while (!state.in_view.loaded) handle_next();
    }

    void handle_next() {
        auto m = state.mail.inbox.recv_for(std::chrono::seconds(120));
        if (!m) throw std::runtime_error("no message from the workers");
        app::handle(state, textures, std::move(*m));
    }

    // The export button, then every message until the export has ended.
    void export_once(benchmark::State& bench) {
        state.last_exported.reset();
        app::export_(state, state.session, state.persisted, {}, {});
        if (!state.writing.export_run) throw std::runtime_error("the export did not start");
        while (state.writing.export_run) handle_next();
        if (!state.last_exported) {
            bench.SkipWithError("the export wrote no file");
            return;
        }
        fs::remove(*state.last_exported);
    }
};

void window_export_in_view(benchmark::State& bench) {
    Window window;
    window.show();
    for (auto _ : bench) window.export_once(bench);
    bench.counters["cores"] = double(std::thread::hardware_concurrency());
}
BENCHMARK(window_export_in_view)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void window_export_not_open(benchmark::State& bench) {
    Window window;
    for (auto _ : bench) window.export_once(bench);
    bench.counters["cores"] = double(std::thread::hardware_concurrency());
}
BENCHMARK(window_export_not_open)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
