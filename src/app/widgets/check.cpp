/*
 * Draws a check-box row and flips the caller's value when it is clicked. The label is measured
 * first, since its width may decide how wide the clickable row is. Interaction comes before
 * painting, so the accessibility node, the tick and the label colour all use the value as it
 * stands after the click.
 */
#include "app/widgets/check.hpp"

#include <algorithm>

#include <imgui.h>

#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/text.hpp"
#include "app/widgets/tick_box.hpp"
#include "window/context.hpp"

namespace app::controls {

// A label 80 wide without a note gives a row of 102; with a note the label's width plays no part.
float check_width(float label_width, bool has_note, float available) {
    return has_note ? available : label_width + LABEL_OFFSET;
}

window::Color32 label_colour(bool has_note, bool value) {
    return has_note && !value ? theme::PALETTE.weak_text : theme::PALETTE.text;
}

bool check(window::Context& ctx, bool& value, std::string_view label, std::optional<std::string_view> note) {
    const widgets::text::Style body = widgets::text::style(ctx.fonts(), window::PROPORTIONAL, window::Fonts::DEFAULT_SIZE);
    const window::Vec2 text = widgets::text::measure(body, label);
    const float width = check_width(text.x, note.has_value(), widgets::available_width());
    const window::Rect row = widgets::allocate({width, widgets::interact_height()});
    // The extra scope keeps this id apart from that of another kind of widget with the same label.
    ImGui::PushID("check");
    const std::uint64_t id = widgets::id_of(label);
    ImGui::PopID();
    const widgets::Response r = widgets::interact(ctx, id, row, widgets::Sense::ClickAndFocus);
    // The flip must stay above the node and the painting, or they would show the old state for one
    // frame.
    if (r.clicked) value = !value;
    widgets::access::node(ctx, r, window::Role::CheckBox, label).checked = value;

    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const float middle = row.center().y;
    const window::Rect box = window::Rect::from_center_size({row.min.x + tick_box::BOX / 2.0f, middle},
                                                           {tick_box::BOX, tick_box::BOX});
    tick_box::paint(painter, box, value, r, false);
    widgets::text::paint(painter, body, {row.min.x + LABEL_OFFSET, middle - text.y / 2.0f},
                         label_colour(note.has_value(), value), label);
    // An empty note draws nothing, yet it still counts as a note for the row's width and the
    // label's colour.
    if (note && !note->empty()) {
        const widgets::text::Style small = widgets::text::style(ctx.fonts(), window::PROPORTIONAL, NOTE_SIZE);
        const window::Vec2 size = widgets::text::measure(small, *note);
        // Placed by its right edge, so notes of different lengths line up.
        widgets::text::paint(painter, small, {row.max.x - NOTE_INSET - size.x, middle - size.y / 2.0f},
                             theme::PALETTE.weak_text, *note);
    }
    return r.clicked;
}

}  // namespace app::controls
