#include "app/workers/workers.hpp"

#include "app/shell/state.hpp"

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
    return state.writers->wait(timeout);
}

}  // namespace app
