// From a slider of the develop tab to the view rendered again, on the
// processor, for a 24-megapixel photo shown through its 2048-pixel view
// copy: the frame's edit over the selection, the slider's write, the one
// Session::edit_selected of the frame, the settings the viewer shows, its
// View task and the render thread's processor render of it.
//   curve:      the Curve slider moved one step (the look is reused)
//   amount:     the grain Amount slider moved one step
//   scan_black: the scan's Black slider (the look is made again)
//   curve_without_render: the same Curve step up to the View task, its
//               render left out (the panel's and the viewer's share)
#include <benchmark/benchmark.h>
#include <tbb/info.h>

#include <stdexcept>

#include "app/panel/develop/edit.hpp"
#include "app/shell/state.hpp"
#include "app/viewer/render_tasks.hpp"
#include "app/workers/render/processor.hpp"
#include "app/workers/render/requests.hpp"
#include "settings/settings.hpp"
#include "support/photo_24mp.hpp"

namespace {

using film::params::Control;
using film::params::FilmParams;
using film::stock::Stock;

// One photo on Portra 400, selected and in view.
app::State shown_state() {
    app::State state;
    state.session.add_all(std::vector<std::filesystem::path>{"/bench/photo.jpg"});
    const app::session::PhotoId id = state.session.visible_ids().front();
    state.session.selected = {id};
    state.session.primary_id = id;
    state.session.photo_mut(id)->params = FilmParams::defaults_for(Stock::Portra400);
    app::Loaded loaded;
    loaded.path = "/bench/photo.jpg";
    loaded.full = bench_support::photo_24mp();
    loaded.copy = image_buf::share(loaded.full->downscaled(2048));
    loaded.size = {float(loaded.full->width), float(loaded.full->height)};
    state.in_view.loaded = std::move(loaded);
    return state;
}

void slider_to_view(benchmark::State& bench, Control FilmParams::*field, settings::Applies applies,
                    bool render = true) {
    app::State state = shown_state();
    app::render::Processor processor;
    float step = 1.0f;
    for (auto _ : bench) {
        // The develop tab's frame: its edit, the slider's write, one edit of
        // the selection.
        app::mixed::Edit edit = app::mixed::Edit::over(state.session.selected_params(), FilmParams{});
        edit.use_defaults(state.preferences.defaults);
        const app::widgets::slider::MixState mix = edit.mix_control(applies, field);
        const float before = *edit.common(applies, field);
        step = -step;
        edit.write_control(applies, field, mix, before, before + step);
        state.session.edit_selected([&edit](app::session::Photo& p) {
            for (const app::mixed::Write& w : edit.writes) w(p.params);
        });
        // The viewer's frame: the settings it shows and the View task due.
        const std::optional<FilmParams> shown = app::viewer::in_view_params(state, nullptr);
        std::optional<app::render::RenderTask> task = app::viewer::whole_task(state, *shown);
        if (!task) throw std::runtime_error("no view task after the edit");
        if (!render) {
            benchmark::DoNotOptimize(task);
            continue;
        }
        const auto rendered = processor.render(std::move(*task));
        if (!rendered) throw std::runtime_error(rendered.error());
        benchmark::DoNotOptimize(rendered);
    }
    bench.counters["cores"] = double(tbb::info::default_concurrency());
}

void curve(benchmark::State& s) { slider_to_view(s, &FilmParams::curve, settings::applies::film); }
void amount(benchmark::State& s) { slider_to_view(s, &FilmParams::amount, settings::applies::always); }
void scan_black(benchmark::State& s) { slider_to_view(s, &FilmParams::scan_black, settings::applies::scan_any); }
void curve_without_render(benchmark::State& s) {
    slider_to_view(s, &FilmParams::curve, settings::applies::film, false);
}

BENCHMARK(curve)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(amount)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(scan_black)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(curve_without_render)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
