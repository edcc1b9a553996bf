#pragma once
// The window's side of the agent link: the commands an AI agent sends over
// the window link (State, Open, Select, Edit), carried out on the UI thread
// in the per-pass logic, one at a time in arrival order and never while
// photos are being added. An Edit is one undo step. Answers are JSON with
// sorted keys; a path that is not UTF-8 is written with U+FFFD in place of
// its bad bytes and marked "path_not_utf8": true.
//
//   each pass:  agent::pass(agent, state, ctx.time(), additions);
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/document/preferences.hpp"
#include "film/params.hpp"
#include "film/stock.hpp"
#include "style/library.hpp"
#include "style/style.hpp"
#include "util/channel.hpp"
#include "util/result.hpp"
#include "window/repaint.hpp"
#include "window_link/link.hpp"

namespace app {
struct State;
}

namespace app::agent {

namespace fs = std::filesystem;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The link's queue: none when the run is posed without KAVRIK_SOCKET, or the
// socket could not be bound ("agents cannot reach this window: {}" logged).
std::optional<util::Receiver<window_link::Incoming>> listen(window::Repainter repaint,
                                                            window_link::Timings timings = {});

// An absolute path of a folder or of a photo request::check_input accepts.
util::Result<void, std::string> check_path(std::string_view path);

// Every pair applied in order to default settings; the first refusal.
util::Result<void, std::string> check_settings(const Pairs& pairs);

// One edit to make on each selected photo.
struct Change {
    Pairs settings;                                       // in the order to apply them
    std::optional<film::stock::Stock> stock;
    std::optional<std::pair<fs::path, style::Style>> style;  // the library style's file and content

    struct Applied {
        film::params::FilmParams params;
        std::vector<std::string> not_applicable;  // keys skipped for this photo
    };
    // The change on one photo's settings; warnings are added to `warnings`.
    util::Result<Applied, std::string> apply(const film::params::FilmParams& params,
                                             const preferences::Defaults& defaults,
                                             std::vector<std::string>& warnings) const;
};

// How the pass reaches the window's additions.
struct Additions {
    std::function<bool()> idle;                               // nothing is added or waits to be
    std::function<void(std::vector<fs::path>)> add;           // the add-photos action
};

// The window's agent side: the link and what it keeps between passes.
struct Agent {
    std::optional<util::Receiver<window_link::Incoming>> link;
    std::optional<window_link::ReplySender> open_reply;  // an Open waits for its photos
    style::library::Library styles = style::library::Library::open_default();
};

// The per-pass step: answers a waiting Open once the additions are done,
// then carries out the waiting commands while no addition runs. `now` is
// the frame's input time (seconds), for the undo step.
void pass(Agent& agent, State& state, double now, const Additions& additions);

// One command (Open is queued and its reply kept in `agent`; the others
// are answered at once). Exposed for tests.
void carry_out(Agent& agent, State& state, window_link::Incoming::Begun begun, double now,
               const Additions& additions);

// The JSON describing the window: {"app", "photos", "selection"}.
nlohmann::json state_json(const State& state, const style::library::Library& styles);

// Publishes the watch counters the watchdog reads: loading, exports left,
// photos with a problem.
void publish_counters(const State& state);

}  // namespace app::agent
