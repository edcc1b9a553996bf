#pragma once
// Key caps: the shortcut letter drawn in a small outlined box beside a
// control, shown only while VISIBLE is set (from the preferences).
#include <atomic>
#include <string_view>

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

}  // namespace app::widgets::keycap
