/*
 * Lays out a row of colour dots at the layout cursor, lets a click pick one, and writes the picked
 * accent's name beside the row. The whole row is reserved as one layout item first; then each dot
 * is hit-tested, reported for accessibility and painted at a rectangle computed from its index.
 * The accent belongs to the caller and is changed in place inside the loop, so the name, laid out
 * afterwards, already shows a new choice in the frame of the click.
 */
#include "app/widgets/swatches.hpp"

#include <algorithm>

#include <imgui.h>

#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/text.hpp"
#include "window/context.hpp"

namespace app::controls {

window::Rect swatch_rect(window::Vec2 origin, int index, float height) {
    // One step is width plus gap, 22 points: from x = 100, index 2 spans 144 to 165.
    return window::Rect::from_min_size({origin.x + float(index) * (SWATCH_WIDTH + SWATCH_GAP), origin.y},
                                       {SWATCH_WIDTH, height});
}

bool swatches(window::Context& ctx, theme::Accent& accent) {
    const float height = std::max(widgets::interact_height(), SWATCH_WIDTH);
    const window::Vec2 origin{ImGui::GetCursorScreenPos().x, ImGui::GetCursorScreenPos().y};
    // The last swatch's right edge, so no gap trails the row: six accents take 5 * 22 + 21 = 131
    // points.
    const float right = swatch_rect(origin, int(theme::ACCENT_COUNT) - 1, height).max.x;
    widgets::allocate({right - origin.x, height});
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    bool changed = false;
    ImGui::PushID("swatches");
    for (int i = 0; i < int(theme::ACCENT_COUNT); ++i) {
        const theme::Accent a = theme::Accent(i);
        const window::Rect rect = swatch_rect(origin, i, height);
        // All swatches share the name "swatch"; the pushed index is what keeps their ids apart.
        ImGui::PushID(i);
        const widgets::Response r = widgets::interact(ctx, widgets::id_of("swatch"), rect, widgets::Sense::ClickAndFocus);
        ImGui::PopID();
        // A click on the accent already in force is not a change and leaves the result false.
        if (r.clicked && a != accent) {
            accent = a;
            changed = true;
        }
        widgets::access::node(ctx, r, window::Role::Item, theme::label(a)).selected = a == accent;
        const ImVec2 c{rect.center().x, rect.center().y};
        painter.AddCircleFilled(c, DOT_RADIUS, theme::packed(theme::color(a)), 24);
        if (a == accent || r.focused) {
            painter.AddCircle(c, RING_RADIUS, theme::packed(theme::PALETTE.selection_stroke), 32, RING_WIDTH);
        }
        if (r.hovered) {
            const std::string_view name = theme::label(a);
            ImGui::BeginTooltip();
            ImGui::TextUnformatted(name.data(), name.data() + name.size());
            ImGui::EndTooltip();
        }
    }
    ImGui::PopID();

    const widgets::text::Style small = widgets::text::style(ctx.fonts(), window::PROPORTIONAL, NAME_SIZE);
    const std::string_view name = theme::label(accent);
    const window::Vec2 size = widgets::text::measure(small, name);
    // Continues on the line of the row reserved above, so this has to follow that allocation.
    ImGui::SameLine(0.0f, NAME_GAP);
    const window::Rect at = widgets::allocate({size.x, height});
    widgets::text::paint(painter, small, {at.min.x, at.center().y - size.y / 2.0f}, theme::PALETTE.text, name);
    return changed;
}

}  // namespace app::controls
