#pragma once
// The inside of the Help window for one frame: the title band, the strip of
// five tabs and the tab's scrolling body, which measures the height the
// window needs. Escape or the window's close button close it; the Agents
// tab's buttons give a command for the frame to carry out.
#include <optional>

#include "app/commands/actions.hpp"
#include "app/windows/help/tab.hpp"
#include "window/context.hpp"

namespace app::help {

struct Shown {
    HelpTab tab = HelpTab::Start;
    bool embedded = false;      // posed by the harness: the body scrolls within the main window's height
    bool busy = false;          // an alert or the close question waits: Escape is theirs
    bool focused = false;       // the window has the keyboard
    bool close_asked = false;   // the window's own close button
    bool copied = false;        // the set-up prompt was copied
    bool installed = false;     // the command-line link is in place
    float kept_height = 640.0f; // the window's inner height now
    float main_height = 900.0f; // the main window's content, points
};

struct Drawn {
    std::optional<HelpTab> tab;             // the tab from now on; none: the window closed
    std::optional<actions::Action> action;  // a button's command
    std::optional<float> height;            // the window's new inner height, when it changed
};

Drawn contents(window::Context& ctx, const Shown& shown);

}  // namespace app::help
