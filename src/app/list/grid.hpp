#pragma once
// The grid of a multiple selection: while two or more photos are selected
// and none is shown alone, the viewer's area shows them side by side in
// justified rows, each with its own film (or the film or style under the
// pointer), so they can be compared. A click makes a photo primary, a
// double click shows it alone. At most 12 cells: past 12 photos the last
// cell says how many more there are. Each photo cell is an item named
// with the photo's label to accessibility.
//
//   viewer: outcome = grid(state, ctx, rect, keycaps, keyboard_free)
//   frame:  request_cells(state, outcome.cells); carry_out(state, platform, outcome)
#include <optional>
#include <utility>
#include <vector>

#include "app/document/session/undo.hpp"
#include "app/list/grid_layout.hpp"
#include "app/list/photo_menu.hpp"
#include "window/context.hpp"
#include "window/geometry.hpp"

namespace app {
struct State;
class Platform;
}  // namespace app

namespace app::grid {

inline constexpr float SPINNER_SIZE = 14.0f;
inline constexpr window::Color32 EMPTY_CELL{36, 36, 36, 255};  // a cell without a picture

// A cell laid out this frame: its photo and its long side in physical pixels.
struct Laid {
    session::PhotoId photo = 0;
    float pixels = 0.0f;
};

// What the grid saw this frame.
struct Outcome {
    std::vector<Laid> cells;                        // photo cells, in order
    std::optional<session::PhotoId> clicked;
    std::optional<session::PhotoId> double_clicked;
    std::optional<std::pair<session::PhotoId, photo_menu::Item>> menu;
    bool original_held = false;                     // the Original button is held down
};

// The selected visible photos in list order.
std::vector<session::PhotoId> shown_ids(const State& state);

// The aspect of a photo's cell: its file's width / height as the thumbnail
// store knows it, else 1.5.
float cell_aspect(const State& state, session::PhotoId photo);

// Draws the grid over `viewer` (points) in the current toolkit window.
Outcome grid(State& state, window::Context& ctx, const window::Rect& viewer, bool keycaps, bool keyboard_free);

// Asks for the copies of each cell's file and sends a render of each cell
// whose slot was requested with other settings or another size.
void request_cells(State& state, const std::vector<Laid>& cells);

// The click (the photo becomes primary; the selection stays), the double
// click (the photo is shown alone), the Original button and the menu item.
void carry_out(State& state, Platform& platform, const Outcome& outcome);

// Every photo cell shows its render of the settings last asked for, and no
// grid render is outstanding: the screenshot may be taken.
bool ready(const State& state);

// The grid's Original button at the viewer's bottom right; true while held.
bool grid_original_button(window::Context& ctx, const window::Rect& viewer, bool keycaps);

}  // namespace app::grid
