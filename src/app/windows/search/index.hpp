#pragma once
// What the search box finds: one entry per film, saved style, develop
// control, choice option and menu command, listed under a group. The index
// is made afresh every frame the box is open; entries chosen are remembered
// by their id alone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/actions.hpp"

namespace app::omnibox::index {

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

}  // namespace app::omnibox::index
