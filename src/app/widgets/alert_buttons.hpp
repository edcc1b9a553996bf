#pragma once
// The button block at the foot of an alert, and the accent-filled button of
// a default action that alerts, sheets and forms share. The layout decision
// is pure (tested without a window); the drawing runs inside a toolkit
// window on the UI thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "window/color_image.hpp"
#include "window/geometry.hpp"

namespace app::dialog {

// What a button of an alert does for the keyboard.
enum class ButtonRole : std::uint8_t {
    Default = 0,  // Enter chooses the first one; drawn with default_button
    Plain = 1,    // an ordinary button
    Cancel = 2,   // Escape and Ctrl+. choose the first one
};

struct AlertButton {
    ButtonRole role = ButtonRole::Plain;
    std::string label;
};
// In order; an alert's answer is the index of a button in this list.
using Buttons = std::vector<AlertButton>;

// Sizes in points.
inline constexpr float PAIR_WIDTH = 120.0f;    // each of two buttons side by side
inline constexpr float PAIR_GAP = 8.0f;
inline constexpr float STACK_WIDTH = 248.0f;   // two side-by-side buttons and their gap
inline constexpr float STACK_GAP = 6.0f;
inline constexpr float BUTTON_HEIGHT = 28.0f;  // every alert button, at least
inline constexpr float BUTTON_ROUNDING = 7.0f;

enum class Layout : std::uint8_t {
    None,   // no buttons
    Pair,   // two in a row, the second of the list at the left
    Stack,  // one under the other in list order
};

// How the block stands, from the labels' one-line widths and the room a
// label has in a 120-point button (120 − 2 × the buttons' inner margin):
// a pair when there are exactly two and both fit, else a stack.
Layout layout_of(std::span<const float> label_widths, float room);

// Each button's rectangle, in list order, for a block whose top-left
// corner is at `origin`; a stacked button grows past 248 points only for a
// label wider than its room (`label + 2 × margin`).
std::vector<window::Rect> place(Layout layout, std::span<const float> label_widths, float margin,
                                window::Vec2 origin);
// The block's width and height for those rectangles (0 × 0 without any).
window::Vec2 block_size(std::span<const window::Rect> rects, window::Vec2 origin);

// The label colour of the default button: dark on the accent fill.
inline constexpr window::Color32 DEFAULT_LABEL{24, 24, 24, 255};

// --- drawing (UI thread, inside a toolkit window) ---

// Draws the block at the layout cursor, centred in `width` points, and
// returns the index of the button clicked this frame.
std::optional<std::size_t> alert_buttons(const Buttons& buttons, float width);

// A button filled with the accent in force, its label in dark grey, framed,
// corner radius 7, at least `min_size`; true when clicked. `enabled` false
// draws it dimmed and inert.
bool default_button(std::string_view label, window::Vec2 min_size = {}, bool enabled = true);
// The plain alert button: the toolkit's, with corner radius 7.
bool plain_button(std::string_view label, window::Vec2 min_size = {});

}  // namespace app::dialog
