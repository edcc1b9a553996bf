#pragma once
// One-line text as the widgets measure and paint it: a family at a size in
// points, optional extra letter spacing, cut with "…" where it must fit a
// width. Sizes are points whatever the interface scale (the fonts are baked
// at the physical size, see window/fonts.hpp).
#include <string>
#include <string_view>

#include "window/color_image.hpp"
#include "window/geometry.hpp"

struct ImFont;
struct ImDrawList;

namespace window {
class Fonts;
}

namespace app::widgets::text {

struct Style {
    ImFont* font = nullptr;  // null draws nothing and measures 0
    float size = 13.0f;      // points
    float spacing = 0.0f;    // extra advance after each character, points
};

// The family at `size` points (the proportional one for an unknown name).
Style style(::window::Fonts& fonts, std::string_view family, float size, float spacing = 0.0f);

// The laid-out size of the text on one line.
::window::Vec2 measure(const Style& style, std::string_view text);

// The longest start of `text` that fits `max_width` with "…" after it, or
// the whole text when it fits (the cut may fall inside a word). A width of
// 0 or less gives the empty text.
std::string elided(const Style& style, std::string_view text, float max_width);

// Paints the text with its top-left corner at `pos`.
void paint(ImDrawList& painter, const Style& style, ::window::Vec2 pos, ::window::Color32 colour,
           std::string_view text);

}  // namespace app::widgets::text
