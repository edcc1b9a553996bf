#pragma once
// The check-box row of the Settings panes and the style dialogs: the tick
// box at the row's left, the label 22 points to its right and, with a
// note, the note at the right end. Without a note the row is only as wide
// as its label (a click right of the label does nothing); with one it is
// the whole width.
#include <optional>
#include <string_view>

#include "window/color_image.hpp"

namespace window {
class Context;
}

namespace app::controls {

inline constexpr float LABEL_OFFSET = 22.0f;  // the box's 14 and a gap of 8
inline constexpr float NOTE_SIZE = 12.0f;
inline constexpr float NOTE_INSET = 4.0f;     // from the row's right edge

// The row's width: the label's + 22 without a note, `available` with one.
float check_width(float label_width, bool has_note, float available);
// The label's colour: grey (143) for an unticked row with a note, else the
// text colour.
window::Color32 label_colour(bool has_note, bool value);

// --- drawing (UI thread, inside a toolkit window) ---

// One row at the layout cursor, a check box named `label` to
// accessibility; a click flips `value`. True in the frame it was flipped.
bool check(window::Context& ctx, bool& value, std::string_view label, std::optional<std::string_view> note = {});

}  // namespace app::controls
