#pragma once
// The small line icons of the styles list, painted in a square box, and the
// frameless icon button that carries one. UI thread, inside a toolkit
// window.
#include <cstdint>
#include <string_view>

#include "window/color_image.hpp"
#include "window/geometry.hpp"

struct ImDrawList;

namespace window {
class Context;
}

namespace app::styles_ui::icons {

enum class Icon : std::uint8_t {
    Plus,         // save as style
    Search,       // a magnifying glass
    More,         // three dots in a row
    Revert,       // an arrow bent back up and to the left
    Warning,      // a triangle with an exclamation mark
};

inline constexpr float SIZE = 14.0f;  // points

void paint(ImDrawList& painter, Icon icon, const window::Rect& box, window::Color32 colour);

// A button showing only the icon (SIZE square, no frame, a faint fill while
// hovered), named by `label` for the id and the accessibility tree, `tip`
// shown while hovered. True when clicked.
bool icon_button(window::Context& ctx, std::string_view label, std::string_view tip, Icon icon,
                 window::Color32 colour);

// A framed button with the icon before its label. True when clicked.
bool icon_text_button(window::Context& ctx, Icon icon, std::string_view label);

}  // namespace app::styles_ui::icons
