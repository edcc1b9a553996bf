// The photo list of 2,000 photos scrolled with the mouse wheel, one notch a
// frame, on the UI thread of the application object without a display: each
// frame lays out and paints the rows in sight, asks for their small copies
// and sends list renders for the photos that scroll into sight (the render
// thread makes them beside it). The small copies are in the store from the
// start, as after a first pass over the folder. The GL painting of a real
// window is not in these figures.
//
// Counters: the median, 99th percentile and longest frame in milliseconds
// over the measured frames (a frame must stay under 16 ms), as wall time
// (frame_ms) and as the UI thread's processor time (cpu_ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <time.h>
#include <vector>

#include <fmt/format.h>

#include "app/shell/kavrik_app.hpp"
#include "app/workers/thumbs/copies.hpp"
#include "support/private_home.hpp"
#include "window/headless.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int PHOTOS = 2000;

// A home of its own, and a folder of 2,000 names of the sample photo.
fs::path folder() {
    static const fs::path photos = [] {
        const fs::path home = bench_support::private_home("kavrik-list-bench", "stock=portra400");
        fs::create_directories(home / "photos");
        // Hard links: the list adds files by their real paths, so links to
        // one file would count once.
        const fs::path sample = home / "sample.jpg";
        fs::copy_file(fs::path(KAVRIK_TEST_DATA) / "sample" / "storm.jpg", sample);
        for (int i = 0; i < PHOTOS; ++i) fs::create_hard_link(sample, home / "photos" / fmt::format("photo-{:04}.jpg", i));
        return home / "photos";
    }();
    return photos;
}

double thread_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void list_scroll_frame(benchmark::State& bench) {
    const fs::path photos = folder();
    window::Headless headless;
    window::CreationContext creation{headless.ctx(), nullptr, ""};
    auto app = std::make_unique<app::KavrikApp>(creation, std::vector<std::string>{photos.string()});
    app::State& state = app->state();
    auto frames_until = [&](const char* what, auto&& done) {
        const auto start = std::chrono::steady_clock::now();
        while (!done()) {
            headless.frame(*app);
            if (std::chrono::steady_clock::now() - start > std::chrono::minutes(5)) throw std::runtime_error(what);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    frames_until("the photos were never added", [&] { return state.session.list().size() == std::size_t(PHOTOS); });
    // One photo in the viewer, as after a click in the list.
    const app::session::PhotoId first = state.session.visible_ids().front();
    state.session.selected = {first};
    state.session.primary_id = first;
    ++state.session.revision;
    frames_until("the first photo was never shown", [&] { return app->images_ready(); });
    // Every file's small copy, as the workers and the disk cache give them.
    auto made = app::thumbs::copies(photos / "photo-0000.jpg", false);
    if (!made) throw std::runtime_error(made.error());
    for (const app::session::Photo* p : state.session.list()) {
        state.thumbs.entry(p->path);
        state.thumbs.store(headless.ctx().textures(), p->path, *made);
    }
    if (!state.list.shown) throw std::runtime_error("the list is not shown");

    const window::Vec2 over_list{75.0f, 450.0f};
    headless.frame(*app, {window::PointerMoved{over_list}});
    float direction = -1.0f;  // down the list
    std::vector<double> frames;  // wall time
    std::vector<double> cpu;     // the UI thread's own time, which a busy machine does not stretch
    frames.reserve(std::size_t(bench.max_iterations));
    cpu.reserve(std::size_t(bench.max_iterations));
    for (auto _ : bench) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = thread_ms();
        headless.frame(*app, {window::WheelEvent{window::WheelUnit::Line, {0.0f, direction}, {}}});
        cpu.push_back(thread_ms() - c0);
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        // Back up after 1,500 notches (about 600 rows), so both ways are timed.
        if (frames.size() % 1500 == 0) direction = -direction;
    }
    auto report = [&](std::vector<double>& v, const std::string& name) {
        if (v.empty()) return;
        std::sort(v.begin(), v.end());
        bench.counters[name + "_max"] = v.back();
        bench.counters[name + "_p99"] = v[std::min(v.size() - 1, v.size() * 99 / 100)];
        bench.counters[name + "_median"] = v[v.size() / 2];
    };
    report(frames, "frame_ms");
    report(cpu, "cpu_ms");
    app.reset();
}
BENCHMARK(list_scroll_frame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3000);

}  // namespace
