/*
 * Computes where the camera, lens and exposure texts of a photo go in one row, and in which
 * colours; it draws nothing itself. Widths come from the caller's measure function. Names are
 * dropped until the line fits, then names and chips are placed from left to right.
 */
#include "app/viewer/camera_line.hpp"

#include <algorithm>
#include <cmath>

namespace app::camera_line {

namespace {

// Rounds to a multiple of 1 / p: with p = 2, 10.3 becomes 10.5.
float snapped(float v, float p) { return std::round(v * p) / p; }

Color32 text_on(float lightness) {
    if (lightness < 25.0f) return {165, 165, 165, 255};
    if (lightness < 50.0f) return {255, 255, 255, 255};
    return {0, 0, 0, 255};
}

}  // namespace

Layout layout(const metadata::Shot& shot, const Measure& measure, const Rect& row, const Rect& photo, float centre_x,
              float lightness, float p) {
    Layout out;
    std::vector<std::string> chips;
    for (const auto* t : {&shot.aperture, &shot.exposure, &shot.iso}) {
        if (*t) chips.push_back(**t);
    }
    std::vector<std::string> names;
    for (const auto* t : {&shot.camera, &shot.lens}) {
        if (*t) names.push_back(**t);
    }
    std::vector<float> chip_w;
    std::vector<float> name_w;
    // Each chip adds 10 of padding and a gap of 4, and the start at -4 cancels the surplus gap:
    // texts of 20 and 30 give 74. Without chips it stays negative, which width_for() tests.
    float C = -4.0f;
    for (const auto& c : chips) {
        chip_w.push_back(measure(c));
        C += chip_w.back() + 14.0f;
    }
    for (const auto& n : names) name_w.push_back(measure(n));
    auto width_for = [&](std::size_t k) {
        float w = 0.0f;
        for (std::size_t i = 0; i < k; ++i) w += name_w[i] + 14.0f;
        // Without chips the last name's gap of 14 is taken off.
        return C > 0.0f ? w + C : w - 14.0f;
    };
    std::size_t kept = names.size();
    float W = width_for(kept);
    // Drops the lens before the camera; chips are never dropped. The 16 is a margin of 8 on both
    // sides.
    while (W + 16.0f > row.width() && kept > 0) {
        --kept;
        W = width_for(kept);
    }
    out.names_dropped = names.size() - kept;
    out.width = W;
    if (W <= 0.0f || W + 16.0f > row.width()) return out;

    // The return above ensures that the lower bound does not exceed the upper one, as std::clamp
    // requires.
    float F = snapped(std::clamp(centre_x - W / 2.0f, row.min.x + 8.0f, row.max.x - 8.0f - W), p);
    float D = snapped(row.center().y - 8.5f, p);
    Rect probe{{F - 4.0f, D - 4.0f}, {F + W + 4.0f, D + 21.0f}};
    if (probe.intersects(photo)) {
        out.backdrop = Rect{{F - 8.0f, D - 4.0f}, {F + W + 8.0f, D + 21.0f}};
        out.text_color = {235, 235, 235, 235};
        out.outline_color = {90, 90, 90, 90};
    } else {
        out.text_color = text_on(lightness);
        auto o = [](std::uint8_t v) { return std::uint8_t(std::lround(float(v) * 0.45f)); };
        // 115 is the same 0.45 applied to an alpha of 255.
        out.outline_color = {o(out.text_color[0]), o(out.text_color[1]), o(out.text_color[2]), 115};
    }

    float x = F;
    for (std::size_t i = 0; i < kept; ++i) {
        Item item;
        item.text = names[i];
        item.text_pos = {x, D + 8.5f};
        out.items.push_back(std::move(item));
        x = snapped(x + name_w[i] + 14.0f, p);
    }
    for (std::size_t i = 0; i < chips.size(); ++i) {
        float cw = snapped(chip_w[i] + 10.0f, p);
        Item item;
        item.text = chips[i];
        item.chip = true;
        item.box = Rect{{x, D}, {x + cw, D + 17.0f}};
        // A chip's text is placed by its centre, a name's by its left edge.
        item.text_pos = item.box.center();
        out.items.push_back(std::move(item));
        x += cw + 4.0f;
    }
    return out;
}

}  // namespace app::camera_line
