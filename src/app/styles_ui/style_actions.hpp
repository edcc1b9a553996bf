#pragma once
// The fourteen style actions, ApplyStyle to OpenStylesFolder, as the one
// dispatcher hands them over; the items of the two style menus (the More
// menu of the section's header, a row's menu) as data; and the rule that
// turns a drop in the list into a move. UI thread only.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/actions.hpp"
#include "app/commands/dispatcher_platform.hpp"
#include "style/library.hpp"

namespace app {
struct State;
namespace message {
struct Picked;
}
}  // namespace app

namespace app::styles_ui {

// Carries out one of the style actions (any other action does nothing).
// Library failures become one alert each; styles_changed follows every
// operation that reached the library.
void act_style(State& state, Platform& platform, actions::Action action);

// A native dialog of the style flows answered (the mailbox hands it on): the
// files to import, or where the Export Styles sheet's styles go.
void picked(State& state, const message::Picked& answer);

// One item of a style menu: a separator, or a text with its shown shortcut,
// enabled or not, and the action it sends.
struct MenuItem {
    bool separator = false;
    std::string text;
    std::optional<std::string> shortcut;
    bool enabled = true;
    std::optional<actions::Action> action;
};

// The More menu: Save as Style…, Update, Revert, Import Styles…, Export
// Styles…, Open Styles Folder.
std::vector<MenuItem> more_menu_items(const State& state);
// A row's menu for the style at `index` of the library's order: Apply,
// Update (only for the selection's changed style), Rename, Duplicate, Move
// Up, Move Down, Export…, Show in Folder, Move to Trash.
std::vector<MenuItem> row_menu_items(const State& state, std::size_t index, const style::library::Entry& entry);

// The place a style dragged from `from` takes when dropped before the row
// `insertion` (the number of rows: after the last); none when it stays.
std::optional<std::size_t> drop_target(std::size_t from, std::size_t insertion);
// The insertion row for a pointer at height `y` over rows whose vertical
// middles are `middles` (top to bottom): the first row whose middle is
// below it.
std::size_t insertion_at(const std::vector<float>& middles, float y);

}  // namespace app::styles_ui
