/*
 * Turns a click on a square beside an anchor point into a flipped bool and paints the matching
 * box. The sensing square and the painted box share one centre, but only the sensing square is
 * clipped here. The value flips before the accessibility node and the painting read it, so both
 * show the new state in the frame of the click.
 */
#include "app/widgets/tick_box.hpp"

#include <imgui.h>

#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/interact.hpp"
#include "window/context.hpp"

namespace app::tick_box {

namespace {

ImVec2 im(window::Vec2 v) { return {v.x, v.y}; }

}  // namespace

window::Rect box_rect(window::Vec2 anchor) {
    // OFFSET is half of BOX, which puts the box's left edge on the anchor: anchor (10, 50) gives x
    // 10 to 24 and y 43 to 57.
    return window::Rect::from_center_size({anchor.x + OFFSET, anchor.y}, {BOX, BOX});
}

window::Rect hit_rect(window::Vec2 anchor, const window::Rect& clip) {
    // Reaches 4 points left of the anchor; the clip keeps a part scrolled out of view from taking
    // the pointer.
    return window::Rect::from_center_size({anchor.x + OFFSET, anchor.y}, {HIT, HIT}).intersect(clip);
}

std::array<window::Vec2, 3> check_mark(const window::Rect& box) {
    const window::Vec2 o = box.min;
    return {o + window::Vec2{3.5f, 7.0f}, o + window::Vec2{6.0f, 9.75f}, o + window::Vec2{10.5f, 4.25f}};
}

window::Color32 outline(bool strong, bool hovered) {
    // Strong is tested first, so a strong box keeps its outline under the pointer.
    if (strong) return {170, 170, 170, 255};
    if (hovered) return {150, 150, 150, 255};
    return {120, 120, 120, 255};
}

void paint(ImDrawList& painter, const window::Rect& box, bool checked, const widgets::Response& response, bool strong) {
    if (checked) {
        painter.AddRectFilled(im(box.min), im(box.max), theme::packed(theme::accent_color()), ROUNDING);
        const auto mark = check_mark(box);
        const ImVec2 points[3] = {im(mark[0]), im(mark[1]), im(mark[2])};
        painter.AddPolyline(points, 3, theme::packed(MARK), ImDrawFlags_None, MARK_WIDTH);
    } else {
        painter.AddRectFilled(im(box.min), im(box.max), theme::packed(UNTICKED_FILL), ROUNDING);
        // The toolkit strokes a rectangle half a point inside its edges.
        painter.AddRect(im(box.min), im(box.max), theme::packed(outline(strong, response.hovered)), ROUNDING, 0, 1.0f);
    }
    // The selection stroke stands out against the accent fill and the dark
    // fill alike.
    if (response.focused) {
        // Painted last on the same rectangle, so it covers the plain outline of an unticked box.
        painter.AddRect(im(box.min), im(box.max), theme::packed(theme::PALETTE.selection_stroke), ROUNDING, 0, 1.0f);
    }
}

widgets::Response tick_box(window::Context& ctx, bool& value, std::string_view label, bool strong,
                           window::Vec2 anchor) {
    // The scope is needed only while the id is computed; the finished id is passed on explicitly.
    ImGui::PushID("tick");
    const std::uint64_t id = widgets::id_of(label);
    ImGui::PopID();
    widgets::Response r = widgets::interact(ctx, id, hit_rect(anchor, widgets::clip_rect()), widgets::Sense::ClickAndFocus);
    if (r.clicked) {
        value = !value;
        r.changed = true;
    }
    widgets::access::node(ctx, r, window::Role::CheckBox, label).checked = value;
    paint(*ImGui::GetWindowDrawList(), box_rect(anchor), value, r, strong);
    return r;
}

}  // namespace app::tick_box
