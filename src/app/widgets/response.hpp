#pragma once
// What a widget reports about its interactive part in the frame it was
// drawn: its identity (the keyboard focus is kept by it), its rectangle and
// what the pointer and keyboard did to it.
#include <cstdint>

#include "window/geometry.hpp"

namespace app::widgets {

struct Response {
    std::uint64_t id = 0;       // the widget's identity
    ::window::Rect rect;        // in points
    bool enabled = true;        // drawn in an enabled area
    bool hovered = false;       // the pointer is over it (and nothing covers it)
    bool clicked = false;       // a primary click (press and release on it) this frame
    bool double_clicked = false;  // the second click of a double click this frame
    bool pressed = false;       // the primary button went down on it this frame
    bool held = false;          // the primary button is held on it (a drag)
    bool changed = false;       // its value changed this frame
    bool focused = false;       // it has the keyboard focus
};

}  // namespace app::widgets
