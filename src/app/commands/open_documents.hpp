#pragma once
// Files the system hands to the running window (the launch paths on Linux):
// each frame takes them and sends each kind its own way. Style files are
// imported, a fresh editing copy sent by a known photo editor becomes a
// hand-over, and every other file is added as a photo, all in one addition.
#include <optional>
#include <string>
#include <vector>

#include "app/commands/dispatcher_platform.hpp"
#include "app/shell/state.hpp"
#include "platform/open_events.hpp"
#include "util/result.hpp"
#include "window_link/link.hpp"

namespace app::open_documents {

// The frame's step: takes the files received since the last frame and
// routes them.
void take(State& app, Platform& platform);

// Routes these files, in order (the step without the process-wide list).
void route(State& app, Platform& platform, std::vector<::platform::Opened> opened);

// The launch paths of this run, sent by the process that launched it
// (routed like any files handed to the window).
void launched(State& app, Platform& platform, const std::vector<std::string>& paths);

// A launch with photos while this user's window is open: the launch paths,
// made absolute, go to that window as its Open command, so a file manager's
// "Open with" lands there. Done when the window took them; the window's
// reason when it refused them; none when this run opens a window of its
// own: no paths, a posed run, or no window of this user to reach. Blocks
// until the window answers.
std::optional<util::Result<void, std::string>> hand_to_open_window(const std::vector<std::string>& paths,
                                                                   const window_link::Timings& timings = {});

}  // namespace app::open_documents
