#pragma once
// The frameless icon-only button of the styles list's header. UI thread,
// inside a toolkit window.
#include <string_view>

#include "window/color_image.hpp"

namespace window {
class Context;
}

namespace app::styles_ui::icons {

inline constexpr float SIZE = 14.0f;  // points

// A button showing only the icon `name` (SIZE square, no frame, a faint fill
// while hovered), named by `label` for the id and the accessibility tree,
// `tip` shown while hovered. True when clicked.
bool icon_button(window::Context& ctx, std::string_view label, std::string_view tip, std::string_view name,
                 window::Color32 colour);

}  // namespace app::styles_ui::icons
