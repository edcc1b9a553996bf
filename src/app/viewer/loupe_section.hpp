#pragma once
// The Loupe section: a header ("Loupe", the magnification menu, the key cap
// L) over the loupe area, which shows the primary photo's region enlarged —
// the whole photo scaled up as a base, its sharp render on top once it
// arrives — and moves the region when dragged.
//
// Its home is the side panel's bottom strip. Until the side panel is drawn,
// `loupe_strip` stands in for it: a column along the window's right edge,
// as wide as the side panel, shown while the section is open; the section
// starts closed there and opens with L (ToggleLoupe) or a posed loupe.
//
//   frame: area.max.x -= loupe_strip(state, ctx, area)   (writes loupe.size)
#include "window/context.hpp"
#include "window/geometry.hpp"

namespace app {
struct State;
}

namespace app::loupe {

inline constexpr float STRIP_WIDTH = 340.0f;   // the side panel's width at first
inline constexpr float STRIP_MARGIN = 12.0f;   // left and right inside the strip
inline constexpr float TITLE_SIZE = 12.0f;
inline constexpr float HEADER_HEIGHT = 28.0f;
inline constexpr float SPACE = 6.0f;           // above and below the loupe area

// Whether the section is open (kept in the interface's memory under
// "loupe-section"), after taking the loupe's pending request.
bool section_open(State& state, window::Context& ctx);

// The stand-in strip along the right edge of `area`; returns its width (0
// when not drawn). Sets the loupe's size this frame, or clears it.
float loupe_strip(State& state, window::Context& ctx, const window::Rect& area);

// The section in the current toolkit window: header and, while open, the
// loupe area. Sets the loupe's size (none while closed).
void loupe_section(State& state, window::Context& ctx);

// The loupe area at the cursor, as wide as the content region: draws and
// handles its drag; returns its size in physical pixels.
window::Vec2 loupe_view(State& state, window::Context& ctx);

// The "100 %" button with its menu of 100 % and 200 %.
void magnification_menu(State& state, window::Context& ctx);

}  // namespace app::loupe
