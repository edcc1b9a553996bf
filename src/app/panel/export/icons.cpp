/*
 * Draws each icon from points on a 16 × 16 grid, which Grid maps into the largest centred square
 * that fits the rectangle. Strokes and dots are derived from the same unit, so one drawing serves
 * different sizes.
 */
#include "app/panel/export/icons.hpp"

#include <algorithm>

#include <imgui.h>

#include "app/theme/theme.hpp"

namespace app::export_tab::icons {

namespace {

// Points of a 16 × 16 drawing mapped into the square.
struct Grid {
    ::window::Vec2 origin;
    float unit = 1.0f;
    ImVec2 operator()(float x, float y) const { return {origin.x + x * unit, origin.y + y * unit}; }
};

}  // namespace

void paint(ImDrawList& painter, Icon icon, const ::window::Rect& square, ::window::Color32 tint) {
    // The shorter side counts: a 20 × 16 rectangle gives side 16, unit 1 and an origin 2 points in
    // from the left.
    const float side = std::min(square.width(), square.height());
    const Grid g{{square.center().x - side / 2.0f, square.center().y - side / 2.0f}, side / 16.0f};
    const ImU32 c = theme::packed(tint);
    // 1.5 grid steps, but at least 1 point: a 16-point icon gets 1.5, while an 8-point one would
    // get 0.75 and is held at 1.
    const float w = std::max(1.0f, 1.5f * g.unit);
    switch (icon) {
        case Icon::Minus: painter.AddLine(g(3, 8), g(13, 8), c, w); break;
        case Icon::Plus:
            painter.AddLine(g(3, 8), g(13, 8), c, w);
            painter.AddLine(g(8, 3), g(8, 13), c, w);
            break;
        case Icon::Warning: {
            const ImVec2 tri[3] = {g(8, 1.5f), g(15, 14.5f), g(1, 14.5f)};
            painter.AddPolyline(tri, 3, c, ImDrawFlags_Closed, w);
            painter.AddLine(g(8, 6), g(8, 10), c, w);
            // The added 0.3 does not scale, so the dot is relatively larger in a small icon.
            painter.AddCircleFilled(g(8, 12.3f), 0.9f * g.unit + 0.3f, c);
            break;
        }
        case Icon::Download: {
            painter.AddLine(g(8, 2), g(8, 10.5f), c, w);
            // The tip at y = 11 lies just past the shaft's end at 10.5, so the strokes meet.
            const ImVec2 head[3] = {g(4.5f, 7.5f), g(8, 11), g(11.5f, 7.5f)};
            painter.AddPolyline(head, 3, c, ImDrawFlags_None, w);
            const ImVec2 tray[4] = {g(2.5f, 11), g(2.5f, 14), g(13.5f, 14), g(13.5f, 11)};
            painter.AddPolyline(tray, 4, c, ImDrawFlags_None, w);
            break;
        }
        case Icon::Wand:
            painter.AddLine(g(2.5f, 13.5f), g(10, 6), c, w * 1.2f);
            painter.AddLine(g(12, 1.5f), g(12, 5.5f), c, w * 0.8f);
            painter.AddLine(g(10, 3.5f), g(14, 3.5f), c, w * 0.8f);
            painter.AddCircleFilled(g(6, 2.5f), 0.8f * g.unit, c);
            painter.AddCircleFilled(g(13.5f, 9), 0.8f * g.unit, c);
            break;
        case Icon::Folder: {
            // Six corners and seven points: the first is repeated at the end, which brings the
            // line back to its start without the Closed flag.
            const ImVec2 outline[7] = {g(1.5f, 3), g(6, 3), g(7.5f, 4.5f), g(14.5f, 4.5f), g(14.5f, 13),
                                       g(1.5f, 13), g(1.5f, 3)};
            painter.AddPolyline(outline, 7, c, ImDrawFlags_None, w * 0.9f);
            painter.AddLine(g(1.5f, 6.5f), g(14.5f, 6.5f), c, w * 0.9f);
            break;
        }
    }
}

}  // namespace app::export_tab::icons
