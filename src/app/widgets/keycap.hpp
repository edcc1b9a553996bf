#pragma once
// Key caps: the shortcut letter drawn in a small outlined box beside a
// control, shown only while VISIBLE is set (from the preferences; callers
// test it, these functions draw whatever it says); and the rows of the
// window's own popup menus, with a command's shortcut at their right. They
// draw only: the keys themselves are the frame's.
#include <atomic>
#include <optional>
#include <string_view>

#include "app/widgets/response.hpp"
#include "window/color_image.hpp"

namespace window {
class Context;
}

namespace app::widgets::keycap {

// True while key caps are drawn; true at start.
inline std::atomic<bool> VISIBLE{true};

inline constexpr float TEXT_SIZE = 10.5f;  // points, proportional

// The box of a key whose text is `text_width` wide: max(text + 8, 15).
inline float box_width(float text_width) { return text_width + 8.0f > 15.0f ? text_width + 8.0f : 15.0f; }

// Paints a key cap 15 high with its right edge at `right` and its centre at
// `cy`, outlined 1 point, the text centred; returns the box's width.
float paint_key_lined(::window::Context& ctx, std::string_view key, ::window::Color32 text_colour,
                      ::window::Color32 outline, float right, float cy);

// The standard colours: the cap's text and outline; a menu row's shortcut,
// and while the pointer is on the row.
inline constexpr ::window::Color32 CAP_TEXT{143, 143, 143, 255};
inline constexpr ::window::Color32 CAP_OUTLINE{72, 72, 72, 255};
inline constexpr ::window::Color32 SHORTCUT{143, 143, 143, 255};
inline constexpr ::window::Color32 SHORTCUT_HOVERED{165, 165, 165, 255};

// Takes room for one cap at the layout cursor (its width, one interact
// height) and paints it at the room's right, centred, in the standard
// colours; nothing answers the pointer.
Response keycap(::window::Context& ctx, std::string_view key);

// A row of a popup menu: the label, and the shortcut text at the row's
// right end when there is one; dimmed and inert unless `enabled`. Clicked
// when chosen (the menu then closes).
Response menu_button(::window::Context& ctx, std::string_view label, std::optional<std::string_view> shortcut,
                     bool enabled);

}  // namespace app::widgets::keycap
