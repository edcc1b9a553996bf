#pragma once
// What the search box finds: one entry per film, saved style, develop
// control, choice option and menu command, listed under a group. The index
// is made afresh every frame the box is open; entries chosen are remembered
// by their id alone.
//
// The builders here read only their arguments (and the interface language);
// gather.hpp puts one frame's index together from the window's state.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/commands/actions.hpp"
#include "app/panel/develop/rows.hpp"
#include "film/params.hpp"
#include "film/stock.hpp"

namespace app::omnibox::index {

using film::params::FilmParams;
using film::params::Output;
using film::stock::Stock;

// Groups in display order, which is also the order of groups that tie.
enum class Group : std::uint8_t {
    Recent,    // the box's list for an empty query; no index entry has it
    Films,
    Styles,
    Controls,
    Options,
    Commands,
};

// The group's title in the current language.
std::string_view title(Group group);

struct Entry {
    std::string id;                          // stable: "film:portra400", "row:iso", "order:menu.open"
    std::string name;                        // the row's main text, matched first
    std::string context;                     // dim text after the name; may be empty
    std::vector<actions::Action> actions;    // carried out in order when chosen
    std::optional<std::string> detail;       // shown as "detail → name"
    std::optional<std::string> value;        // the current value, at the right
    std::optional<std::string> key;          // a key cap at the right end
    std::string keywords;                    // extra search words; may be empty
    std::optional<std::string> note;         // under the list while selected
    bool enabled = true;                     // choosing it does something
    Group group = Group::Films;
};

// The window's single keys that take the keyboard to a control or an
// output tab, and the action each stands for.
struct PanelKey {
    std::string_view key;
    actions::Action action;
};
std::span<const PanelKey> panel_keys();

// --- films and styles ---

// One entry per film of `listed` (film-menu order, the hidden ones left
// out by the caller), named by `label` (the preferences' film label).
// Enabled while a photo is selected; else the note "Open a photo to adjust
// this".
std::vector<Entry> film_entries(std::span<const std::pair<Stock, std::string>> listed, bool any_selected);

// One entry per saved style in the styles list's order; the first nine
// carry their digit as key.
struct StyleRef {
    style::library::StyleId id;  // the style's file
    std::string name;
};
std::vector<Entry> style_entries(std::span<const StyleRef> styles, bool any_selected);

// --- develop rows ---

// The output tab a photo's rows are shown under: its own output when its
// stock can be printed, the scan for the slide films.
Output output_of(const FilmParams& params);

// The entries of one develop row over the selected photos' settings: the
// control entry (none when the row applies to no selected photo and has no
// note saying why) and, for a choice row, one entry per option. `output`
// is the primary photo's output tab, none without a primary photo.
std::vector<Entry> row_entries(const panel::rows::Row& row, std::span<const FilmParams> selected,
                               std::optional<Output> output);

// The row's place in the panel: "Grain › Appearance", "Print › Scan",
// "Film".
std::string place(const panel::rows::Row& row);

// The row's setting as the row shows it on one photo ("800", "40%",
// "+0.5", "Frontier SP-3000"); none for the grain seed and a word the
// setting does not know.
std::optional<std::string> value_of(const panel::rows::Row& row, const FilmParams& params);

// Whether the row's setting has an effect on a photo's settings, counting
// a row of another output tab as if that tab were chosen on a negative.
bool row_applies(const panel::rows::Row& row, const FilmParams& params);

}  // namespace app::omnibox::index
