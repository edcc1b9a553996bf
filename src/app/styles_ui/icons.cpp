#include "app/styles_ui/icons.hpp"

#include <algorithm>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/interact.hpp"
#include "window/context.hpp"

namespace app::styles_ui::icons {

namespace {

constexpr float STROKE = 1.5f;

ImVec2 at(const window::Rect& box, float x, float y) {
    // x, y in the box's 14-point grid.
    const float s = box.width() / SIZE;
    return {box.min.x + x * s, box.min.y + y * s};
}

}  // namespace

void paint(ImDrawList& painter, Icon icon, const window::Rect& box, window::Color32 colour) {
    const ImU32 ink = theme::packed(colour);
    const float s = box.width() / SIZE;
    switch (icon) {
        case Icon::Plus:
            painter.AddLine(at(box, 7, 2.5f), at(box, 7, 11.5f), ink, STROKE * s);
            painter.AddLine(at(box, 2.5f, 7), at(box, 11.5f, 7), ink, STROKE * s);
            return;
        case Icon::Search:
            painter.AddCircle(at(box, 6, 6), 3.75f * s, ink, 20, STROKE * s);
            painter.AddLine(at(box, 8.8f, 8.8f), at(box, 12, 12), ink, STROKE * s);
            return;
        case Icon::More:
            for (float x : {3.0f, 7.0f, 11.0f}) painter.AddCircleFilled(at(box, x, 7), 1.25f * s, ink, 10);
            return;
        case Icon::Revert: {
            // Back to the left along the top, from a turn that comes up from below.
            painter.PathLineTo(at(box, 5, 12));
            painter.PathLineTo(at(box, 8.5f, 12));
            painter.PathArcTo(at(box, 8.5f, 8.5f), 3.5f * s, 1.5707964f, -1.5707964f, 12);
            painter.PathLineTo(at(box, 2, 5));
            painter.PathStroke(ink, ImDrawFlags_None, STROKE * s);
            const ImVec2 head[3] = {at(box, 4.75f, 2.25f), at(box, 2, 5), at(box, 4.75f, 7.75f)};
            painter.AddPolyline(head, 3, ink, ImDrawFlags_None, STROKE * s);
            return;
        }
        case Icon::Warning:
            painter.AddTriangle(at(box, 7, 1.5f), at(box, 13, 12.5f), at(box, 1, 12.5f), ink, 1.25f * s);
            painter.AddLine(at(box, 7, 5.25f), at(box, 7, 8.75f), ink, 1.25f * s);
            painter.AddCircleFilled(at(box, 7, 10.75f), 0.8f * s, ink, 8);
            return;
    }
}

bool icon_button(window::Context& ctx, std::string_view label, std::string_view tip, Icon icon,
                 window::Color32 colour) {
    const window::Rect rect = widgets::allocate({SIZE, SIZE});
    const widgets::Response r = widgets::interact(ctx, widgets::id_of(label), rect, widgets::Sense::Click);
    widgets::access::node(ctx, r, window::Role::Button, label).description = tip;
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    if (r.hovered) {
        painter.AddRectFilled(ImVec2(rect.min.x - 2, rect.min.y - 2), ImVec2(rect.max.x + 2, rect.max.y + 2),
                              theme::packed(theme::PALETTE.hovered_weak_fill), 3.0f);
    }
    paint(painter, icon, rect, colour);
    if (r.hovered && !tip.empty()) {
        ImGui::BeginTooltip();
        ImGui::TextUnformatted(tip.data(), tip.data() + tip.size());
        ImGui::EndTooltip();
    }
    return r.clicked;
}

bool icon_text_button(window::Context&, Icon icon, std::string_view label) {
    constexpr float GAP = 5.0f;
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImVec2 text = ImGui::CalcTextSize(label.data(), label.data() + label.size());
    const std::string id = "##" + std::string(label);
    const bool clicked = ImGui::Button(id.c_str(), {pad.x * 2 + SIZE + GAP + text.x, std::max(text.y, SIZE) + pad.y * 2});
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    const float middle = (lo.y + hi.y) / 2.0f;
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const window::Color32 ink = theme::PALETTE.inactive_text;
    paint(painter, icon, window::Rect::from_min_size({lo.x + pad.x, middle - SIZE / 2}, {SIZE, SIZE}), ink);
    painter.AddText({lo.x + pad.x + SIZE + GAP, middle - text.y / 2}, theme::packed(ink), label.data(),
                    label.data() + label.size());
    return clicked;
}

}  // namespace app::styles_ui::icons
