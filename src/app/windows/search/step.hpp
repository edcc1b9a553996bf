#pragma once
// One frame of the open search box, after the viewer is drawn: the index
// of this frame, the results of the query (or the recent choices for a
// blank one), the keys, the box over the viewer, closing, and the chosen
// entry's actions carried out through the dispatcher, in order.
#include "app/commands/dispatcher_platform.hpp"
#include "app/shell/state.hpp"
#include "window/geometry.hpp"

namespace window {
class Context;
}

namespace app::omnibox {

// The results of one frame before the box is drawn: what the box lists.
matcher::Results results(const State& app, const std::vector<index::Entry>& index);

// Nothing while the box is closed. `viewer` is the window's centre, which
// the box is placed over.
void frame(State& app, window::Context& ctx, Platform& platform, const window::Rect& viewer);

}  // namespace app::omnibox
