#pragma once
// A run of rows that applies only in some situations: when it does not, the
// rows stay in place, faded and inert, and resting the pointer anywhere
// over them shows a note that says why.
#include <functional>
#include <string_view>

namespace window {
class Context;
}

namespace app::widgets {

// Runs `contents` in a group of its own, disabled (half opacity, no
// pointer or keyboard) unless `enabled`; `note` is the tooltip of a
// disabled group, whose whole rectangle is then a hover area (an area node
// under the current parent).
void enabled_group(::window::Context& ctx, bool enabled, std::string_view note, const std::function<void()>& contents);

}  // namespace app::widgets
