#pragma once
// Files the system hands to the running window (the launch paths on Linux):
// each frame takes them and sends each kind its own way. Style files are
// imported, a fresh editing copy sent by a known photo editor becomes a
// hand-over, and every other file is added as a photo, all in one addition.
#include <vector>

#include "app/platform.hpp"
#include "app/state.hpp"
#include "platform/open_events.hpp"

namespace app::open_events {

// The frame's step: takes the files received since the last frame and
// routes them.
void take(State& app, Platform& platform);

// Routes these files, in order (the step without the process-wide list).
void route(State& app, Platform& platform, std::vector<::platform::Opened> opened);

}  // namespace app::open_events
