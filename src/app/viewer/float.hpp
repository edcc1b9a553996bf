#pragma once
// The viewer's floating buttons: small dark buttons over the photo (the
// list and panel buttons in the top corners; zoom, Original, split and
// search along the bottom). This module holds their sizes, colours, widths
// and the geometry of the drawn panel icons; every size is in points.
//
// Colours here are premultiplied RGBA bytes: white at alpha a is
// (a, a, a, a); theme::straight() turns them into the toolkit's colours.
#include <optional>
#include <cstdint>
#include <string_view>

#include "window/color_image.hpp"
#include "window/geometry.hpp"

namespace app::float_ {

using window::Color32;
using window::Rect;
using window::Vec2;

inline constexpr float HEIGHT = 26.0f;          // every floating button
inline constexpr float ICON_WIDTH = 26.0f;      // icon and toggle buttons
inline constexpr float KEYCAP_WIDTH = 40.0f;    // the same with a key cap
inline constexpr float INSET = 10.0f;           // corner buttons from the viewer's edges
inline constexpr float FONT_SIZE = 12.0f;       // every text of the family
inline constexpr float CORNER_RADIUS = 4.0f;
inline constexpr float ICON_SIZE = 14.0f;       // the SVG icons, centred at min + (13, 13)

enum class Look : std::uint8_t {
    Normal,    // at rest
    Hovered,   // under the pointer
    Selected,  // an icon button that is on (the split view shown)
};

struct Colors {
    Color32 background;              // filled, corner radius 4
    std::optional<Color32> outline;  // 1 point inside, corner radius 4
    Color32 content;                 // text, icon, drawn icon
    Color32 key;                     // the key letter
};
Colors colors(Look look);

// The key letter's colour: each byte of the content colour × 0.7, rounded
// half up, at most 255.
Color32 key_color(Color32 content);

// Widths of the text buttons, given the measured widths (12 points, one
// line) of the text and of the key when there is one.
float text_width(float text, std::optional<float> key);
float menu_width(float text, std::optional<float> key);
// Icon and toggle buttons: 26, or 40 with a key cap.
inline float icon_width(bool keycaps) { return keycaps ? KEYCAP_WIDTH : ICON_WIDTH; }

// The list button's rectangle: top left 10 points from (x, y).
Rect list_button(Vec2 viewer_top_left, bool keycaps);
// The panel button's rectangle in the viewer's top right corner.
Rect panel_button(const Rect& viewer, bool keycaps);

// The drawn icon of the list and panel toggles around (cx, cy) = min + (13, 13).
struct ToggleIcon {
    std::optional<Rect> filled;  // the shown panel's part (content × 0.6), when shown
    Rect outline;                // corner radius 2, 1.2-point stroke
    float divider_x = 0.0f;      // a 1.2-point line from cy - 6 to cy + 6
    float top = 0.0f;
    float bottom = 0.0f;
};
ToggleIcon list_icon(const Rect& button, bool shown);
ToggleIcon panel_icon(const Rect& button, bool shown);
// A colour × 0.6 in all four bytes, rounded (the filled part of a toggle).
Color32 dimmed(Color32 c);

// Where the key letter starts: 12 points left of the right edge (icon and
// toggle buttons), vertically centred.
inline float key_x(const Rect& button) { return button.max.x - 12.0f; }

// The chevron of the menu button: cx is the right end of the last text
// drawn + 9.5, cy the button's middle; the polyline runs through
// (cx - 3.5, cy - 1.75), (cx, cy + 1.75), (cx + 3.5, cy - 1.75), 1.25 wide.
Vec2 chevron_centre(const Rect& button, float last_text_right);

}  // namespace app::float_

// --- drawing (UI thread, inside a toolkit window) ---

struct ImFont;

namespace window {
class Context;
}

namespace app::float_ {

// What a floating button did this frame.
struct Response {
    bool clicked = false;  // primary button released over it, or activated by the keyboard
    bool hovered = false;
    bool held = false;     // the primary button is down on it
};

// The icons of the icon buttons.
enum class Icon : std::uint8_t {
    Split,   // square-split-horizontal.svg
    Search,  // magnifying-glass.svg
};

// `font` is the proportional font at FONT_SIZE. The label names the button:
// its id ("float" and the label), its accessible name and its hover text.
Response float_button(window::Context& ctx, ImFont* font, const Rect& rect, std::string_view label, bool selected,
                      std::optional<std::string_view> key, Icon icon);
Response text_float_button(window::Context& ctx, ImFont* font, const Rect& rect, std::string_view label, std::string_view text,
                           std::optional<std::string_view> key);
Response menu_float_button(window::Context& ctx, ImFont* font, const Rect& rect, std::string_view label, std::string_view text,
                           std::optional<std::string_view> key);
float text_float_width(ImFont* font, std::string_view text, std::optional<std::string_view> key);
float menu_float_width(ImFont* font, std::string_view text, std::optional<std::string_view> key);
Response list_toggle(window::Context& ctx, ImFont* font, const Rect& rect, bool shown, std::string_view label,
                     std::optional<std::string_view> key);
Response panel_toggle(window::Context& ctx, ImFont* font, const Rect& rect, bool shown, std::string_view label,
                      std::optional<std::string_view> key);

// One line of text at FONT_SIZE, measured.
float measure(ImFont* font, std::string_view text);

}  // namespace app::float_
