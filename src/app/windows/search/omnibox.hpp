#pragma once
// The search box's state: what the user typed, the row chosen and whether
// the box is shown; and the pure parts of one frame of it: its keys, its
// place over the viewer, the list of recent choices and the row a key
// chooses. Its drawing is box.hpp, one frame of it step.hpp.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/windows/search/matcher.hpp"
#include "window/geometry.hpp"
#include "window/input.hpp"

namespace app::omnibox {

struct Omnibox {
    std::string query;                     // the text typed
    std::size_t selected = 0;              // the chosen row of the results
    std::optional<window::Rect> button;    // the viewer's search button as last drawn
    bool shown = false;                    // the box is open
    bool focus_request = false;            // the query field takes the keyboard at its next drawing

    // Empties the query, chooses the first row, shows the box and asks for
    // the keyboard focus.
    void open() {
        query.clear();
        selected = 0;
        shown = true;
        focus_request = true;
    }
};

// The box's keys of one frame.
struct Keys {
    bool numbered = false;    // Ctrl+1 to Ctrl+5 was pressed
    std::size_t number = 0;   // 0 to 4 for Ctrl+1 to Ctrl+5 (the first pressed, in that order)
    std::int32_t moves = 0;   // Down presses minus Up presses, repeats included
    bool enter = false;
    bool escape = false;
};
// Takes the box's keys out of the frame, so no other widget sees them.
Keys read_keys(window::InputFrame& input);
// Whether Up or Down was pressed this frame (before read_keys takes them).
bool moved(const window::InputFrame& input);

// Where the box sits over the viewer's rectangle.
struct Placement {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float list_max = 0.0f;  // the tallest the result list may be
};
inline constexpr float FIELD_HEIGHT = 44.0f;
Placement placement(const window::Rect& viewer);

// The recent choices still in the index, newest first, as the one group
// Recent; no group when none is left.
matcher::Results recent(const std::vector<std::string>& searched, const std::vector<index::Entry>& index);

// The results as one list, in display order.
std::vector<const index::Entry*> flatten(const matcher::Results& groups);

// The selection after `moves` key steps over `count` rows, clamped to the
// list (0 when it is empty).
std::size_t step_selection(std::size_t selected, std::int32_t moves, std::size_t count);

// The row the keys choose: Enter the selected one; Ctrl+1 to Ctrl+5 a
// recent choice while the recent list shows. None without a row there.
std::optional<std::size_t> chosen_by_keys(const Keys& keys, std::size_t selected, bool recent_shown,
                                          std::size_t count);

}  // namespace app::omnibox
