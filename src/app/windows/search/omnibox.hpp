#pragma once
// The search box's state: what the user typed, the row chosen and whether
// the box is shown. Its drawing, index and matching live beside it.
#include <cstddef>
#include <string>

namespace app::omnibox {

struct Omnibox {
    std::string query;           // the text typed
    std::size_t selected = 0;    // the chosen row of the results
    bool shown = false;          // the box is open
    bool focus_request = false;  // the query field takes the keyboard at its next drawing

    // Empties the query, chooses the first row, shows the box and asks for
    // the keyboard focus.
    void open() {
        query.clear();
        selected = 0;
        shown = true;
        focus_request = true;
    }
};

}  // namespace app::omnibox
