#pragma once
// The Help window's own state between frames: the tab it shows (none: it
// is closed), the request to bring it to the front, whether it has the
// keyboard, the height it keeps, and the marks that last while it is open.
#include <optional>

#include "app/windows/help/fit.hpp"
#include "app/windows/help/tab.hpp"

namespace app::help {

struct HelpUi {
    std::optional<HelpTab> tab;   // the tab on show; none: closed
    bool raise = false;           // bring the window to the front at its next drawing
    bool focused = false;         // it had the keyboard when last drawn: its keys are its own
    float height = START_HEIGHT;  // the inner height, points, from its content
    bool embedded = false;        // the harness draws it inside the shot, titled in its band
    bool prompt_copied = false;   // the Agents guide marks the set-up prompt as copied

    // The Help command with `asked`: the same tab again closes the window,
    // another opens or switches to it, in front.
    void ask(HelpTab asked) {
        tab = after_help(tab, asked);
        raise = true;
    }
};

}  // namespace app::help
