/*
 * Lays out and paints a closed combo-box face and returns its response, leaving it to the caller
 * to act on it. Space is allocated, sensed and named to accessibility before the clip test, so a
 * face scrolled out of view still answers without being painted. For a visible face the tag and
 * key are measured first, because the label is elided to the width they leave.
 */
#include "app/widgets/film_button.hpp"

#include <algorithm>
#include <string>

#include <imgui.h>

#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/keycap.hpp"
#include "app/widgets/text.hpp"
#include "window/context.hpp"

namespace app::dropdown {

namespace {

::window::Color32 grey(std::uint8_t level) { return {level, level, level, 255}; }

}  // namespace

float film_face_height() { return 2.0f * widgets::interact_height() + theme::ITEM_GAP_Y; }

float reserved_width(std::optional<float> key_text_width, std::optional<float> tag_width) {
    float out = 21.0f;
    if (key_text_width) out += widgets::keycap::box_width(*key_text_width) + 8.0f;
    if (tag_width) out += *tag_width + 8.0f;
    return out;
}

widgets::Response film_button(::window::Context& ctx, std::uint64_t id, std::string_view label, std::string_view tag,
                              const std::optional<std::string>& key) {
    const ::window::Rect rect = widgets::allocate({std::max(widgets::available_width(), 0.0f), film_face_height()});
    widgets::Response r = widgets::interact(ctx, id, rect, widgets::Sense::ClickAndFocus);
    widgets::access::node(ctx, r, ::window::Role::ComboBox, label);
    const ::window::Rect clip = widgets::clip_rect();
    if (rect.max.y < clip.min.y || rect.min.y > clip.max.y || rect.max.x < clip.min.x || rect.min.x > clip.max.x)
        return r;
    // Keyboard focus lights the face only while the input frame reports focus as well; hovering is
    // enough on its own.
    const bool lit = r.hovered || (r.focused && ctx.input().focused);
    ::window::Fonts& fonts = ctx.fonts();
    const widgets::text::Style tag_font = widgets::text::style(fonts, ::window::PROPORTIONAL, TAG_SIZE, 0.8f);
    const widgets::text::Style key_font = widgets::text::style(fonts, ::window::PROPORTIONAL, widgets::keycap::TEXT_SIZE);
    const widgets::text::Style face_font = widgets::text::style(fonts, theme::DISPLAY, FACE_TEXT_SIZE, -0.2f);
    std::optional<float> tag_w;
    if (!tag.empty()) tag_w = widgets::text::measure(tag_font, tag).x;
    std::optional<float> key_w;
    if (key) key_w = widgets::text::measure(key_font, *key).x;
    // A face 200 points wide with a 30-point tag and no key reserves 21 + 38 = 59 and leaves 141
    // for the label. A face narrower than its reserve gives zero, not a negative width.
    const float room = std::max(rect.width() - reserved_width(key_w, tag_w), 0.0f);
    const std::string shown = widgets::text::elided(face_font, label, room);
    const float text_h = widgets::text::measure(face_font, "Hg").y;
    // The label hangs from the bottom: its line ends 10.5 points above the lower edge, 5 points
    // above the underline.
    const float top = rect.max.y - 10.5f - text_h;
    const float centre = top + 0.62f * text_h;

    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const float cx = rect.max.x - 8.5f;
    const ImVec2 chevron[3] = {{cx - 3.5f, centre - 1.75f}, {cx, centre + 1.75f}, {cx + 3.5f, centre - 1.75f}};
    painter.AddPolyline(chevron, 3, theme::packed(grey(165)), ImDrawFlags_None, 1.25f);
    // Moves left from the chevron's 21 points by each part's width plus 8. These steps must agree
    // with reserved_width, or the label would run into the tag or key.
    float edge = rect.max.x - 21.0f;
    if (key) edge -= widgets::keycap::paint_key_lined(ctx, *key, grey(143), grey(72), edge, centre) + 8.0f;
    if (tag_w) {
        const float tag_h = widgets::text::measure(tag_font, tag).y;
        widgets::text::paint(painter, tag_font, {edge - *tag_w, centre - tag_h / 2.0f}, grey(143), tag);
    }
    widgets::text::paint(painter, face_font, {rect.min.x, top}, lit ? grey(240) : grey(217), shown);
    const float y = rect.max.y - 5.5f;
    painter.AddLine({rect.min.x, y}, {rect.max.x, y}, theme::packed(lit ? grey(108) : grey(60)), 1.0f);
    return r;
}

}  // namespace app::dropdown
