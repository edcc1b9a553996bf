#pragma once
// The command table: the one list that ties the menu bar's commands to their
// titles, keyboard shortcuts and menus. The menu bar builds its items from
// it, the frame's keyboard step takes the plain-key shortcuts and the
// accelerators from it, and the search box and the panels show shortcuts
// with Shortcut::shown.
//
// Command is Ctrl on Linux: "CmdOrCtrl+O" is shown as "Ctrl+O" and matched
// as Ctrl and O.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/commands/actions.hpp"
#include "window/input.hpp"

namespace app::commands {

using actions::Action;

// No shortcut.
struct NoShortcut {
    bool operator==(const NoShortcut&) const = default;
};
// Modifiers and a key named by its position ("CmdOrCtrl+O", "Shift+CmdOrCtrl+Slash", "F7").
struct Accelerator {
    std::string_view text;
    bool operator==(const Accelerator&) const = default;
};
// Modifiers and a key named by the character it types ("CmdOrCtrl++", "CmdOrCtrl+-"),
// so it works on every keyboard layout.
struct KeyAccelerator {
    std::string_view text;
    bool operator==(const KeyAccelerator&) const = default;
};
// A key pressed with no modifier at all, read by the frame itself.
struct Plain {
    window::Key key = window::Key::None;
    bool operator==(const Plain&) const = default;
};
// A key handled elsewhere by the frame; the table only shows it.
struct Shown {
    std::string_view text;
    bool operator==(const Shown&) const = default;
};

struct Shortcut {
    std::variant<NoShortcut, Accelerator, KeyAccelerator, Plain, Shown> kind;

    // The shortcut as the user reads it ("Ctrl+O", "Shift+Ctrl+E", "H",
    // "⌫"); none without a shortcut. Modifiers come in the order Shift,
    // Ctrl, Alt, each once; a Slash with Shift is shown as "?".
    std::optional<std::string> shown() const;
    bool operator==(const Shortcut&) const = default;
};

// A parsed accelerator as the input frame matches it.
struct KeyChord {
    window::Modifiers modifiers;
    window::Key key = window::Key::None;
    bool by_character = false;  // a KeyAccelerator: an extra Shift is allowed

    bool operator==(const KeyChord&) const = default;
};

// Parses an accelerator text; none when it names no key or a key the window
// does not know.
std::optional<KeyChord> parse_accelerator(std::string_view text, bool by_character);

// One row of the table.
struct Command {
    Action action;
    Shortcut shortcut;
    std::string_view text_key;  // catalog key of the item's title ("menu.open")
    std::string_view menu_key;  // catalog key of its menu ("menu.file")

    // The title: the catalog text; for Plain and Shown shortcuts followed by
    // two spaces and the shown key ("Previous Photo  H"), since the menu
    // cannot carry those keys itself.
    std::string menu_text() const;
    // The key chord of an Accelerator or KeyAccelerator row; none for the
    // others. The table's texts always parse.
    std::optional<KeyChord> chord() const;
};

// The rows, in table order, built anew at each call.
std::vector<Command> all();

// The first row whose action equals `action`. Asking for an action without
// a row is a defect: the program stops with
// "{action} is an order of the menu bar, so it is in commands::all".
Command of(const Action& action);

// The row of `action`, or none.
std::optional<Command> find(const Action& action);

}  // namespace app::commands
