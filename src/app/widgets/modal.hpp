#pragma once
// The modal card that alerts and sheets share: centred over the whole
// window above a darkened backdrop, filled (36, 36, 36) with a 1-point
// stroke (56, 56, 56), corner radius 14, 20 points inside, with the
// window's shadow. A modal is open in exactly the frames its caller draws
// it; the frame closes the ones nobody drew (end_frame). One shows at a
// time: a modal drawn while another is on screen waits (begin_modal gives
// none) until that one is answered.
//
//   if (auto m = dialog::begin_modal(ctx, "error")) {
//       ... the column ...
//       auto answer = dialog::alert_answer(clicked, roles, m->keys);
//       dialog::end_modal(answer.has_value());
//   }
//
// Keys: Enter, Escape and Ctrl+. answer only the topmost modal, only while
// no popup (a dropdown's list, a menu) is open over it, and not in the
// frame it appears. A click on the backdrop never answers.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "app/widgets/alert_buttons.hpp"
#include "window/geometry.hpp"
#include "window/input.hpp"

namespace window {
class Context;
}

namespace app::dialog {

inline constexpr float MODAL_MARGIN = 20.0f;    // inside the card, every side
inline constexpr float MODAL_ROUNDING = 14.0f;
inline constexpr std::uint8_t BACKDROP_ALPHA = 80;  // black over the whole window

// What the keyboard said to a modal this frame.
struct Keys {
    bool enter = false;           // a press of Enter, with any modifiers
    bool escape = false;          // a press of Escape
    bool command_period = false;  // a press of Ctrl+.
};

// Whether Enter is among this frame's presses (any modifiers); nothing is
// consumed.
bool confirmed(const ::window::InputFrame& input);
// Consumes every press of Ctrl+. this frame; true when there was one.
bool gave_up(::window::InputFrame& input);

// The keys of a modal that may answer them (topmost, no popup over it):
// Enter is read, Escape and Ctrl+. are consumed. A modal that may not
// answer sees no key and leaves the input alone.
Keys read_keys(::window::InputFrame& input, bool may_answer);

// An alert's answer from this frame's click and keys: the clicked button;
// else on Enter the first Default button; else on Escape or Ctrl+. the
// first Cancel button, or the only button of a list without one; else none.
std::optional<std::size_t> alert_answer(std::optional<std::size_t> clicked, const Buttons& buttons, const Keys& keys);
// A sheet's: a click on Confirm (true) or Cancel (false); else Enter while
// confirming is allowed (true); else Escape or Ctrl+. (false); else none.
std::optional<bool> sheet_answer(std::optional<bool> clicked, bool can_confirm, const Keys& keys);

// --- drawing (UI thread) ---

struct Modal {
    Keys keys;                // empty unless this modal may answer keys
    bool may_answer = false;  // the modal is topmost with no popup over it (its other keys are its own)
};

// Opens (or keeps open) the modal `id` and begins its card; none while the
// toolkit does not draw it. When a modal is given, end_modal must follow.
std::optional<Modal> begin_modal(::window::Context& ctx, std::string_view id);
// The same card with its inside exactly `size` points and no margin (the
// tour paints its photo to the card's edges).
std::optional<Modal> begin_modal(::window::Context& ctx, std::string_view id, ::window::Vec2 size);
// Ends the card; `answered` closes the modal.
void end_modal(bool answered);

// Whether a modal (an alert, a sheet, the tour) was on screen at the end of
// the last frame: the window's keys are then the modal's alone.
bool any_open(::window::Context& ctx);

// Once a frame, after every dialog was drawn: closes the modals that were
// open and not drawn this frame (their caller no longer shows them), so a
// forgotten one never keeps the window's input.
void end_frame(::window::Context& ctx);

}  // namespace app::dialog
