/*
 * Sizes, paints and counts down a short message box at the top centre of a viewer. draw measures
 * the text in the font it has pushed, gives the sizes to layout, which is plain arithmetic, then
 * paints and senses the pointer at the rectangles it gets back. The countdown is apart from this:
 * draw takes the notice as const, and time comes off it in tick, so the caller has to call both.
 * The hovered flag that draw returns can serve the caller in choosing `runs` for tick.
 */
#include "app/widgets/notice.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/interact.hpp"
#include "i18n/i18n.hpp"
#include "window/context.hpp"

namespace app::notice {

namespace {

// The viewer's edges to 1/32 point, so the box does not shimmer while the
// window is resized.
float snapped(float v) { return std::round(v * 32.0f) / 32.0f; }

ImVec2 im(window::Vec2 v) { return {v.x, v.y}; }

}  // namespace

// Keeps 100 points of the viewer's width free besides the box's own margins. A viewer of 400
// without a button gives 400 - 100 - 24 = 276; one of 200 with a button of 62 leaves 14, which
// MIN_WRAP raises to 120.
float wrap_width(float viewer_width, float button_width) {
    return std::max(viewer_width - 100.0f - 2.0f * MARGIN - button_width, MIN_WRAP);
}

Layout layout(const window::Rect& viewer, window::Vec2 message_size, std::optional<float> label_width) {
    const window::Rect r{{snapped(viewer.min.x), snapped(viewer.min.y)}, {snapped(viewer.max.x), snapped(viewer.max.y)}};
    const float button = label_width ? *label_width + MARGIN : 0.0f;
    const float width = button + message_size.x + 2.0f * MARGIN;
    // MARGIN is split between top and bottom here, 6 points each: a message 16 high gives a box of
    // 28, one 10 high gets the minimum of 26.
    const float height = std::max(message_size.y + MARGIN, MIN_HEIGHT);
    Layout out;
    out.box = window::Rect::from_min_size({r.center().x - width / 2.0f, r.min.y + MARGIN}, {width, height});
    const float middle = out.box.center().y;
    out.message = {out.box.min.x + MARGIN, middle - message_size.y / 2.0f};
    if (label_width) {
        out.label = window::Rect{{out.box.max.x - MARGIN - *label_width, middle - message_size.y / 2.0f},
                                 {out.box.max.x - MARGIN, middle + message_size.y / 2.0f}};
    }
    return out;
}

Tick tick(Notice& notice, double now, bool runs) {
    if (runs && notice.last_tick) notice.left -= now - *notice.last_tick;
    // Stored while paused too, so the pause is not charged on resuming. With 4 seconds left, calls
    // at 10, 11 (running), 15 (paused) and 16 (running) leave 2. The first call subtracts nothing.
    notice.last_tick = now;
    if (notice.left <= 0.0) return {false, 0.0};
    return {true, notice.left};
}

Response draw(::window::Context& ctx, const window::Rect& viewer, const Notice& notice) {
    const theme::Palette& p = theme::PALETTE;
    ImFont* font = ctx.fonts().get(::window::PROPORTIONAL, TEXT_SIZE);
    ImGui::PushFont(font);
    const std::string_view label = i18n::text("panel.show_in_finder");
    std::optional<float> label_width;
    if (notice.show_finder) label_width = ImGui::CalcTextSize(label.data(), label.data() + label.size()).x;
    const float wrap = wrap_width(viewer.width(), label_width ? *label_width + MARGIN : 0.0f);
    // The text must be painted with this same wrap width, or its lines would break differently
    // from the size the box was built for.
    const ImVec2 size = ImGui::CalcTextSize(notice.text.c_str(), nullptr, false, wrap);
    const Layout l = layout(viewer, {size.x, size.y}, label_width);

    ImDrawList* painter = ImGui::GetWindowDrawList();
    // Lifts the current window's clipping so that it cannot cut the box or its shadow.
    painter->PushClipRectFullScreen();
    theme::paint_shadow(*painter, l.box, ROUNDING, theme::POPUP_SHADOW);
    painter->AddRectFilled(im(l.box.min), im(l.box.max), theme::packed(p.faint_fill), ROUNDING);
    painter->AddRect(im(l.box.min), im(l.box.max), theme::packed(p.window_stroke), ROUNDING, 0, 1.0f);
    painter->AddText(font, ImGui::GetFontSize(), im(l.message), theme::packed(p.text), notice.text.c_str(), nullptr,
                     wrap);
    painter->PopClipRect();

    Response r;
    ImGui::PushID("notice-box");
    if (l.label) {
        const widgets::Response button =
            widgets::interact(ctx, widgets::id_of("notice-finder"), *l.label, widgets::Sense::ClickAndFocus);
        r.show_in_folder = button.clicked;
        widgets::access::node(ctx, button, ::window::Role::Button, label);
        if (button.hovered) ctx.set_cursor(::window::Cursor::PointingHand);
        r.hovered |= button.hovered;
        const float x = l.label->min.x;
        const float y = l.box.center().y - ImGui::GetTextLineHeight() / 2.0f;
        painter->AddText({x, y}, theme::packed(p.text), label.data(), label.data() + label.size());
        const float under = std::floor(y + ImGui::GetTextLineHeight()) - 1.0f;
        painter->AddLine({x, under}, {l.label->max.x, under}, theme::packed(p.text), 1.0f);
    }
    // The box after the button: the button takes the pointer first.
    const widgets::Response box = widgets::interact(ctx, widgets::id_of("notice"), l.box, widgets::Sense::Hover);
    r.hovered |= box.hovered;
    // Read out when it appears, without interrupting.
    ::window::AccessNode& node = widgets::access::node(ctx, box, ::window::Role::Label, notice.text);
    node.live = ::window::Live::Polite;
    ImGui::PopID();
    ImGui::PopFont();
    return r;
}

}  // namespace app::notice
