/*
 * Connects the state to its background workers. The repaint handle is stored in the outbox first,
 * because the renderer, the loader and the thumbnail workers are given that outbox afterwards.
 */
#include "app/workers.hpp"

#include "app/state.hpp"

namespace app {

void start_workers(State& state, window::Repainter repaint, std::optional<render::Device> gpu) {
    state.mail.outbox.repaint = std::move(repaint);
    auto [jobs, inbox] = util::channel<render::RenderJob>();
    render::spawn_renderer(std::move(inbox), state.mail.outbox, std::move(gpu));
    state.renders = std::move(jobs);
    state.loader = loader::Loader::for_viewer(state.mail.outbox);
    state.thumbs.start(state.mail.outbox);
}

}  // namespace app
