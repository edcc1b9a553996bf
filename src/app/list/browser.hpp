#pragma once
// The photo list: the column of thumbnails at the left of the window, with
// each photo's name and film, its selection, the remove button on its
// thumbnail and its photo menu. Only the rows in sight are laid out and
// painted, so a list of thousands costs what its visible rows cost. Each
// drawn cell is a selectable item to accessibility, named with the photo's
// label and selected with it.
//
//   frame: outcome = browser(state, ctx)      (draws; changes nothing but
//          the list's own requests)
//          carry_out(state, platform, outcome) (clicks, removal, menu item)
//          update_thumbnails(state, outcome.drawn)
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/document/session/undo.hpp"
#include "app/list/photo_menu.hpp"
#include "window/context.hpp"
#include "window/geometry.hpp"
#include "window/input.hpp"

struct ImDrawList;
struct ImFont;

namespace app {
struct State;
class Platform;
}  // namespace app

namespace app::browser {

inline constexpr float PANEL_WIDTH = 150.0f;  // the photo panel at first
inline constexpr float PANEL_MIN = 120.0f;
inline constexpr float PANEL_MAX = 440.0f;

// What the list saw this frame, carried out after it was drawn.
struct Outcome {
    std::vector<session::PhotoId> drawn;    // cells laid out, in list order
    std::vector<session::PhotoId> clicked;  // cells clicked, in order
    std::optional<session::PhotoId> remove; // a remove button clicked
    window::Modifiers modifiers;            // held as the clicks came
    std::optional<std::pair<session::PhotoId, photo_menu::Item>> menu;  // an item of a photo menu
};

// Draws the list into the current toolkit window's content region (the
// photo panel): a vertical scroll area over the visible photos. Clears
// `reveal_primary` (scrolling the primary photo's cell into view) and takes
// a menu request for a cell it draws.
Outcome browser(State& state, window::Context& ctx);

// The clicks, in this order: a remove request alone (the photo leaves the
// list; the selection settles), else each clicked photo with Shift
// (extend to it), Ctrl (toggle it) or none (select it alone); then the menu
// item. Every change reveals the primary photo and ends a `solo` that is no
// longer primary.
void carry_out(State& state, Platform& platform, const Outcome& outcome);

// The thumbnail pipeline of the photos drawn: their small copies asked for
// (photos without a problem), a list render sent for each whose render was
// made with other settings than its own (once its small copy is there), and
// the small linear copies of every other file dropped.
void update_thumbnails(State& state, std::span<const session::PhotoId> drawn);

// The remove button over a thumbnail, named "Remove from List" to
// accessibility: true when clicked.
bool remove_button(window::Context& ctx, const window::Rect& image, session::PhotoId id);
// The variant number badge at an image's top left corner.
void variant_badge(ImDrawList& painter, ImFont* font, const window::Rect& image, std::uint32_t n);

// The colour of the changed dot for the accent in force: the accent's
// colour, (236, 236, 236) for the white one.
window::Color32 changed_dot_color();

}  // namespace app::browser
