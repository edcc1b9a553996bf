#pragma once
// The photo menu: the context menu of one photo, shared by the photo list,
// the grid and the viewer. On a photo of the selection it acts on the whole
// selection (its texts count the selected photos); on any other photo, on
// that photo alone.
//
//   figures(state, id) -> entries(...) -> menu_items() draws them -> the
//   caller keeps the chosen Item and calls carry_out() after drawing
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/document/session/undo.hpp"
#include "window/geometry.hpp"

namespace app {
struct State;
class Platform;
}  // namespace app

namespace app::photo_menu {

enum class Item : std::uint8_t {
    CopySettings = 0,   // this photo's settings and style to the clipboard
    PasteSettings = 1,  // the clipboard onto the selection, or onto this photo
    NewVariant = 2,     // a fresh variant of the selection (this photo first selected alone)
    CloneVariant = 3,   // a copy of the selection
    Remove = 4,         // the selection, or this photo, out of the list
    ShowInFolder = 5,   // the file in the desktop's file manager
};
inline constexpr std::uint8_t NONE = 255;  // no item chosen
inline constexpr float MIN_WIDTH = 180.0f;

// What the menu of one photo counts and allows.
struct Figures {
    std::uint64_t count = 1;     // the photos it acts on
    bool can_vary = true;        // variants can be made of them
    bool has_clipboard = false;  // settings were copied
};
// For photo `id`: in the selection, the selected count and whether the
// selection can have variants; otherwise 1, and whether it is not a
// hand-over copy.
Figures figures(const State& state, session::PhotoId id);

// One item as the menu shows it.
struct Entry {
    Item item = Item::CopySettings;
    std::string text;
    std::optional<std::string> shortcut;     // the command table's, at the right
    std::optional<std::string> disabled_tip; // shown on hover while disabled
    bool enabled = true;
    bool separator_before = false;
};
// The six items, top to bottom, their plural texts for `count`.
std::vector<Entry> entries(const Figures& figures);

// Draws the items into the open popup; the index of the one clicked, else NONE.
std::uint8_t menu_items(const Figures& figures);

// Attaches the menu to the toolkit's last item: a context menu opened by a
// secondary click at the pointer, or with `by_request` a drop-down below
// `below` (opened by whoever asked). The item chosen this frame, if any.
std::optional<Item> attach(const char* popup_id, const Figures& figures, bool by_request, const window::Rect& below);

// Carries the chosen item out for photo `id` (nothing for a photo no longer
// in the session).
void carry_out(State& state, Platform& platform, session::PhotoId id, Item item);

}  // namespace app::photo_menu
