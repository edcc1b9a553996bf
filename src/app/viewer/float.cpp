/*
 * Computes colours, widths and icon geometry for the floating buttons without touching the
 * toolkit, so the drawing code can ask for them in any order. Colours start from fixed values per
 * look, and the key letter's colour is derived from the content colour. Widths and positions come
 * from the measured text and the rectangles passed in, with no state kept between calls.
 */
#include "app/viewer/float.hpp"

#include <algorithm>
#include <cmath>

namespace app::float_ {

namespace {

// The cap is applied before the cast because converting a float above 255 to a byte is undefined.
// For example 24 × 0.7 = 16.8, which becomes 17.
std::uint8_t scaled(std::uint8_t v, float by) {
    return std::uint8_t(std::min(std::floor(float(v) * by + 0.5f), 255.0f));
}

}  // namespace

Color32 key_color(Color32 content) {
    return {scaled(content[0], 0.7f), scaled(content[1], 0.7f), scaled(content[2], 0.7f), scaled(content[3], 0.7f)};
}

Colors colors(Look look) {
    switch (look) {
        case Look::Normal: {
            Color32 content{235, 235, 235, 235};
            return {{0, 0, 0, 160}, std::nullopt, content, key_color(content)};
        }
        case Look::Hovered: {
            Color32 content{255, 255, 255, 255};
            return {{0, 0, 0, 200}, Color32{150, 150, 150, 150}, content, key_color(content)};
        }
        case Look::Selected: {
            Color32 content{24, 24, 24, 255};
            return {{222, 222, 222, 255}, std::nullopt, content, key_color(content)};
        }
    }
    // Reached only if look holds a value outside the enum; the Normal case returns directly, so
    // the call goes one level deep.
    return colors(Look::Normal);
}

// The 20 is 10 points of padding at each side and the 6 is the gap before the key: text 40 and key
// 8 give 74.
float text_width(float text, std::optional<float> key) { return text + 20.0f + (key ? *key + 6.0f : 0.0f); }

float menu_width(float text, std::optional<float> key) { return text_width(text, key) + 12.0f; }

Rect list_button(Vec2 top_left, bool keycaps) {
    return Rect::from_min_size(top_left + Vec2{INSET, INSET}, {icon_width(keycaps), HEIGHT});
}

Rect panel_button(const Rect& viewer, bool keycaps) {
    float w = icon_width(keycaps);
    // Anchored at the right edge, so a key cap makes the button grow to the left.
    return Rect{{viewer.max.x - INSET - w, viewer.min.y + INSET}, {viewer.max.x - INSET, viewer.min.y + INSET + HEIGHT}};
}

namespace {

ToggleIcon toggle(const Rect& button, bool shown, bool list) {
    // The offset is fixed and not the button's middle, so the icon keeps its place when a key cap
    // widens the button to 40.
    Vec2 c = button.min + Vec2{13.0f, 13.0f};
    ToggleIcon icon;
    icon.outline = Rect{{c.x - 8.0f, c.y - 6.0f}, {c.x + 8.0f, c.y + 6.0f}};
    icon.divider_x = list ? c.x - 2.5f : c.x + 2.5f;
    icon.top = c.y - 6.0f;
    icon.bottom = c.y + 6.0f;
    if (shown) {
        // The filled part runs from the outer edge to the divider. For a list button at (10, 10)
        // the centre is (23, 23), the outline spans x 15 to 31 and the fill x 15 to 20.5.
        icon.filled = list ? Rect{{c.x - 8.0f, c.y - 6.0f}, {c.x - 2.5f, c.y + 6.0f}}
                           : Rect{{c.x + 2.5f, c.y - 6.0f}, {c.x + 8.0f, c.y + 6.0f}};
    }
    return icon;
}

}  // namespace

ToggleIcon list_icon(const Rect& button, bool shown) { return toggle(button, shown, true); }
ToggleIcon panel_icon(const Rect& button, bool shown) { return toggle(button, shown, false); }

Color32 dimmed(Color32 c) {
    // Alpha is scaled with the colour bytes, which keeps the result premultiplied: 255 becomes 153
    // in each byte.
    auto d = [](std::uint8_t v) { return std::uint8_t(std::lround(float(v) * 0.6f)); };
    return {d(c[0]), d(c[1]), d(c[2]), d(c[3])};
}

Vec2 chevron_centre(const Rect& button, float last_text_right) {
    return {last_text_right + 9.5f, button.center().y};
}

}  // namespace app::float_
