#pragma once
// The search box as drawn: a floating card over the viewer with the query
// row (magnifier, field, the selection's badge) and under it the results
// by group, or "No results" with a hint; the selected row's note below.
// It changes nothing but the query text; what a click or the pointer did
// comes back for the frame to carry out.
//
//   ┌────────────────────────────────────────────┐
//   │ ⌕  iso 800                   2 photos sel. │ 44
//   ├────────────────────────────────────────────┤
//   │ CONTROLS                                   │
//   │ ISO → 800  Grain                 400  [I]  │ 25 a row
//   └────────────────────────────────────────────┘
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/windows/search/matcher.hpp"
#include "app/windows/search/omnibox.hpp"
#include "window/color_image.hpp"
#include "window/geometry.hpp"

namespace window {
class Context;
}

namespace app::omnibox {

inline constexpr float ROW_HEIGHT = 25.0f;
inline constexpr float ROW_INSET = 8.0f;

// The colours of a result row: strong and weak text.
struct RowColours {
    window::Color32 strong;
    window::Color32 weak;
};
RowColours row_colours(bool selected, bool enabled);

// The label of a row: the name, or "detail → name".
std::string row_label(const index::Entry& entry);

struct BoxIn {
    Placement place;
    const matcher::Results* groups = nullptr;
    std::size_t selected = 0;
    bool scroll_to_selected = false;  // Up or Down moved the selection
    bool blank = true;                // the query is blank: nothing to say without results
    std::size_t photos = 0;           // photos selected (a badge from 2)
    bool focus_field = false;         // give the field the keyboard
};

struct BoxOut {
    std::optional<std::size_t> clicked;   // a row clicked, in the flat list
    std::optional<std::size_t> pointed;   // a row the moving pointer is over
    bool edited = false;                  // the query text changed
    bool typing = false;                  // the field has the keyboard
    window::Rect rect;                    // the box as drawn
};

BoxOut draw_box(window::Context& ctx, std::string& query, const BoxIn& in);

// After the box closed in a frame its field had the keyboard: the field
// gives it up at once, so the window's keys work from the next frame.
void release_keyboard();

}  // namespace app::omnibox
