#pragma once
// Where the viewer puts its pieces, in points: the bottom row of floating
// buttons with the camera line between them, the tags over the photo, the
// empty drop area, the spinners, and the texts of the zoom button and its
// menu. Colours are premultiplied RGBA bytes.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "window/color_image.hpp"
#include "window/geometry.hpp"

namespace app::viewer::layout {

using window::Color32;
using window::Rect;
using window::Vec2;

// The bottom row of a single photo: one row 26 points high, from 36 to 10
// points above the area's bottom edge.
struct BottomRow {
    Rect zoom;              // 10 points from the left edge, at least 52 wide
    Vec2 spinner;           // centre of the renders' spinner (size 14)
    Rect original;          // its right edge 10 points from the area's right edge
    Rect split;             // left of Original, gap 4
    Rect search;            // left of Split, gap 4
    Rect shot_line;         // from the zoom button's right + 24 to the search button's left − 4
};
// `zoom_width` and `original_width` are the measured button widths;
// `search_key` whether the Search command's shortcut is a plain key.
BottomRow bottom_row(const Rect& area, float zoom_width, float original_width, bool keycaps, bool search_key);

// The zoom button's label: "Fit" when not zoomed, else "{} %" of the scale
// × 100 in the shortest form that reads back as the same number.
std::string zoom_label(std::optional<float> zoom);

// The zoom menu: Fit, then 25, 50, 100, 200 and 400 %.
struct ZoomEntry {
    std::string label;
    std::optional<float> level;  // none: Fit
};
std::vector<ZoomEntry> zoom_menu();

// A tag over the photo: the text at 11 points, white, in a box the text's
// width + 14 wide and 18 high, 8 points below the region's top and 8 in
// from its left or right end; each avoid rectangle grown by 8 that the box
// touches pushes it aside (the first, then the second). None when the box
// does not lie wholly inside `clip`.
std::optional<Rect> tag_box(const Rect& region, bool right, float text_width, const Rect& clip,
                            const std::array<Rect, 2>& avoid);
inline constexpr Color32 TAG_FILL{0, 0, 0, 160};
inline constexpr float TAG_FONT_SIZE = 11.0f;

// The top corner buttons a right or left tag steps aside for.
std::array<Rect, 2> corner_buttons(const Rect& area, bool keycaps);

// The empty viewer's drop area: the box (at most 640 wide, 1.5 times as wide
// as high, within the area less 64 each way, centred) and its colours over a
// background of lightness L, hovered or not. `active_text` is the theme's
// text colour of active controls.
struct DropArea {
    Rect box;
    Color32 corners;
    Color32 first_line;   // "Drag photos or a folder here", 15 points, line height 22
    Color32 second_line;  // "or click to choose them", 13 points, line height 20
};
DropArea drop_area(const Rect& area, float lightness, bool hovered, Color32 active_text);

// The eight corner marks of a box: two 18-point segments from each corner
// along its edges.
struct Segment {
    Vec2 from;
    Vec2 to;
};
std::array<Segment, 8> corner_marks(const Rect& box);

// The rendering spinner: a 56-point square (radius 12, black at alpha 150)
// centred on a point, the toolkit's spinner of size 28 inside it, inset 14.
inline constexpr Color32 SPINNER_FILL{0, 0, 0, 150};
inline constexpr Color32 SPINNER_COLOR{220, 220, 220, 220};
inline Rect spinner_box(Vec2 centre) { return Rect::from_center_size(centre, {56.0f, 56.0f}); }
// Spinners show only after this much continuous waiting.
inline constexpr double SPINNER_DELAY = 0.12;

// Text over the viewer's background: below 25 greys or theme colours, from
// 25 to below 50 white, from 50 black.
enum class TextTone : std::uint8_t {
    Theme,  // L < 25
    White,  // 25 <= L < 50
    Black,  // L >= 50
};
TextTone tone_of(float lightness);

}  // namespace app::viewer::layout
