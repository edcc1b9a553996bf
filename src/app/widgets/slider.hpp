#pragma once
// The slider row: a label cell, a rail of the program's own look with its
// carved knob, and a value box at the right end. The value belongs to the
// caller and is passed by reference each frame; the row keeps nothing of
// its own between frames beyond the toolkit's drag and the value box's edit.
//
//   label cell (108) | rail (the rest, at least 40) | value box (54)
//
// Also the one notation of slider values, read_out (value to text) and
// read_in (text to value), which typed values and summaries use as well,
// and the keyboard steps of the rail and the value box. Everything above
// the drawing functions is pure and thread-safe.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "window/color_image.hpp"
#include "window/geometry.hpp"
#include "window/input.hpp"

namespace window {
class Context;
}

namespace app::widgets {
struct Response;
}

namespace app::widgets::slider {

// Display kinds of slider values (the byte the settings table keeps).
inline constexpr std::uint8_t PLAIN = 0;       // 42, with `decimals` fraction digits
inline constexpr std::uint8_t PERCENT = 1;     // 40%
inline constexpr std::uint8_t CENTRED = 2;     // +12, −12: the difference from 50
inline constexpr std::uint8_t MULTIPLIER = 3;  // ×1.0: (v ÷ 50)^2.3

struct Range {
    float min = 0.0f;
    float max = 100.0f;
};

// The numeric description of a row.
struct SliderScale {
    std::size_t decimals = 0;  // fraction digits of a plain value; the keyboard unit is 10^-decimals
    double speed = 0.5;        // value units per point dragged on the value box
    Range range;               // min below max
    std::uint8_t kind = PLAIN; // display kind
    bool logarithmic = false;  // the rail's position is logarithmic in the value (min above 0)
};

// A control bound to the selection, filled by its caller every frame.
struct MixState {
    bool mixed = false;         // the photos disagree
    std::uint8_t changed = 0;   // 0 unchanged, 1 changed, 2 changed when the value differs from the default
    bool reset = false;         // set by the row in the frame the user asked for the default
};

// What the develop panel draws a row from.
struct SliderRow {
    std::string label;
    std::string tip;
    MixState* state = nullptr;           // written back by the row
    std::optional<std::string> key_cap;  // a shortcut letter in the label cell
    float default_value = 0.0f;
    std::uint8_t kind = PLAIN;
    // The row's setting of the selected photos (a key of the settings
    // table), when it has one: a value typed into the box after the
    // selection changed goes to the photos it was typed for.
    std::string_view setting;
};

// --- the notation ---

// A value's text by display kind: plain with `decimals` digits, halves away
// from zero; percent in its shortest round-trip form; centred whole numbers
// with "+" or "−" (U+2212); a multiplier with two decimals below ×1.0, one
// from there. Negative numbers carry "−". With the decimal comma every "."
// is a "," and the percent sign follows a narrow no-break space.
std::string read_out(std::uint8_t kind, std::size_t decimals, bool decimal_comma, float value);

// A decimal number as people type it and nothing else: an optional sign,
// digits with an optional point, an optional exponent. Words ("inf",
// "nan"), hex, spaces and numbers beyond a 32-bit float are refused.
std::optional<float> read_number(std::string_view text);

// A typed slider value: trimmed, "," a point, "−" a minus sign; white
// space, "%", "+", "x", "X" and "×" dropped; then read_number. Plain and
// percent values as they read, a centred one plus 50, a multiplier m as
// 50 × max(m, 0)^(1 ÷ 2.3). Always finite.
std::optional<float> read_in(std::uint8_t kind, std::string_view text);

// One keyboard step (+1 or −1; big is 5 small ones) of a value: a step
// always changes the shown text unless a bound is reached; a big step of a
// multiplier moves to the next tenth of the multiplier.
float rail_step(int step, bool big, const SliderScale& scale, float value);

// --- keys ---

// The rail's arrow presses of the frame, taken out of `input`, as
// (direction, big) pairs: Shift with Right, Left, Up, Down first, then the
// arrows alone; Up and Down are always big. Presses with Ctrl or the logo
// key are left.
std::vector<std::pair<int, bool>> rail_pairs(::window::InputFrame& input);

// The value box's Up and Down presses, taken out of `input`: Shift+Up −
// Shift+Down counts 5 each, Up − Down 1 each.
int step_with_keys(::window::InputFrame& input);

// --- the rail's geometry ---

struct RailLayout {
    ::window::Rect groove;            // 5 tall, 3 beyond the knob's travel at each end
    float x0 = 0.0f;                  // the knob's travel, inset r from the rail's ends
    float x1 = 0.0f;
    float cy = 0.0f;                  // the rail's centre line
    float knob_x = 0.0f;              // the value's position
    std::optional<float> mark_x;      // the default's position, whole points, when marked
    std::optional<::window::Rect> bar;  // from the mark to the knob, when they are 1 point apart or more
};

// Where a value sits on a rail: t = (v − min) ÷ (max − min), or in
// logarithms on a logarithmic scale with min above 0, clamped to 0..1; the
// middle when the range is empty or not a number.
float position(const ::window::Rect& rail, float inset, Range range, bool logarithmic, float value);
// The value at x, the inverse of position().
float value_at(const ::window::Rect& rail, float inset, Range range, bool logarithmic, float x);

RailLayout rail_layout(const ::window::Rect& rail, float inset, Range range, bool logarithmic, float value,
                       bool show_mark, float mark_value);

// The dim accent tone of the value bar for an accent value (above 5: white's).
::window::Color32 value_bar_colour(std::uint8_t accent);

// The travel inset of the knob at each end of the rail.
inline constexpr float RAIL_INSET = 6.0f;
inline constexpr float LABEL_WIDTH = 108.0f;
inline constexpr float VALUE_WIDTH = 54.0f;
inline constexpr float MIN_RAIL_WIDTH = 40.0f;

// --- drawing ---

// A value cell the caller draws itself (an ISO menu), with the layout
// cursor at the cell; empty: the value box.
using OwnCell = std::function<void()>;

// The general row; returns the rail's response (its id and rect go to the
// focus order).
Response slider_row(::window::Context& ctx, std::string_view label, std::string_view tip, float& value,
                    float default_value, const SliderScale& scale, const OwnCell& own_value_cell, MixState& state,
                    const std::optional<std::string>& key_cap, std::string_view setting = {});
// A row with a state of its own: not mixed, changed when away from the default.
Response value_slider(::window::Context& ctx, std::string_view label, std::string_view tip, float& value,
                      const SliderScale& scale, float default_value);
// A panel row on 0..100, or on `range`.
Response slider(::window::Context& ctx, const SliderRow& row, float& value, const OwnCell& own_value_cell);
Response slider_in(::window::Context& ctx, Range range, const SliderRow& row, float& value, const OwnCell& own_value_cell);

// Paints the rail: the groove, the default mark with the value bar, and the
// knob (dimmed when mixed).
void paint_rail(::window::Context& ctx, const Response& rail, Range range, bool logarithmic, bool show_mark, bool mixed,
                float value, float mark_value);
// While the rail has the keyboard focus: the arrows step the value from
// `start`, the value before the pointer moved it this frame.
void rail_keys(::window::Context& ctx, std::uint64_t rail_id, float& value, const SliderScale& scale, float start);
// The value box in the 54-point cell `rect`, named `label`: drags at the
// scale's speed, a double click or Ctrl+click edits its text (Enter or a
// click elsewhere reads it back, Escape puts it back); Up and Down step it
// while it has the focus. With a `setting` of the selected photos, a text
// that ends after the selection changed is handed on as a typed value of
// the photos it was typed for, and `value` stays.
void value_box(::window::Context& ctx, const ::window::Rect& rect, float& value, const SliderScale& scale, bool mixed,
               bool changed, std::string_view label = {}, std::string_view setting = {});

// A value on the scale's own step, 10^-decimals, within its range: where a
// drag lands.
float on_step(const SliderScale& scale, float value);

}  // namespace app::widgets::slider
