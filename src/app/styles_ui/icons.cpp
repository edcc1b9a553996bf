/*
 * Draws a clickable icon of fixed size and returns whether it was clicked in this frame. Space is
 * reserved first, then input is read, so that the hover state is known before painting.
 */
#include "app/styles_ui/icons.hpp"

#include <imgui.h>

#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/icon.hpp"
#include "app/widgets/interact.hpp"
#include "window/context.hpp"

namespace app::styles_ui::icons {

bool icon_button(window::Context& ctx, std::string_view label, std::string_view tip, std::string_view name,
                 window::Color32 colour) {
    const window::Rect rect = widgets::allocate({SIZE, SIZE});
    const widgets::Response r = widgets::interact(ctx, widgets::id_of(label), rect, widgets::Sense::Click);
    // The tip is given to the accessibility node whether or not the pointer is there.
    widgets::access::node(ctx, r, window::Role::Button, label).description = tip;
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    if (r.hovered) {
        // Painted before the icon so that it lies beneath, and 2 wider on each side than the
        // clickable area.
        painter.AddRectFilled(ImVec2(rect.min.x - 2, rect.min.y - 2), ImVec2(rect.max.x + 2, rect.max.y + 2),
                              theme::packed(theme::PALETTE.hovered_weak_fill), 3.0f);
    }
    icon::paint(ctx, painter, name, rect, colour);
    if (r.hovered && !tip.empty()) {
        ImGui::BeginTooltip();
        ImGui::TextUnformatted(tip.data(), tip.data() + tip.size());
        ImGui::EndTooltip();
    }
    return r.clicked;
}

}  // namespace app::styles_ui::icons
