#pragma once
// What a window run starts beside the document: this run's mark (unless
// posed), the agent link with its per-pass commands, and the watch counters
// the watchdog reads. Plugged into the application object as its Services.
//
//   auto services = std::make_shared<app::WindowServices>();
//   auto made = std::make_unique<app::KavrikApp>(creation, paths, services->hooks());
//   services->additions.add = [raw = made.get()](auto paths) { raw->add_paths(std::move(paths)); };
#include <memory>
#include <optional>

#include "app/shell/agent_commands.hpp"
#include "app/shell/kavrik_app.hpp"
#include "report/run_mark.hpp"

namespace app {

struct WindowServices : std::enable_shared_from_this<WindowServices> {
    std::optional<agent::Agent> agent;         // made at start
    agent::Additions additions;                // the window's add-photos action
    std::optional<report::RunMark> run_mark;   // none when posed or when it could not be made
    bool earlier_run_ended = false;            // a run ended without quitting: offer a report

    // The application object's hooks, each holding a share of this record.
    Services hooks();

    void start(State& state, window::Context& ctx);
    void pass(State& state, window::Context& ctx);
    void stop(State& state);
};

}  // namespace app
