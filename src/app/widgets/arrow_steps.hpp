#pragma once
// The arrow keys on a focused choice control (segmented controls,
// dropdowns): a signed step count for the frame, the arrows kept from the
// rest of the window while the control has the focus.
#include <cstdint>

#include "window/input.hpp"

namespace window {
class Context;
}

namespace app::widgets {

// This frame's plain arrow presses (no Ctrl or logo key; Shift and Alt do
// not matter), taken out of `input`: Down and Right +1, Up and Left −1,
// each key once however often it was pressed, so the count is −2..2.
int arrow_count(::window::InputFrame& input);

// arrow_count() while widget `id` has the keyboard focus (which then keeps
// the arrows); 0 and the input left alone otherwise.
int arrow_steps(::window::Context& ctx, std::uint64_t id);

}  // namespace app::widgets
