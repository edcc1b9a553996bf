#pragma once
// The menu bar drawn inside the window, from the menu data of the frame:
// menus, items with their shortcuts, check marks, separators, submenus and
// disabled items. A chosen item is handed back; the frame carries it out.
#include <optional>
#include <vector>

#include "app/commands/menu.hpp"

namespace app::menu_bar {

struct Chosen {
    std::optional<actions::Action> action;      // an item of the command table, a film, a style, a recent file
    std::optional<menu::Standard> standard;     // a system item (quit, close, full screen, minimise, zoom)
};

// Draws the bar along the window's top edge; returns its height in points.
float draw(const std::vector<menu::Menu>& bar, Chosen& chosen);

}  // namespace app::menu_bar
