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

// Begins the popup under `anchor` at least `min_width` wide; true while it
// is open, then end() must follow. The list's rectangle is remembered for
// the next frame.
bool begin(::window::Context& ctx, std::uint64_t popup_id, const ::window::Rect& anchor, float min_width);
void end(::window::Context& ctx, std::uint64_t popup_id);
// The rectangle the popup's window took in the last frame it was drawn.
bool last_rect(::window::Context& ctx, std::uint64_t popup_id, ::window::Rect& out);

}  // namespace app::widgets::popup
