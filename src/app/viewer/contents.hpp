#pragma once
// The viewer drawn in the centre of the window: the photo in view with zoom
// and pan, the original or a split comparison, tags, delayed spinners, the
// floating buttons and the camera line; the problem text of a photo that
// cannot be shown; the empty drop area; the veil over files dragged in.
// It only draws and reads input: what it cannot carry out itself (commands
// of the window, the render jobs of the photo in view) it hands back to the
// frame.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "app/list/grid.hpp"
#include "app/list/photo_menu.hpp"

#include "window/context.hpp"
#include "window/geometry.hpp"

namespace app {
struct State;
}

namespace app::viewer {

// Commands the viewer's buttons and areas ask for.
enum class Command : std::uint8_t {
    Open,         // the drop area was clicked
    ToggleSplit,
    ToggleList,
    TogglePanel,
    Search,
};

// What the frame knows around the viewer.
struct Around {
    std::span<const std::filesystem::path> posed_drop;  // files the harness poses as dragged over
    bool keycaps = true;         // key caps drawn on the buttons
    bool keyboard_free = true;   // no text field, dialog or search box holds the keyboard
    bool search_open = false;
};

// What the frame carries out after the viewer was drawn.
struct Asks {
    std::vector<Command> commands;
    std::vector<std::filesystem::path> dropped;  // files dropped on the window this frame
    bool renders = false;  // the photo in view was laid out: its render jobs are due
    bool loupe_alone = false;  // the grid is shown: only the loupe's render is due
    std::optional<grid::Outcome> grid;  // what the grid of a multiple selection saw
    std::optional<std::pair<session::PhotoId, photo_menu::Item>> menu;  // an item of the primary photo's menu
    std::optional<window::Rect> search_button;  // the search button, when drawn
};

// Draws the viewer in `rect` (points) inside the current toolkit window.
Asks contents(State& state, window::Context& ctx, const window::Rect& rect, const Around& around);

// The toolkit-less spinner: a three-quarter arc turning once a second.
void spinner(window::Context& ctx, window::Vec2 centre, float size, window::Color32 colour);

}  // namespace app::viewer
