#pragma once
// The one dispatcher: carries out an Action on the app-state record. It is
// the only way a command changes the window: the menu bar, the keyboard, the
// search box, the panels' buttons, drops, open-document events and the
// agent link's "open" all build an Action and call act(). UI thread only;
// every outcome is a change of state, work handed to a thread, a notice or
// an alert. Calls outside the record go through the Platform.
//
// Commands whose target is drawn elsewhere set the state that target reads:
// the search box, the tour, the Help, Settings and Report windows, the
// Loupe section, the keyboard focus; the style actions go to the styles
// list's own (styles_ui::act_style).
#include <filesystem>
#include <optional>
#include <vector>

#include "app/commands/actions.hpp"
#include "app/workers/export_queue/from_window.hpp"
#include "app/commands/dispatcher_platform.hpp"
#include "app/shell/state.hpp"

namespace app::dispatcher {

// Carries out the action (consumed); one whose part of the window is not
// built yet (commands::built) does nothing.
void act(State& app, Platform& platform, actions::Action action);
// Carries out the action whatever is built: the arms themselves, for the
// tests of parts that are on their way.
void carry_out(State& app, Platform& platform, actions::Action action);

// The folder and save dialogs an export may ask for, from the platform
// (which must outlive the export's start).
export_queue::Pickers pickers(Platform& platform);

// Starts installing the command-line link; the outcome comes back to the
// window as a message (CliInstalled, or an Error with the reason; nothing
// when the user cancelled).
void install_cli(State& app, Platform& platform);

// The open dialog: the photos picked there are added once its answer
// comes back (picked).
void open_dialog(State& app, Platform& platform);

// A dialog's answer, taken from the mailbox in a frame: the photos of the
// Open dialog are added; the place of a waiting export lets it go on.
void picked(State& app, Platform& platform, message::Picked answer);

// Style files among the paths are imported first, then the rest is added
// as photos (order kept within each part).
void add_or_import(State& app, Platform& platform, std::vector<std::filesystem::path> paths);

// Puts the agent set-up prompt on the clipboard, or raises an alert when
// the executable cannot be found.
void copy_mcp_prompt(State& app, Platform& platform);

// The settings clipboard: copy one photo's settings and style; what may be
// pasted now (the style only while the library still lists it); paste onto
// the selection as one edit.
void copy_settings(State& app, session::PhotoId id);
std::optional<CopiedSettings> copied(const State& app);
void paste_settings(State& app);

}  // namespace app::dispatcher
