#pragma once
// One frame's index of the search box, put together from the window's
// state in its fixed order: the films, the saved styles, the develop tab's
// 34 rows and the menu bar's commands.
#include <vector>

#include "app/commands/menu.hpp"
#include "app/shell/state.hpp"
#include "app/windows/search/index.hpp"

namespace app::omnibox {

// The command entries: every row of the command table but Clear Menu and
// Search (and Check for Updates without an updater), titled and enabled as
// the menu bar shows them now.
std::vector<index::Entry> order_entries(const menu::MenuState& menu);

// The whole index of this frame.
std::vector<index::Entry> index_of(const State& app, const menu::MenuState& menu);

// Whether choosing the entry does something in this build: its commands
// are carried out (a control entry needs its Focus; a choice or a typed
// value works without the Focus that follows it). An entry that does
// nothing is listed disabled.
bool live(const index::Entry& entry);

}  // namespace app::omnibox
