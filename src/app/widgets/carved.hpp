#pragma once
// The carved knob of a slider rail: an 11 × 17 point cap with a vertical
// grey gradient on a soft shadow, deeper while dragged.
#include <cstdint>

#include "window/color_image.hpp"

struct ImDrawList;

namespace app::widgets::carved {

enum class CapState : std::uint8_t {
    Rest = 0,     // at rest
    Hovered = 1,  // under the pointer
    Dragged = 2,  // being dragged
};

struct Gradient {
    ::window::Color32 top;
    ::window::Color32 bottom;
};
Gradient gradient(CapState state);

// The colour of a point of the cap `t` of the way down (0..1), with the
// coverage `alpha` of an anti-aliased edge (0..255) and the opacity factor,
// premultiplied, as the cap's mesh is recoloured.
::window::Color32 cap_colour(CapState state, float t, std::uint8_t alpha, float opacity);

// Paints the cap centred on (cx, cy), faded by `opacity` (0.55 for a mixed row).
void paint_cap(ImDrawList& painter, CapState state, float cx, float cy, float opacity);

}  // namespace app::widgets::carved
