#pragma once
// The Settings window for one frame, while it is open: a secondary window
// titled by its pane, 480 points wide and as tall as the pane needs, with
// the pane toolbar, the pane in its own scroll area and, for Films and
// Defaults, the foot. The panes write the live preferences.
#include <cstdint>

#include "app/shell/state.hpp"

namespace window {
class Context;
}

namespace app::settings_ {

inline constexpr float TOOLBAR_TOP = 4.0f;  // the window's title bar is above it
inline constexpr float TOOLBAR_BOTTOM = 8.0f;
inline constexpr float PANE_BUTTON_WIDTH = 118.0f;
inline constexpr float PANE_BUTTON_HEIGHT = 44.0f;
inline constexpr float PANE_BUTTON_GAP = 4.0f;

// Where the first pane button starts in a toolbar `available` points wide:
// the three buttons centred, on a 1/32-point grid.
float toolbar_offset(float available);

// `has_updater`: the program can update itself, so the General pane offers
// the update channel.
void window_step(State& app, window::Context& ctx, bool has_updater);

}  // namespace app::settings_
