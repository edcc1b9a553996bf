#pragma once
// The 34 controls of the develop tab, in the order the panel shows them:
// each control's setting key, label, section, Output tab and the notes
// around it. The one place that says where a control lives: the sections
// open the one that holds a control asked to take the keyboard, the search
// box lists one entry per row, the Defaults pane takes its labels here.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace app::panel::rows {

inline constexpr std::uint8_t NO_TAB = 255;  // the row belongs to every Output

struct Row {
    std::optional<std::string_view> heading;        // sub-heading catalog key in its section
    std::optional<std::string_view> disabled_note;  // catalog key shown when the control does not apply
    std::string_view key;                           // the setting key, or "stock"
    std::string_view label;                         // catalog key
    std::string_view section;                       // "film", "negative", "grain" or "print"
    std::uint8_t print_tab = NO_TAB;                // 0 on paper, 1 scan, 2 cinema
    bool is_choice = false;                         // a choice the search box lists option by option
};

// Every row, in the panel's order.
std::span<const Row> all();

// The row with exactly this key; none for any other (grain_seed, output).
const Row* find(std::string_view key);

// The section that holds the key's control; none without a row.
std::optional<std::string_view> section_of(std::string_view key);

}  // namespace app::panel::rows
