#pragma once
// The widgets' side of the window's accessibility record: a widget that
// reports itself turns its response into a node (its identity, rectangle,
// enabled state and keyboard focus) with its role and name, then fills in
// the state its kind has.
//
//   widgets::access::node(ctx, r, window::Role::CheckBox, label).checked = value;
#include <string_view>

#include "app/widgets/response.hpp"
#include "window/access_tree.hpp"

namespace window {
class Context;
}

namespace app::widgets::access {

// The node of `response`'s widget under the current parent, `label` its name.
::window::AccessNode& node(::window::Context& ctx, const Response& response, ::window::Role role,
                           std::string_view label);

// The node of the toolkit's last item (a widget of the toolkit's own, such
// as an invisible button), with its identity and rectangle.
::window::AccessNode& last_item(::window::Context& ctx, ::window::Role role, std::string_view label);

// Gives `description` to the node of `response`'s widget, registering a
// plain area for it when the widget has not reported itself (yet: its own
// report later keeps the description).
void describe(::window::Context& ctx, const Response& response, std::string_view description);

}  // namespace app::widgets::access
