#pragma once
// Slider rows whose value cell is a menu of round values: the exposure rows
// (in-camera and printing), the years expired and the ISO. Dragging or
// stepping the rail still sets any value; the menu offers whole stops, whole
// years and film speeds, previewed under the pointer and written on a
// click. The ISO row also steps from one film speed to the next with the
// arrow keys. The conversions and the menus' entries are pure.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/panel/develop/edit.hpp"
#include "app/panel/develop/setting_rows.hpp"
#include "settings/settings.hpp"

namespace window {
class Context;
}

namespace app::panel {

// --- pure ---

inline constexpr std::array<int, 7> ISO_SPEEDS = {50, 100, 200, 400, 800, 1600, 3200};
inline constexpr std::array<int, 9> EXPIRED_ENTRIES = {0, 1, 2, 3, 5, 10, 15, 20, 25};

// The iso setting's value of a film speed, 20 × log2(ISO ÷ 100) in double
// precision.
float iso_value(double iso);
// The film speed of an iso value, to the nearest whole number.
long long iso_of(float value);
// The iso values `steps` arrow presses write from `value`, one per press
// that reaches a film speed: up to the first speed above 1.01 × the current
// one, down to the last below 0.99 × it (within 1 % counts as that speed);
// nothing once the end is reached.
std::vector<float> iso_steps(float value, int steps);

// The years rail is curved so that 5 years sits in its middle: position
// 100 × (years ÷ 25)^(1 ÷ log2 5), years clamped to 0..25, and back.
float years_position(float years);
float position_years(float position);

// The whole stops from min to max, each bound cut toward zero.
std::vector<int> ev_entries(float min, float max);
// "−2 EV", "0 EV", "+3 EV".
std::string ev_entry_text(int stops);
// "{n} years" for the rounded number of years.
std::string years_text(float years);

// --- rows ---

// One exposure row: in-camera (shot_ev, −2 to 3) or printing (print_ev, −1 to 1).
struct EvRow {
    const settings::Spec* spec = nullptr;
    Field<float> field = nullptr;
    Texts texts;
    float min = 0.0f;
    float max = 0.0f;
};
void ev_control(::window::Context& ctx, Edit& edit, const EvRow& row);

// The years expired of the Film section.
void expired_control(::window::Context& ctx, Edit& edit);

// The ISO row of the Grain section: first the `steps` arrow presses taken
// for it this frame, then the row with its menu of film speeds; the key
// cap "I" while key caps show. Returns the rail's id, whose arrows the
// panel takes in the next frame.
std::uint64_t iso_row(::window::Context& ctx, Edit& edit, const FilmParams& reference, int steps);

}  // namespace app::panel
