#pragma once
// The tour's inside for one frame, painted into the modal's content
// rectangle: the photo at the left (the next one fading in over it), and
// the step's column at the right with its title, text, photo credit,
// progress and buttons. UI thread.
#include <optional>
#include <string>

#include "app/windows/tour/slideshow.hpp"
#include "app/windows/tour/tour.hpp"
#include "window/context.hpp"

namespace app::tour {

struct Painted {
    std::optional<Answer> answer;     // a button clicked this frame
    std::optional<std::string> link;  // the credit's link to open (with its referral query)
};

// Paints the tour at `content` (the modal's inside, its exact size) for the
// slide on show; photos are uploaded into the tour's slots on first use.
Painted paint(window::Context& ctx, Tour& tour, const window::Rect& content, const Slide& slide);

// One paragraph of tour text, words wrapping within the column's width.
void body(window::Fonts& fonts, std::string_view text, float width);

}  // namespace app::tour
