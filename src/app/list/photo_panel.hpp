#pragma once
// The photo panel: the resizable column at the window's left that holds the
// photo list, 150 points wide at first and 120 to 440 points, filled with
// (30, 30, 30). The frame draws it while the list is shown and a photo is
// visible, then carries out what the list saw.
#include "app/list/browser.hpp"
#include "window/context.hpp"
#include "window/geometry.hpp"

namespace app {
struct State;
}

namespace app::browser {

inline constexpr float EDGE_GRIP = 4.0f;  // the draggable band along the panel's right edge

// The panel's width from a stored one: clamped to 120..440 (150 when it is
// not a finite number).
float panel_width(float stored);

// Draws the panel along the left edge of `area` (points); returns its width
// and fills `outcome` with what the list saw.
float photo_panel(State& state, window::Context& ctx, const window::Rect& area, Outcome& outcome);

}  // namespace app::browser
