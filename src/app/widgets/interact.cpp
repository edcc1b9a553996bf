/*
 * Turns a rectangle and an identity into a Response through Dear ImGui's item and button calls,
 * while the keyboard focus is kept in the context's own memory. A widget can take its rectangle
 * from allocate and its identity from id_of, then hand both to interact inside the window and
 * disabled scope it is drawn in. The other functions read or adjust the current toolkit window:
 * its place in the display order, its clip rectangle and its right edge.
 */
#include "app/widgets/interact.hpp"

#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/theme/theme.hpp"
#include "window/context.hpp"

namespace app::widgets {

namespace {

ImRect im(const ::window::Rect& r) { return ImRect(r.min.x, r.min.y, r.max.x, r.max.y); }

}  // namespace

// Both ends are passed, so `salt` need not be null-terminated.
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
        // A widget that is disabled while it holds the focus gives it up here, so it does not keep
        // the keyboard.
        if (memory.has_focus(id)) memory.surrender_focus(id);
        return out;
    }
    if (sense == Sense::Hover || sense == Sense::Focus) {
        out.hovered = ImGui::ItemHoverable(im(rect), im_id);
        // An area that takes no clicks never keeps the pointer from the
        // widgets drawn over it after it (the frames of a picker, an edit).
        if (out.hovered) GImGui->HoveredIdAllowOverlap = true;
    } else {
        bool hovered = false;
        bool held = false;
        // With the toolkit's default button flags `clicked` comes on the release over the area.
        // `pressed` is true only in the frame the area becomes active, and a double click is
        // reported on the second press, not on its release.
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

void raise_just_above(std::initializer_list<std::string_view> below) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* self = ImGui::GetCurrentWindow();
    // The named windows and their child areas, which the toolkit keeps as
    // windows of their own in the same order.
    int top = -1;
    int at = -1;
    for (int i = 0; i < g.Windows.Size; ++i) {
        ImGuiWindow* w = g.Windows[i];
        if (w == self) {
            at = i;
            continue;
        }
        // A child area's own name is derived from its parent's, so the root window's name is the
        // one compared.
        const std::string_view root = w->RootWindow != nullptr ? w->RootWindow->Name : w->Name;
        for (std::string_view name : below)
            if (root == name) top = i;
    }
    // The list runs from back to front. With [main, popup, self] and `main` named, top is 0 and at
    // is 2, so self goes behind the window at 1, giving [main, self, popup]. Nothing moves when no
    // named window exists or self is already in place; that also means the window at top + 1 is
    // not self.
    if (top < 0 || at < 0 || at == top + 1) return;
    if (top + 1 >= g.Windows.Size) ImGui::BringWindowToDisplayFront(self);
    else ImGui::BringWindowToDisplayBehind(self, g.Windows[top + 1]);
}

::window::Rect allocate(::window::Vec2 size) {
    // Read before ItemSize, which moves the cursor on. ItemSize only takes the room; it registers
    // no item.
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

// Both edges are moved because the toolkit measures from either: GetContentRegionAvail normally
// uses the content region, full-width rows the work rectangle.
RightEdge::RightEdge(float right) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    m_work = window->WorkRect.Max.x;
    m_content = window->ContentRegionRect.Max.x;
    window->WorkRect.Max.x = right;
    window->ContentRegionRect.Max.x = right;
}

// Restores whichever window is current, so the object must end in the window it was made in, and
// nested ones in reverse order.
RightEdge::~RightEdge() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window->WorkRect.Max.x = m_work;
    window->ContentRegionRect.Max.x = m_content;
}

}  // namespace app::widgets
