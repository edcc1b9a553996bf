#pragma once
// The small white icons of the Settings window's toolbar and the search
// box, drawn from src/app/windows/icons/*.svg (rsvg-convert -w 64 -h 64)
// and compiled in; each is painted tinted, any size.
#include <cstdint>

#include "window/color_image.hpp"
#include "window/geometry.hpp"

struct ImDrawList;

namespace window {
class Context;
}

namespace app::icons {

enum class Icon : std::uint8_t {
    MagnifyingGlass,    // the search box's field
    GearSix,            // the General pane
    FilmStrip,          // the Films pane
    SlidersHorizontal,  // the Defaults pane
};

// Paints the icon into `rect`, its white multiplied by `tint`. The texture
// is made on first use and kept in the interface's memory.
void paint(window::Context& ctx, ImDrawList& painter, Icon icon, const window::Rect& rect, window::Color32 tint);

}  // namespace app::icons
