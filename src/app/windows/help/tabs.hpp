#pragma once
// The bodies of the Help window's five tabs, drawn each frame at the
// cursor of the window's scrolling body (722 points wide) from the guides'
// tables and the catalog. Only the Agents tab has controls: its buttons
// return the command to carry out.
#include <optional>

#include "app/commands/actions.hpp"
#include "window/fonts.hpp"

namespace app::help {

namespace start {
void tab(window::Fonts& fonts);
}
namespace glossary {
void tab(window::Fonts& fonts);
}
namespace films {
void tab(window::Fonts& fonts);
}
namespace shortcuts {
void tab(window::Fonts& fonts);
}
namespace agents {
// `copied`: the set-up prompt was copied while the window was open;
// `installed`: the command-line link is in place (asked every frame).
std::optional<actions::Action> tab(window::Fonts& fonts, bool copied, bool installed);
}

}  // namespace app::help
