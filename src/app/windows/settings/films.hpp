#pragma once
// The Films pane: which of the fourteen films the film menus offer. The
// films are grouped by kind (colour negative, slide, black and white),
// each a tick box; "None" and "All" hide or show a whole group, and the
// foot counts the films left in the menu with "Show all". The choice is
// the preferences' hidden_films, in the order the films were hidden.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/document/preferences.hpp"
#include "film/stock.hpp"

namespace window {
class Context;
}

namespace app::settings_::films {

using film::stock::Stock;

// A run of films of one kind, in the pane's order.
struct Group {
    std::string_view title_key;  // "settings.films.group_negative" ...
    std::vector<Stock> films;
};
// The three groups, each formed from the consecutive films of one kind.
const std::vector<Group>& groups();

// Hides the film (last in the list) or shows it; either way it is
// removed first, so it is listed at most once.
void set_hidden(std::vector<Stock>& hidden, Stock film, bool hide);
// Every film of the group hidden (appended in the group's order) or shown.
void set_group(std::vector<Stock>& hidden, const Group& group, bool hide);
// The group's films that are not hidden.
std::size_t shown_in(const Group& group, std::span<const Stock> hidden);

// "12 of 14 in the menu".
std::string count_text(std::span<const Stock> hidden);
// "ISO 400": the film's box speed.
std::string box_iso(Stock film);

// --- drawing (UI thread, inside the window's scroll area and foot) ---

void pane(window::Context& ctx, preferences::Preferences& preferences);
void foot(window::Context& ctx, preferences::Preferences& preferences);

}  // namespace app::settings_::films
