#pragma once
// The label column every setting row lines up on (108 points), and the row
// that carries a setting's control after it and resets the setting on a
// double click of its name. A changed setting shows its label at full
// strength with a dot in the accent colour to its left.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/widgets/response.hpp"
#include "window/color_image.hpp"

namespace window {
class Context;
}

namespace app::widgets {

inline constexpr float LABEL_CELL_WIDTH = 108.0f;

// A row's changed state: at its default, changed, or no reset offered.
enum class Changed : std::uint8_t {
    No = 0,      // at the default
    Yes = 1,     // differs from the default
    Absent = 2,  // the row offers no reset
};

// The label's colour: the text colour when changed, else each of its
// premultiplied channels times 0.85, halves up (165 becomes 140, alpha 217).
::window::Color32 label_colour(bool changed);
// The changed dot's colour for an accent value (above 5: white's 236).
::window::Color32 dot_colour(std::uint8_t accent);
// The room a key cap takes at the cell's right: max(text + 8, 15) + 6, or 0.
float key_cap_room(std::optional<float> key_text_width);

// Draws the label cell at the layout cursor and returns the label text's
// own response (it senses clicks: double clicks reset the row); the text is
// a label node, which names the row's control.
Response label_cell(::window::Context& ctx, std::string_view label, bool changed,
                    const std::optional<std::string>& key_cap);

// One labelled row: the label cell, the help tip (with the reset hint
// unless `changed` is Absent) and `control` drawn once in the rest of the
// row, one interact height tall. `reset` is true only in the frame the
// label was double-clicked on a row that offers a reset.
void reset_row(::window::Context& ctx, std::string_view label, Changed changed, bool& reset, std::string_view tip,
               const std::function<void()>& control);

}  // namespace app::widgets
