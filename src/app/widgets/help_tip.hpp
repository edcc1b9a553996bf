#pragma once
// A setting's explanation as a hover tooltip on its control, with the line
// that tells how to reset it; and the button with a small icon before its
// text.
#include <string_view>

#include "app/widgets/response.hpp"

namespace window {
class Context;
}

namespace app::widgets {

inline constexpr float TIP_WRAP = 240.0f;  // points

// The tip describes the control to accessibility. While the pointer rests
// on the control: the tip wrapped at 240 points, then, with the reset hint,
// `help.reset_hint` in the weak text colour 2 points below it. Returns the
// response unchanged.
const Response& help_tip(::window::Context& ctx, const Response& response, std::string_view tip,
                         bool with_reset_hint);

// A standard button whose content is the icon (its file name, see icon.hpp;
// 14 × 14 points, tinted with the text colour) followed by the label; true
// when clicked.
bool icon_button(::window::Context& ctx, std::string_view icon, std::string_view label);

}  // namespace app::widgets
