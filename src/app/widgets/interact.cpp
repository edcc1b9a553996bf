#include "app/widgets/interact.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "app/theme/theme.hpp"
#include "window/context.hpp"

namespace app::widgets {

namespace {

ImRect im(const ::window::Rect& r) { return ImRect(r.min.x, r.min.y, r.max.x, r.max.y); }

}  // namespace

std::uint64_t id_of(std::string_view salt) { return ImGui::GetID(salt.data(), salt.data() + salt.size()); }

Response interact(::window::Context& ctx, std::uint64_t id, const ::window::Rect& rect, Sense sense) {
    Response out;
    out.id = id;
    out.rect = rect;
    out.enabled = area_enabled();
    const auto im_id = ImGuiID(id);
    ::window::Memory& memory = ctx.memory();
    const bool focusable = sense == Sense::ClickAndFocus || sense == Sense::Focus;
    if (focusable) memory.interested_in_focus(id);
    // The program's own Tab walk and arrows: the toolkit's navigation never
    // lands on these.
    ImGui::ItemAdd(im(rect), im_id, nullptr, ImGuiItemFlags_NoNav | ImGuiItemFlags_NoTabStop);
    if (!out.enabled) {
        if (memory.has_focus(id)) memory.surrender_focus(id);
        return out;
    }
    if (sense == Sense::Hover || sense == Sense::Focus) {
        out.hovered = ImGui::ItemHoverable(im(rect), im_id);
    } else {
        bool hovered = false;
        bool held = false;
        out.clicked = ImGui::ButtonBehavior(im(rect), im_id, &hovered, &held, ImGuiButtonFlags_NoNavFocus);
        out.hovered = hovered;
        out.held = held;
        out.pressed = ImGui::IsItemActivated();
        out.double_clicked = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
        if (focusable && out.pressed) memory.request_focus(id);
    }
    out.focused = memory.has_focus(id);
    return out;
}

::window::Rect allocate(::window::Vec2 size) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::ItemSize(ImVec2(size.x, size.y));
    return {{at.x, at.y}, {at.x + size.x, at.y + size.y}};
}

bool area_enabled() { return (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0; }

::window::Rect clip_rect() {
    const ImVec2 lo = ImGui::GetWindowDrawList()->GetClipRectMin();
    const ImVec2 hi = ImGui::GetWindowDrawList()->GetClipRectMax();
    return {{lo.x, lo.y}, {hi.x, hi.y}};
}

float interact_height() { return theme::INTERACT_HEIGHT; }

float available_width() { return ImGui::GetContentRegionAvail().x; }

RightEdge::RightEdge(float right) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    m_work = window->WorkRect.Max.x;
    m_content = window->ContentRegionRect.Max.x;
    window->WorkRect.Max.x = right;
    window->ContentRegionRect.Max.x = right;
}

RightEdge::~RightEdge() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window->WorkRect.Max.x = m_work;
    window->ContentRegionRect.Max.x = m_content;
}

}  // namespace app::widgets
