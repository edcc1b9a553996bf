/*
 * Turns a pointer position into a divider fraction and draws the handle that uses it. split_handle
 * places an invisible button around the line and, while it is held, stores what split_at returns.
 */
#include "app/viewer/split_handle.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "app/widgets/access.hpp"
#include "i18n/i18n.hpp"
#include "window/context.hpp"

namespace app::viewer {

std::optional<float> split_at(float x, const window::Rect& viewer) {
    const float width = viewer.width();
    // Written as a negation so that a NaN width is refused too, before the division.
    if (!(width > 0.0f) || !std::isfinite(x)) return std::nullopt;
    const float f = (x - viewer.min.x) / width;
    if (!std::isfinite(f)) return std::nullopt;
    // For a viewer from 100 to 1100, x 350 gives 0.25, and x 1095 gives 0.995, clamped to 0.98.
    return std::clamp(f, SPLIT_MIN, SPLIT_MAX);
}

void split_handle(window::Context& ctx, const window::Rect& viewer, float x, std::optional<float>& split) {
    const float half = HANDLE_WIDTH / 2.0f;
    ImGui::SetCursorScreenPos({x - half, viewer.min.y});
    ImGui::InvisibleButton("split", {HANDLE_WIDTH, std::max(viewer.height(), 1.0f)});
    widgets::access::last_item(ctx, window::Role::Area, i18n::text("viewer.split"));
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    if (hovered || active) ctx.set_cursor(window::Cursor::ResizeHorizontal);
    // The button stays active when the pointer leaves it. An unknown pointer position is a huge
    // negative number, which would otherwise throw the divider to its left limit.
    if (active && ImGui::IsMousePosValid()) {
        if (auto at = split_at(ImGui::GetIO().MousePos.x, viewer)) split = *at;
    }
    ImGui::GetWindowDrawList()->AddLine({x, viewer.min.y}, {x, viewer.max.y}, IM_COL32(255, 255, 255, 200),
                                        hovered || active ? 2.0f : 1.0f);
}

}  // namespace app::viewer
