#pragma once
// The one popup list or menu of a widget, anchored under it and toggled by
// clicks on it: the toolkit closes an open popup on the press of a click
// outside it, so the widget remembers whether its popup was open when the
// press came and does not open it again on the release.
#include <cstdint>

#include "app/widgets/response.hpp"
#include "window/geometry.hpp"

namespace window {
class Context;
}

namespace app::widgets::popup {

// Opens or closes the popup `popup_id` on a click of `anchor`.
void toggle_on_click(::window::Context& ctx, std::uint64_t popup_id, const Response& anchor);
bool is_open(std::uint64_t popup_id);
void open(std::uint64_t popup_id);
void close(std::uint64_t popup_id);

// Where a popup `width` × `height` (0: not known yet) opens by its face
// `anchor` within `display`: under the face, or above it when the whole
// list does not fit below and there is more room above; never taller than
// the room on its side (the rest scrolls) nor out at the right.
struct Place {
    float x = 0.0f;
    float y = 0.0f;           // the top edge, or the bottom edge when above
    bool above = false;
    float max_height = 0.0f;
};
inline constexpr float GAP = 2.0f;          // between the face and the list
inline constexpr float EDGE = 4.0f;         // kept free at the window's edges
inline constexpr float MIN_HEIGHT = 40.0f;  // however little room there is
Place placement(const ::window::Rect& display, const ::window::Rect& anchor, float width, float height);

// Begins the popup by `anchor` (see placement) at least `min_width` wide;
// true while it is open, then end() must follow. The list's rectangle and
// the height its contents want are remembered for the next frame.
bool begin(::window::Context& ctx, std::uint64_t popup_id, const ::window::Rect& anchor, float min_width);
void end(::window::Context& ctx, std::uint64_t popup_id);
// The rectangle the popup's window took in the last frame it was drawn.
bool last_rect(::window::Context& ctx, std::uint64_t popup_id, ::window::Rect& out);

}  // namespace app::widgets::popup
