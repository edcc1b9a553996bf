#pragma once
// The accent picker of the Settings window: one round swatch per accent in
// their order, the chosen one (and one holding the keyboard) ringed, then
// the chosen accent's name.
#include "app/theme/accent.hpp"
#include "window/geometry.hpp"

namespace window {
class Context;
}

namespace app::controls {

// Sizes in points.
inline constexpr float SWATCH_WIDTH = 21.0f;  // and at least as high
inline constexpr float SWATCH_GAP = 1.0f;
inline constexpr float DOT_RADIUS = 7.0f;
inline constexpr float RING_RADIUS = 9.5f;
inline constexpr float RING_WIDTH = 1.5f;
inline constexpr float NAME_GAP = 8.0f;
inline constexpr float NAME_SIZE = 12.0f;

// The swatch of accent `index` (0..5) in a row starting at `origin`, `height`
// points high.
window::Rect swatch_rect(window::Vec2 origin, int index, float height);

// --- drawing (UI thread, inside a toolkit window) ---

// The row at the layout cursor; a click on a swatch makes it the accent.
// Each swatch is an item named after its accent, selected while it is the
// accent. True in the frame the accent changed.
bool swatches(window::Context& ctx, theme::Accent& accent);

}  // namespace app::controls
