/*
 * Records widgets in the window's accessibility tree. node and last_item add an entry and return
 * it for the caller to complete; describe adds text to an existing entry or creates one.
 */
#include "app/widgets/access.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "app/widgets/interact.hpp"
#include "window/context.hpp"

namespace app::widgets::access {

::window::AccessNode& node(::window::Context& ctx, const Response& response, ::window::Role role,
                           std::string_view label) {
    ::window::AccessNode& n = ctx.access().add(response.id, role, response.rect);
    n.label = label;
    n.enabled = response.enabled;
    n.focused = response.focused;
    return n;
}

::window::AccessNode& last_item(::window::Context& ctx, ::window::Role role, std::string_view label) {
    Response r;
    // Identity and rectangle come from the toolkit's last item, so this must run before another
    // item is submitted.
    r.id = ImGui::GetItemID();
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    r.rect = {{lo.x, lo.y}, {hi.x, hi.y}};
    r.enabled = area_enabled();
    r.focused = ctx.memory().has_focus(r.id);
    return node(ctx, r, role, label);
}

void describe(::window::Context& ctx, const Response& response, std::string_view description) {
    ::window::AccessTree& tree = ctx.access();
    ::window::AccessNode* n = tree.find(response.id);
    // An entry that exists keeps its role, name and state; only its description changes.
    if (n == nullptr) {
        n = &tree.add(response.id, ::window::Role::Area, response.rect);
        n->enabled = response.enabled;
        n->focused = response.focused;
    }
    n->description = description;
}

}  // namespace app::widgets::access
