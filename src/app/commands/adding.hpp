#pragma once
// Adding photos to the window. Every addition (the open dialog, drops,
// open-document events, launch paths, agents) waits in one first-in,
// first-out queue and is carried out one at a time, in order:
//
//   add_paths(app, paths)      queues the paths and starts next_add
//   next_add(app)              a plain addition sorts its paths on an
//                              "add photos" thread (folders one level deep,
//                              RAW and other files refused), which wakes the
//                              window through the workers' outbox; a hand-over
//                              copy is added at once on the UI thread
//   poll(app)                  each pass: takes a finished sorting, puts its
//                              photos in with gathered(), starts the next
//
// Style files never enter the queue: they are imported as styles.
#include <deque>
#include <filesystem>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "app/document/host.hpp"
#include "decode/gather.hpp"
#include "util/channel.hpp"

namespace app {
struct State;
}

namespace app::adding {

namespace fs = std::filesystem;

// Paths (photos, folders, other files) to sort and add.
struct Paths {
    std::vector<fs::path> paths;
};
// One editing copy handed over by a host photo editor.
struct HandOver {
    fs::path path;               // the photo
    std::optional<fs::path> app; // the host application, when known
    host::Host host = host::Host::None;
};
using Add = std::variant<Paths, HandOver>;

struct Adding {
    Adding() : Adding(util::channel<decode::Gathered>()) {}

    std::deque<Add> queue;                             // additions waiting
    util::Receiver<decode::Gathered> results;          // sortings done, read by poll()
    util::Sender<decode::Gathered> results_sender;     // cloned into each "add photos" thread
    bool running = false;                              // an "add photos" thread is sorting

    // No addition runs or waits (agent commands wait until then).
    bool idle() const { return !running && queue.empty(); }

private:
    explicit Adding(std::pair<util::Sender<decode::Gathered>, util::Receiver<decode::Gathered>> ends)
        : results(std::move(ends.second)), results_sender(std::move(ends.first)) {}
};

// Gathers the paths (decode::gather) and replaces each photo path by its
// real path (links resolved; unchanged when it cannot be resolved).
decode::Gathered sort_out(const std::vector<fs::path>& paths);

// Queues the paths as one addition and starts it when nothing runs.
void add_paths(State& app, std::vector<fs::path> paths);
// Queues one hand-over copy and starts it when nothing runs.
void hand_over(State& app, HandOver copy);
// Starts waiting additions while no "add photos" thread runs.
void next_add(State& app);
// Puts a sorting's photos into the session, selects the first of them and
// reports what was left out (a notice, or an alert when nothing could be
// added).
void gathered(State& app, const decode::Gathered& found);
// The pass's first step: every finished sorting goes through gathered(),
// then the next addition starts. True when photos arrived.
bool poll(State& app);

}  // namespace app::adding
