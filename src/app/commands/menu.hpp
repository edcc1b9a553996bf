#pragma once
// The menu bar as data. Each frame the window computes a MenuState from the
// app-state record and builds the bar from it (bar()): menus, items with
// their titles, shown shortcuts, enabled and checked states, and the three
// changing submenus (films, recent files, styles). The frame draws it inside
// the window and carries out the Action of an item that is clicked; the
// search box reuses words() and enabled() for its command entries.
//
// The application menu, File, Edit, Film, Styles, View, Window and Help,
// with the items of the command table; the system's own items (Services,
// Hide, Bring All to Front) have no place on Linux.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/commands/actions.hpp"
#include "app/commands/dispatcher_platform.hpp"
#include "app/shell/state.hpp"
#include "film/stock.hpp"

namespace app::menu {

namespace fs = std::filesystem;
using actions::Action;
using film::stock::Stock;

// The style the selection carries, as the styles list computes it.
struct Applied {
    style::library::StyleId path;
    std::string name;
    bool changed = false;  // some selected photo's settings differ from the style
};

struct StyleItem {
    style::library::StyleId id;
    std::string name;
};

// What the menu bar shows this frame.
struct MenuState {
    std::vector<std::pair<Stock, std::string>> films;  // film-menu order, hidden stocks left out unless in use
    std::vector<std::string> presets;                  // names of the ticked export presets
    std::vector<fs::path> recent;                      // recently opened, newest first
    std::vector<StyleItem> styles;                     // the library's styles in list order
    std::optional<Applied> applied;                    // the selection's applied style
    std::optional<std::string> host_name;              // one hand-over copy selected: its editor's name
    bool has_selection = false;
    bool photos_listed = false;          // a visible photo exists
    bool can_make_variants = false;
    bool grid_shown = false;             // two or more selected and none shown alone
    bool can_save = false;               // one hand-over JPEG or TIFF copy selected
    bool exported_file = false;          // an export wrote a file this run
    bool export_winding_down = false;    // an export is being cancelled
    bool selection_differs = false;      // two or more selected with unequal settings
    bool clipboard_full = false;         // settings were copied
    bool library_has_styles = false;
    bool has_updater = false;
    bool updater_can_check = false;
    std::optional<Stock> common_stock;   // shared by every visible selected photo

    // The title that changes with the state, for Save, Export, UpdateStyle
    // and RevertStyle (the last two only with an applied style); none for
    // every other action.
    std::optional<std::string> words(const Action& action) const;
    // Whether the item of the action can be chosen now: its part of the
    // window is built (commands::built) and the state allows it.
    bool enabled(const Action& action) const;
    // The state's rule alone, built or not.
    bool allowed(const Action& action) const;
};

// The state of the menu from the record; `applied` comes from the styles list.
MenuState menu_state(const State& app, const Platform& platform, std::optional<Applied> applied);

// At most 32 characters: longer texts keep their first 31, trailing white
// space removed, and "…".
std::string short_(std::string_view text);
// A recent file's title: its file name; one longer than 32 characters
// keeps its first 21 (trailing white space removed), "…" and its last 10.
std::string recent_title(const fs::path& path);

// The system items the window carries out itself.
enum class Standard : std::uint8_t {
    Quit,        // quit the program
    Close,       // close the window
    FullScreen,  // enter or leave full screen
    Minimize,    // minimise the window
    Zoom,        // maximise the window, or back
};

// The key of a system item, as the command table writes accelerators:
// Quit "CmdOrCtrl+Q", Close "CmdOrCtrl+W", Full Screen "F11"; none for the
// others.
std::optional<std::string_view> accelerator_of(Standard which);

struct Item {
    enum class Kind : std::uint8_t {
        Command,    // a normal item: `action` when chosen
        Check,      // a check item (films, styles): `action` when chosen, `checked` drawn
        Separator,  // a line between groups
        Submenu,    // `items` under `title`
        Standard,   // a system item: `standard`
    };
    Kind kind = Kind::Command;
    std::string title;
    std::optional<std::string> shortcut;  // shown in the menu's shortcut column
    std::optional<Action> action;
    bool enabled = true;
    bool checked = false;
    std::vector<Item> items;
    menu::Standard standard = menu::Standard::Quit;
};

struct Menu {
    std::string title;
    std::vector<Item> items;
};

// The whole bar, in order: Kavrik, File, Edit, Film, Styles, View, Window, Help.
std::vector<Menu> bar(const MenuState& state);

}  // namespace app::menu
