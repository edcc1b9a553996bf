/*
 * Turns the viewer's area and measured text widths into rectangles, labels and colours, drawing
 * nothing and keeping no state. The bottom row is built inwards from both edges, each piece placed
 * from the one before it. Tags start at a fixed corner of their region and then step aside for
 * rectangles such as those from corner_buttons. The lightness of the background decides the
 * colours of the drop area and the tone of text.
 */
#include "app/viewer/layout.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/viewer/float.hpp"
#include "i18n/i18n.hpp"

namespace app::viewer::layout {

BottomRow bottom_row(const Rect& area, float zoom_width, float original_width, bool keycaps, bool search_key) {
    const float top = area.max.y - 36.0f;
    const float bottom = area.max.y - 10.0f;
    BottomRow row;
    row.zoom = Rect{{area.min.x + 10.0f, top}, {area.min.x + 10.0f + std::max(zoom_width, 52.0f), bottom}};
    row.spinner = {row.zoom.max.x + 12.0f, (top + bottom) / 2.0f};
    row.original = Rect{{area.max.x - 10.0f - original_width, top}, {area.max.x - 10.0f, bottom}};
    float split_w = float_::icon_width(keycaps);
    row.split = Rect{{row.original.min.x - 4.0f - split_w, top}, {row.original.min.x - 4.0f, bottom}};
    // Search gets the wide form only if key caps are on and its shortcut can be shown as one;
    // split depends on key caps alone.
    float search_w = keycaps && search_key ? float_::KEYCAP_WIDTH : float_::ICON_WIDTH;
    row.search = Rect{{row.split.min.x - 4.0f - search_w, top}, {row.split.min.x - 4.0f, bottom}};
    row.shot_line = Rect{{row.zoom.max.x + 24.0f, top}, {row.search.min.x - 4.0f, bottom}};
    return row;
}

std::string zoom_label(std::optional<float> zoom) {
    if (!zoom) return std::string(i18n::text("viewer.fit"));
    // {} of a float is its shortest exact form, without ".0" when whole.
    return fmt::format("{} %", *zoom * 100.0f);
}

std::vector<ZoomEntry> zoom_menu() {
    std::vector<ZoomEntry> out;
    out.push_back({std::string(i18n::text("viewer.fit_menu")), std::nullopt});
    // Dividing by a float matters here: an integer division would turn 25 and 50 into 0.
    for (int percent : {25, 50, 100, 200, 400}) out.push_back({fmt::format("{} %", percent), percent / 100.0f});
    return out;
}

std::optional<Rect> tag_box(const Rect& region, bool right, float text_width, const Rect& clip,
                            const std::array<Rect, 2>& avoid) {
    const float w = text_width + 14.0f;
    const float top = region.min.y + 8.0f;
    Rect box = right ? Rect{{region.max.x - 8.0f - w, top}, {region.max.x - 8.0f, top + 18.0f}}
                     : Rect{{region.min.x + 8.0f, top}, {region.min.x + 8.0f + w, top + 18.0f}};
    // The second rectangle is tested against the box as already moved by the first. A right tag
    // moves left and a left tag moves right: a right tag at x 732 to 792 that meets a button at
    // 764 to 790, grown to 756 to 798, moves by -36 to 696 to 756.
    for (const Rect& a : avoid) {
        Rect grown = a.expand(8.0f);
        if (!box.intersects(grown)) continue;
        float dx = right ? grown.min.x - box.max.x : grown.max.x - box.min.x;
        box = box.translate({dx, 0.0f});
    }
    // Checked after the moves, since a push can carry the box out of the clip; a box that just
    // reaches the clip's edge still counts as inside.
    bool inside = box.min.x >= clip.min.x && box.max.x <= clip.max.x && box.min.y >= clip.min.y &&
                  box.max.y <= clip.max.y;
    if (!inside) return std::nullopt;
    return box;
}

std::array<Rect, 2> corner_buttons(const Rect& area, bool keycaps) {
    return {float_::list_button(area.min, keycaps), float_::panel_button(area, keycaps)};
}

DropArea drop_area(const Rect& area, float lightness, bool hovered, Color32 active_text) {
    // The floor of 1 keeps the box's size positive when the area is smaller than its margins.
    float aw = std::max(area.width() - 64.0f, 1.0f);
    float ah = std::max(area.height() - 64.0f, 1.0f);
    // The middle term is the width at which the height fills the available space. An area of 1000
    // × 400 leaves 936 × 336, so the width is 504 and the height 336.
    float w = std::min({aw, 1.5f * ah, 640.0f});
    DropArea out;
    out.box = Rect::from_center_size(area.center(), {w, w / 1.5f});
    if (lightness >= 25.0f) {
        std::uint8_t b = lightness < 50.0f ? 255 : 0;
        std::uint8_t a = 255;
        float by = hovered ? 0.8f : 0.5f;
        // Alpha is scaled along with the colour to stay premultiplied: white corners are 128 in
        // all four bytes at rest and 204 when hovered.
        auto s = [&](std::uint8_t v) { return std::uint8_t(std::lround(float(v) * by)); };
        out.corners = {s(b), s(b), s(b), s(a)};
        out.first_line = {b, b, b, a};
        out.second_line = {b, b, b, a};
    } else if (!hovered) {
        out.corners = {108, 108, 108, 255};
        out.first_line = {165, 165, 165, 255};
        out.second_line = {143, 143, 143, 255};
    } else {
        out.corners = {165, 165, 165, 255};
        out.first_line = active_text;
        out.second_line = {165, 165, 165, 255};
    }
    return out;
}

// Each corner gives a horizontal and then a vertical segment, both starting at the corner itself
// and running inwards.
std::array<Segment, 8> corner_marks(const Rect& b) {
    constexpr float L = 18.0f;
    return {{
        {b.min, {b.min.x + L, b.min.y}},
        {b.min, {b.min.x, b.min.y + L}},
        {{b.max.x, b.min.y}, {b.max.x - L, b.min.y}},
        {{b.max.x, b.min.y}, {b.max.x, b.min.y + L}},
        {{b.min.x, b.max.y}, {b.min.x + L, b.max.y}},
        {{b.min.x, b.max.y}, {b.min.x, b.max.y - L}},
        {b.max, {b.max.x - L, b.max.y}},
        {b.max, {b.max.x, b.max.y - L}},
    }};
}

// Uses the same limits, 25 and 50, as drop_area; keep the two in step so that texts over one
// background agree.
TextTone tone_of(float lightness) {
    if (lightness < 25.0f) return TextTone::Theme;
    if (lightness < 50.0f) return TextTone::White;
    return TextTone::Black;
}

}  // namespace app::viewer::layout
