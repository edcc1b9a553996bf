#pragma once
// The frame's keyboard step: the keys the menu bar's accelerators do not
// carry. Tab and Shift+Tab walk the develop tab's controls, single letters
// and digits run commands or move the keyboard focus, Backspace removes
// photos, Escape leaves the split, original and single-photo views. The
// menu's own accelerators (Ctrl+O, F7 ...) are read from the same input
// frame by accelerators(), since the menu bar is drawn inside the window.
//
// Keys that become actions are consumed, so no widget drawn later in the
// frame sees them. A key counts as pressed when the frame holds a key-down
// (or repeat) event for it; several in one frame count once.
//
//   per frame, before the panels are drawn:
//     shortcuts::step(app, platform, ctx.input_mut(), blockers, widget_focused)
#include <vector>

#include "app/commands/actions.hpp"
#include "app/commands/dispatcher_platform.hpp"
#include "app/commands/menu.hpp"
#include "app/shell/state.hpp"
#include "app/widgets/focus.hpp"
#include "window/input.hpp"

namespace app::shortcuts {

// What the frame knows and the record does not.
struct Blockers {
    bool text_field_focused = false;  // a text field has the keyboard
    bool dialog_open = false;         // a rename field, the style import question or a style sheet
};

// Whether tab_key and keys run this frame: no text field has the keyboard,
// the search box is closed, the tour is not showing, no rename field or
// style dialog is open, no close confirmation and no alert is waiting, and
// no secondary window (Help, Settings, Report a Problem) has the keyboard.
bool active(const State& app, const Blockers& blockers);

// The Tab walk. True when it took a Tab press (the frame then cancels the
// toolkit's own focus move and closes the open popups).
bool tab_key(State& app, Platform& platform, window::InputFrame& input, const widgets::focus::Order& order);

// The frame's single keys and the few modified ones, in order. Escape acts
// directly (split, original and the photo shown alone end) and is left in
// the input for the focused control. `widget_focused`: a widget has the
// toolkit's keyboard focus.
std::vector<actions::Action> keys(State& app, window::InputFrame& input, const widgets::focus::Order& order,
                                  bool widget_focused);

// The menu bar's accelerators pressed this frame, in table order, consumed.
std::vector<actions::Action> accelerators(window::InputFrame& input);

// The system items' keys pressed this frame (Ctrl+Q, Ctrl+W, F11), in
// that order, consumed. They are not the document's: they work whatever has
// the keyboard.
std::vector<menu::Standard> standard_keys(window::InputFrame& input);

// The whole step: a Backspace reset and a committed typed value first
// (always), then, while active(), the Tab walk and the keys, each action
// carried out through the dispatcher. True when a Tab press was taken.
bool step(State& app, Platform& platform, window::InputFrame& input, const Blockers& blockers,
          bool widget_focused);

}  // namespace app::shortcuts
