#pragma once
// Windows of their own beside the main one (Help, Settings, Report a
// Problem): native top-level windows of the same process that share the
// main window's GL objects (textures, the font atlas's texture), each with
// a toolkit context and an input of its own, drawn within the main
// window's frame.
//
//   window::SecondaryLook look{"settings", title, {480.0f, height}};
//   if (auto shown = window::secondary(ctx, look, [&] { draw_inside(); })) {
//       if (shown->close_requested) ...;
//   }
//
// A window lives while every frame draws it: after a frame of the main
// window that did not draw it, it is closed. Without a running window loop
// (tests, screens drawn without a window system) there are none.
#include <functional>
#include <optional>
#include <string_view>

#include "window/color_image.hpp"
#include "window/geometry.hpp"

namespace window {

class Context;

struct SecondaryLook {
    std::string_view id;           // which window, whatever its title
    std::string_view title;        // the window manager's title bar
    Vec2 inner_size;               // points; a new size keeps the window's top edge
    bool raise = false;            // to the front with the keyboard, this frame
    Color32 clear{30, 30, 30, 255};  // behind the contents
};

struct SecondaryShown {
    bool close_requested = false;  // the window manager's close button was used
    bool focused = false;          // the window has the keyboard
};

// Whether windows of their own can be opened now.
bool secondary_windows();

// Shows the window (made on first use, centred over the main window) and
// runs `contents` as its frame: the toolkit's current context is the
// window's own and ctx's input and pointer shape are the window's while it
// runs (its textures, fonts, memory and accessibility record stay ctx's).
// Shortcuts with Ctrl or Super that the window left untaken, outside a text
// field, go on to the main window's next frame. None when the window
// cannot be made; the caller draws it another way.
std::optional<SecondaryShown> secondary(Context& ctx, const SecondaryLook& look,
                                        const std::function<void()>& contents);

}  // namespace window
