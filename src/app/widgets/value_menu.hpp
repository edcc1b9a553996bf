#pragma once
// A compact button that shows a row's value with a small chevron and opens
// a menu of round preset values; the menu's entries and what a choice does
// belong to the calling row.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "window/color_image.hpp"

namespace window {
class Context;
}

namespace app::widgets {

inline constexpr float VALUE_MENU_TEXT = 13.0f;  // points, the button font

// The button's width for a text `text_width` wide: ceil(text + 26), at least 54.
float value_menu_width(float text_width);

enum class MenuLook : std::uint8_t {
    Idle,     // at rest
    Hovered,  // under the pointer
    Pressed,  // held, focused or clicked this frame
};
struct MenuColours {
    ::window::Color32 fill;
    ::window::Color32 text;  // and the chevron
};
MenuColours menu_colours(MenuLook look);

// Draws the button at the layout cursor (a combo box named by `face` to
// accessibility); while its menu is open, `body`
// draws the entries inside it (a click on an entry should close the menu:
// ImGui::CloseCurrentPopup()).
void value_menu(::window::Context& ctx, std::string_view face, const std::function<void()>& body);

// What the entries of an open value menu reported this frame, by index.
struct EntryPick {
    std::optional<std::size_t> chosen;   // clicked (the menu closes)
    std::optional<std::size_t> hovered;  // under the pointer, when none was clicked
};
// One plain button per text inside the open menu, all as wide as the
// widest text needs (the menu has no width of its own to fill).
EntryPick value_menu_entries(::window::Context& ctx, const std::vector<std::string>& texts);

}  // namespace app::widgets
