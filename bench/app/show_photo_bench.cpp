// From "show this 24-megapixel JPEG" to the first view render in pixels, on
// the processor: the photo loader's decode, the 2048-pixel view copy with
// its texture pixels and thumbnail copies, the frame installing it, and the
// render thread's View render with the default portra400 settings (grain
// and halation on). Real threads, a fake UI thread that only handles
// messages. The photo is KAVRIK_BENCH_PHOTO when set (scripts/bench makes
// build/bench/photo-24mp.jpg from the sample), else a synthetic 6000 × 4000
// JPEG with a few bright lamps, written once into a temporary folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/shell/frame_messages.hpp"
#include "app/workers/photo_to_show.hpp"
#include "app/workers/render/requests.hpp"
#include "app/shell/state.hpp"
#include "app/viewer/render_tasks.hpp"
#include "app/workers/workers.hpp"
#include "export/writer.hpp"
#include "file/file.hpp"
#include "metadata/metadata.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& bench_dir() {
    static const fs::path dir = [] {
        auto d = fs::temp_directory_path() / "kavrik-show-bench";
        fs::create_directories(d);
        // The thumbnail cache goes here too, never into the user's caches.
        ::setenv("KAVRIK_CACHE_DIR", d.c_str(), 1);
        return d;
    }();
    return dir;
}

fs::path photo_file() {
    if (const char* given = std::getenv("KAVRIK_BENCH_PHOTO")) return given;
    static const fs::path path = [] {
        constexpr std::uint32_t W = 6000, H = 4000;
        auto p = bench_dir() / "photo24.jpg";
        if (fs::exists(p)) return p;
        // Sky, ground and a few bright lamps, with fine texture.
        std::vector<std::uint8_t> samples(std::size_t(W) * H * 3);
        for (std::uint32_t y = 0; y < H; ++y) {
            for (std::uint32_t x = 0; x < W; ++x) {
                const bool lamp = ((x / 400) % 5 == 2) && ((y / 300) % 4 == 1) && (x % 400) < 40 && (y % 300) < 40;
                const int tex = int((x * 7919 + y * 104729) % 23);
                std::uint8_t* px = samples.data() + (std::size_t(y) * W + x) * 3;
                px[0] = std::uint8_t(lamp ? 255 : std::min(255, int(60 + 120 * y / H) + tex));
                px[1] = std::uint8_t(lamp ? 250 : std::min(255, int(90 + 60 * x / W) + tex));
                px[2] = std::uint8_t(lamp ? 240 : std::min(255, int(170 - 100 * y / H) + tex));
            }
        }
        export_::SampleInfo info;
        info.width = W;
        info.height = H;
        auto jpeg = export_::encode_jpeg(info, samples, 92, {}, metadata::Metadata{});
        if (!jpeg || !file::write(p, std::span<const std::uint8_t>(*jpeg))) {
            throw std::runtime_error("cannot write the benchmark JPEG");
        }
        return p;
    }();
    return path;
}

// The viewer's View task for the photo in view.
app::render::RenderTask view_task(const app::State& state, const film::params::FilmParams& params) {
    const auto& shown = *state.in_view.loaded;
    app::render::RenderTask t;
    t.kind = app::render::Kind::View;
    t.path = shown.path;
    t.source = shown.copy;
    t.whole = shown.full;
    t.view.size = std::max(shown.copy->width, shown.copy->height);
    t.view.full = std::max(shown.full->width, shown.full->height);
    t.view.seed = state.session.seed_of(shown.path);
    t.region = {0, 0, shown.size[0], shown.size[1]};
    t.params = params;
    return t;
}

void show_to_first_render(benchmark::State& bench) {
    bench_dir();
    const fs::path photo = photo_file();
    app::State state;
    state.in_view.budget = std::uint64_t(8) << 30;
    const std::vector<fs::path> files = {photo};
    state.session.add_all(files);
    const auto id = state.session.visible_ids().front();
    state.session.selected = {id};
    state.session.primary_id = id;
    state.session.photo_mut(id)->params = film::params::FilmParams::defaults_for(film::stock::Stock::Portra400);
    app::start_workers(state, {}, std::nullopt);
    window::Textures textures(window::Textures::Backend::Headless);

    std::uint32_t seed = 1;
    for (auto _ : bench) {
        state.in_view.clear();  // as if another photo had been shown
        state.session.seeds[photo] = ++seed;  // and its grain, so no grain field is reused
        app::show_photo(state, state.session, state.persisted, false);
        bool sent = false;
        for (;;) {
            auto m = state.mail.inbox.recv_for(std::chrono::seconds(60));
            if (!m) throw std::runtime_error("no message from the workers");
            const bool was_render = std::holds_alternative<app::message::Rendered>(*m);
            app::handle(state, textures, std::move(*m));
            if (was_render) break;
            if (!sent && state.in_view.loaded) {
                const auto params = app::viewer::in_view_params(state, nullptr);
                app::send_job(state, app::render::RenderJob{{view_task(state, *params)}, app::next_job(state)});
                sent = true;
            }
        }
        if (!state.in_view.whole) throw std::runtime_error("the view render did not arrive");
    }
    bench.counters["cores"] = double(std::thread::hardware_concurrency());
}
BENCHMARK(show_to_first_render)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
