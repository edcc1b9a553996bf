#pragma once
// The Loupe section: a header ("Loupe", the magnification menu, the key cap
// L) over the loupe area, which shows the primary photo's region enlarged —
// the whole photo scaled up as a base, its sharp render on top once it
// arrives — and moves the region when dragged.
//
// It lives in the side panel's Loupe strip, under the tabs of the develop
// tab; it is open when nothing is stored and opens or folds on the loupe's
// request (ToggleLoupe, the harness).
#include "window/context.hpp"
#include "window/geometry.hpp"

namespace app {
struct State;
}

namespace app::loupe {

inline constexpr float SPACE = 6.0f;  // above and below the loupe area

// The section in the current toolkit window, its state under
// "loupe-section" in the current id: header and, while open, the loupe
// area, after taking the loupe's request. Sets the loupe's size (none
// while closed).
void loupe_section(State& state, window::Context& ctx);

// The loupe area at the cursor, as wide as the content region: draws and
// handles its drag; returns its size in physical pixels.
window::Vec2 loupe_view(State& state, window::Context& ctx);

// The "100 %" button with its menu of 100 % and 200 %.
void magnification_menu(State& state, window::Context& ctx);

}  // namespace app::loupe
