#pragma once
// The window's own tick box, painted in the accent in force instead of the
// toolkit's check box: `paint` draws the box for any widget's response
// (rows that lay out their own label call it), `tick_box` is the whole
// widget, whose 22-point hit square is larger than the 14-point box it
// paints (4 points of slack on every side).
#include <array>
#include <cstdint>
#include <string_view>

#include "app/widgets/response.hpp"
#include "window/color_image.hpp"
#include "window/geometry.hpp"

struct ImDrawList;

namespace window {
class Context;
}

namespace app::tick_box {

// Sizes in points.
inline constexpr float BOX = 14.0f;       // the painted square
inline constexpr float HIT = 22.0f;       // the square that senses the pointer
inline constexpr float OFFSET = 7.0f;     // from the anchor to the box's centre
inline constexpr float ROUNDING = 3.0f;
inline constexpr float MARK_WIDTH = 1.5f;
inline constexpr window::Color32 MARK{24, 24, 24, 255};
inline constexpr window::Color32 UNTICKED_FILL{20, 20, 20, 255};

// The painted box of a tick box anchored at `anchor` (left x, centre y).
window::Rect box_rect(window::Vec2 anchor);
// The square that senses the pointer, clipped to what the area shows.
window::Rect hit_rect(window::Vec2 anchor, const window::Rect& clip);
// The open check mark through three points of the box (from its top-left
// corner: (3.5, 7), (6, 9.75), (10.5, 4.25)).
std::array<window::Vec2, 3> check_mark(const window::Rect& box);
// The outline of an unticked box: 170 when strong, else 150 under the
// pointer, else 120.
window::Color32 outline(bool strong, bool hovered);

// --- drawing (UI thread, inside a toolkit window) ---

// Ticked: filled with the accent (white above 5), the dark check mark over
// it. Unticked: dark, outlined 1 point inside (brighter while `response`
// is hovered). Either way, a focus outline while its widget has the
// keyboard.
void paint(ImDrawList& painter, const window::Rect& box, bool checked, const widgets::Response& response, bool strong);

// The tick box: its id is ("tick", label) under the current area, so the
// boxes of one area need different labels. A click flips `value` (the
// response's `changed`); the hit square takes the keyboard focus. It
// reports itself as a check box named `label`.
widgets::Response tick_box(window::Context& ctx, bool& value, std::string_view label, bool strong,
                           window::Vec2 anchor);

}  // namespace app::tick_box
