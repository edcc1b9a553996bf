#include "app/workers/workers.hpp"

#include "app/shell/state.hpp"
#include "app/workers/busy_threads.hpp"
#include "diag/diag.hpp"

namespace app {

void start_workers(State& state, window::Repainter repaint, std::optional<render::Device> gpu) {
    state.mail.outbox.repaint = std::move(repaint);
    state.writing.gpu = gpu.has_value();
    auto [jobs, inbox] = util::channel<render::RenderJob>();
    render::spawn_renderer(std::move(inbox), state.mail.outbox, std::move(gpu));
    state.renders = std::move(jobs);
    state.loader = loader::Loader::for_viewer(state.mail.outbox);
    state.thumbs.start(state.mail.outbox);
}

bool stop_workers(State& state, std::chrono::milliseconds timeout) {
    state.loader.reset();
    state.renders.reset();
    state.thumbs.queue()->close();
    if (auto& run = state.writing.export_run) {
        run->cancel->store(true);
        run.reset();  // the thread drains what is queued as skipped, then ends
    }
    const bool written = state.writers->wait(timeout);
    // The decodes and renders under way see their ends gone and stop after
    // the step they are in; the process must not end under them.
    if (!busy_threads::wait(timeout)) diag::log("window: a decode or render was still running at exit");
    return written;
}

}  // namespace app
