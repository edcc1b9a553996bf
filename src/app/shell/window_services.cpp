/*
 * Ties the run mark, the crash report and the agent link to the window's life through three
 * callbacks. start sets them up, pass serves the agent with the window's state and time, and stop
 * ends the mark. The mark left unended is how the next start learns that a run did not quit
 * properly.
 */
#include "app/shell/window_services.hpp"

#include "diag/diag.hpp"
#include "i18n/i18n.hpp"
#include "report/crash_record.hpp"
#include "window/context.hpp"

namespace app {

namespace {

// The report's first words after a run that ended without quitting: what
// the log says of it, in the user's language.
std::optional<std::string> crash_text(const std::vector<std::string>& ended) {
    const std::optional<report::CrashRecord> record = report::crash_record_in(diag::log_path(), ended);
    if (!record) return std::nullopt;
    return i18n::fill(i18n::text("report.crash_record"), {{"time", record->time}, {"line", record->message}});
}

}  // namespace

Services WindowServices::hooks() {
    // Each callback copies this pointer, which keeps the record alive as long as its hooks. The
    // object must already be owned by a shared_ptr, or shared_from_this throws.
    auto self = shared_from_this();
    return {
        [self](State& state, window::Context& ctx) { self->start(state, ctx); },
        [self](State& state, window::Context& ctx) { self->pass(state, ctx); },
        [self](State& state) { self->stop(state); },
    };
}

void WindowServices::start(State& state, window::Context& ctx) {
    if (!diag::posing()) {
        report::RunMark::Begun begun = report::RunMark::begin();
        run_mark = std::move(begun.mark);
        earlier_run_ended = begun.earlier_run_ended;
        report_ui::ReportUi& report = state.report;
        report.crashed_last_time = begun.earlier_run_ended;
        // Can stay empty although crashed_last_time is set, when the log holds no record for the
        // ended runs.
        if (begun.earlier_run_ended) report.crash_record = crash_text(begun.ended);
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
    // Leaves no used-up mark behind, so a second stop does nothing.
    run_mark.reset();
}

}  // namespace app
