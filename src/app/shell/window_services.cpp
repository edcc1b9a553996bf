#include "app/shell/window_services.hpp"

#include "diag/diag.hpp"
#include "window/context.hpp"

namespace app {

Services WindowServices::hooks() {
    auto self = shared_from_this();
    return {
        [self](State& state, window::Context& ctx) { self->start(state, ctx); },
        [self](State& state, window::Context& ctx) { self->pass(state, ctx); },
        [self](State& state) { self->stop(state); },
    };
}

void WindowServices::start(State& state, window::Context& ctx) {
    (void)state;
    if (!diag::posing()) {
        report::RunMark::Begun begun = report::RunMark::begin();
        run_mark = std::move(begun.mark);
        earlier_run_ended = begun.earlier_run_ended;
    }
    agent.emplace();
    agent->link = agent::listen(ctx.repainter());
}

void WindowServices::pass(State& state, window::Context& ctx) {
    if (agent) {
        agent::pass(*agent, state, ctx.time(), additions);
    } else {
        agent::publish_counters(state);
    }
}

void WindowServices::stop(State& state) {
    (void)state;
    if (run_mark) std::move(*run_mark).end();
    run_mark.reset();
}

}  // namespace app
