#pragma once
// The develop tab's body below the styles section: the frame's edit over the
// selected photos, the Film, Negative, Grain and Print sections bound to it,
// and the one place where the frame's edits take effect: after the last
// section the hover preview goes to the viewer and every queued write goes,
// in order, to one Session::edit_selected call (one undo step).
#include <vector>

#include "app/commands/actions.hpp"

namespace window {
class Context;
}

namespace app {
struct State;
}

namespace app::panel {

// Draws the sections in the body's scroll area; the commands they give (a
// film chosen) are appended to `out` for the dispatcher.
void develop_tab(State& state, ::window::Context& ctx, std::vector<actions::Action>& out);

}  // namespace app::panel
