#pragma once
// The pieces of the empty viewer (the clickable drop area and its corner
// marks) and the decoder of the pictures compiled into the program (the
// icon of the alerts, the tour's pictures).
#include <cstdint>
#include <span>
#include <string_view>

#include "window/color_image.hpp"
#include "window/geometry.hpp"

namespace window {
class Context;
}

struct ImDrawList;

namespace app::cover {

enum class Format : std::uint8_t {
    Png,   // the icons and marks
    Jpeg,  // the tour's photos (sRGB, RGB or grey)
};

// A picture stored in the program, as straight-alpha RGBA. It is part of
// the program, so it always decodes: a failure stops the program with "the
// images it decodes are compiled into the app".
window::ColorImage decode(std::span<const std::uint8_t> bytes, Format format);

// The drop area: the whole rectangle answers the pointer under the id
// "open" of the current toolkit window; the pointing hand while hovered. It
// is a button named `label` to accessibility.
struct Response {
    bool hovered = false;
    bool clicked = false;  // with the primary button
};
Response open_area(window::Context& ctx, const window::Rect& rect, std::string_view label);

// The eight corner marks of a box (two 18-point segments from each corner
// along its edges) stroked `width` points wide in `color` (straight alpha).
void paint_corners(ImDrawList& painter, const window::Rect& box, window::Color32 color, float width);

}  // namespace app::cover
