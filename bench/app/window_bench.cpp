// The window's frame on the UI thread, without a display: the application
// object with a 24-megapixel photo, from its start to the first frame that
// shows the photo rendered with its film (decode, view copy, render on the
// processor), and one frame while the photo is dragged at 100 %. The GL
// painting of a real window is not in these figures (scripts/bench times
// the real window under Xvfb). The photo is KAVRIK_BENCH_PHOTO when set
// (scripts/bench makes build/bench/photo-24mp.jpg), else the agent
// benchmarks' 6000 × 4000 JPEG.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include "app/shell/kavrik_app.hpp"
#include "mcp/photo_jpeg.hpp"
#include "support/private_home.hpp"
#include "window/headless.hpp"

namespace {

namespace fs = std::filesystem;

fs::path photo() {
    if (const char* given = std::getenv("KAVRIK_BENCH_PHOTO")) return given;
    return mcp_bench::photo();
}

// A home of its own: the document's files and caches never touch the user's.
void private_home() {
    static const bool done = [] {
        bench_support::private_home("kavrik-window-bench", "stock=portra400");
        return true;
    }();
    (void)done;
}

struct Window {
    window::Headless headless;
    std::unique_ptr<app::KavrikApp> app;

    Window() {
        private_home();
        fs::remove(fs::path(std::getenv("KAVRIK_SESSION")));
        window::CreationContext creation{headless.ctx(), nullptr, ""};
        app = std::make_unique<app::KavrikApp>(creation, std::vector<std::string>{photo().string()});
    }
    // Frames until the photo is shown with its film.
    void until_ready() {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            headless.frame(*app);
            const auto& s = app->state();
            if (s.in_view.loaded && app->images_ready()) return;
            if (std::chrono::steady_clock::now() - start > std::chrono::minutes(2)) {
                throw std::runtime_error("the photo was never shown");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

// From the application object's start to the first frame showing the photo.
void launch_to_first_render(benchmark::State& bench) {
    for (auto _ : bench) {
        Window w;
        w.until_ready();
        bench.PauseTiming();
        w.app.reset();
        bench.ResumeTiming();
    }
}
BENCHMARK(launch_to_first_render)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One frame while the photo is dragged at 100 %: the UI thread's work
// (navigation, drawing, the detail task sent for the new region).
void pan_frame_at_100(benchmark::State& bench) {
    Window w;
    w.until_ready();
    w.app->state().viewer.navigation.choose_zoom(1.0f);
    w.until_ready();
    const window::Vec2 start{700.0f, 450.0f};
    w.headless.frame(*w.app, {window::PointerMoved{start}});
    w.headless.frame(*w.app, {window::PointerButtonEvent{start, window::PointerButton::Primary, true, {}}});
    float x = start.x;
    float step = -7.0f;
    std::uint64_t frames = 0;
    const std::uint64_t jobs_before = w.app->state().in_view.jobs_sent;
    for (auto _ : bench) {
        if (x < 200.0f || x > 1200.0f) step = -step;
        x += step;
        w.headless.frame(*w.app, {window::PointerMoved{{x, start.y}}});
        ++frames;
    }
    bench.counters["detail_jobs_per_frame"] =
        double(w.app->state().in_view.jobs_sent - jobs_before) / double(std::max<std::uint64_t>(frames, 1));
    // Once the pointer stops, the detail of the region left on screen.
    const auto stopped = std::chrono::steady_clock::now();
    w.headless.frame(*w.app, {window::PointerButtonEvent{{x, start.y}, window::PointerButton::Primary, false, {}}});
    w.until_ready();
    while (!w.app->state().in_view.detail) {
        w.headless.frame(*w.app);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bench.counters["detail_after_stop_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stopped).count();
}
BENCHMARK(pan_frame_at_100)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
