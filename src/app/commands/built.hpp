#pragma once
// Which commands this build can carry out. The window grows a part at a
// time; a command whose window or panel is not drawn yet would only set
// state nothing shows (and the search box or tour would then hold the
// keyboard unseen). Such a command is shown dim in the menu, and the
// dispatcher ignores it from every source. A part that is built takes its
// commands off the list.
#include "app/commands/actions.hpp"

namespace app::commands {

bool built(const actions::Action& action);

}  // namespace app::commands
