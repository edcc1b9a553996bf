#pragma once
// The secondary windows (Help, Settings, Report a Problem): windows of
// their own beside the main one, with the window manager's title bar, the
// given inner size and their own keyboard; a new height keeps the top edge
// where it is. Posed for a screenshot (or without a window system) each is
// a floating window inside the main one instead: a title bar that moves it
// and a close button, opening centred and kept inside the main window. The
// caller keeps whether a window is open (the frame draws it only then) and
// whether it is to come to the front.
//
// A window of its own is shown and painted under the surface lock, which
// is given up while its contents are built.
#include <cstdint>
#include <functional>
#include <string_view>

#include "window/geometry.hpp"

namespace window {
class Context;
}

namespace app::widgets::window {

// The open state of a secondary window: the frame draws the window while
// `open` is set and brings it to the front with the keyboard focus while
// `focus` is set.
struct Shown {
    bool open = false;   // the window is drawn
    bool focus = false;  // bring it to the front at its next drawing

    // Opens a closed window, or asks an open one to come to the front.
    void open_or_focus() {
        open = true;
        focus = true;
    }
};

// How the window's inside is filled.
enum class Inside : std::uint8_t {
    Panel,     // (30, 30, 30) to the edges, no margin: Help, Report a Problem
    Contents,  // the contents fill and space themselves: Settings
};

// What the window did this frame.
struct Drawn {
    bool closed = false;   // the user closed it: the caller clears its open flag
    bool focused = false;  // it has the keyboard (it is the front window)
};

// Draws the window `id` (fixed, whatever the title) titled `title`, its
// inside `inner_size` points (width, height) however the title bar is
// drawn; `raise` brings it to the front with the focus this frame;
// `floating` draws it inside the main window. Escape closes it once
// nothing in it took the key, and so does Ctrl+W in a window of its own.
Drawn secondary_window(::window::Context& ctx, std::string_view id, std::string_view title,
                       ::window::Vec2 inner_size, Inside inside, bool raise, bool floating,
                       const std::function<void()>& contents);

// Where a window of `size` at `pos` stands so that it stays inside `area`
// (the main window below its menu bar): moved in as little as it takes,
// its top-left corner first when it is larger than the area. A window that
// grows with its contents, or a main window made smaller, never leaves its
// title bar or its buttons out of reach.
::window::Vec2 kept_inside(::window::Vec2 pos, ::window::Vec2 size, const ::window::Rect& area);

// A window whose contents say how tall they need to be is resized when
// that differs from the kept height by more than half a point.
bool needs_resize(float kept_height, float needed_height);

}  // namespace app::widgets::window
