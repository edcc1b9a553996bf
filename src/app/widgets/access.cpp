#include "app/widgets/access.hpp"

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

void describe(::window::Context& ctx, const Response& response, std::string_view description) {
    ::window::AccessTree& tree = ctx.access();
    ::window::AccessNode* n = tree.find(response.id);
    if (n == nullptr) {
        n = &tree.add(response.id, ::window::Role::Area, response.rect);
        n->enabled = response.enabled;
        n->focused = response.focused;
    }
    n->description = description;
}

}  // namespace app::widgets::access
