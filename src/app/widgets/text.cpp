/*
 * Measures, shortens and paints one line of UTF-8 text with a toolkit font. Without extra spacing
 * the toolkit lays out the whole string; with spacing the text is walked character by character,
 * and measuring and painting add the same advance, so a measured width matches what is painted.
 * Shortening measures the whole text first and walks it only when it is too wide.
 */
#include "app/widgets/text.hpp"

#include <cfloat>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/theme/theme.hpp"
#include "window/fonts.hpp"

namespace app::widgets::text {

namespace {

constexpr std::string_view ELLIPSIS = "\u2026";

// The next character of `text` from `at`, and where the one after starts.
unsigned int next_char(std::string_view text, std::size_t& at) {
    unsigned int c = 0;
    const int n = ImTextCharFromUtf8(&c, text.data() + at, text.data() + text.size());
    // Moves on by at least one byte even when nothing was decoded, so the loops over a text always
    // end.
    at += std::size_t(n > 0 ? n : 1);
    return c;
}

float advance(const Style& style, unsigned int c) {
    // The font's advances hold for its own FontSize: a font of size 26 used at 13 points has them
    // halved.
    const float scale = style.size / style.font->FontSize;
    return style.font->GetCharAdvance(ImWchar(c)) * scale + style.spacing;
}

}  // namespace

Style style(::window::Fonts& fonts, std::string_view family, float size, float spacing) {
    return Style{fonts.get(family, size), size, spacing};
}

::window::Vec2 measure(const Style& style, std::string_view text) {
    if (style.font == nullptr) return {};
    if (style.spacing == 0.0f) {
        const ImVec2 s = style.font->CalcTextSizeA(style.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
        return {s.x, s.y};
    }
    float width = 0.0f;
    // Spacing follows the last character too: three advances of 7 with spacing 1 measure 24.
    for (std::size_t at = 0; at < text.size();) width += advance(style, next_char(text, at));
    return {width, style.size};
}

std::string elided(const Style& style, std::string_view text, float max_width) {
    if (max_width <= 0.0f || style.font == nullptr) return {};
    if (measure(style, text).x <= max_width) return std::string(text);
    // What is left for text once "…" has its place. With a width of 50 and an ellipsis of 10, room
    // is 40, so of characters 15 wide two stay (30) and the third (45) stops the loop. If room is
    // negative, the result is "…" alone.
    const float room = max_width - measure(style, ELLIPSIS).x;
    float width = 0.0f;
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        width += advance(style, next_char(text, at));
        if (width > room) break;
        // Moves only past a whole character that fits, so the cut never splits a UTF-8 sequence.
        end = at;
    }
    return std::string(text.substr(0, end)) + std::string(ELLIPSIS);
}

void paint(ImDrawList& painter, const Style& style, ::window::Vec2 pos, ::window::Color32 colour, std::string_view text) {
    if (style.font == nullptr || text.empty() || colour[3] == 0) return;
    const ImU32 col = theme::packed(colour);
    if (style.spacing == 0.0f) {
        painter.AddText(style.font, style.size, {pos.x, pos.y}, col, text.data(), text.data() + text.size());
        return;
    }
    float x = pos.x;
    for (std::size_t at = 0; at < text.size();) {
        const unsigned int c = next_char(text, at);
        style.font->RenderChar(&painter, style.size, {x, pos.y}, col, ImWchar(c));
        x += advance(style, c);
    }
}

}  // namespace app::widgets::text
