#pragma once
// The widgets' common sensing: a rectangle registered with the toolkit under
// an identity, what the pointer did to it, and the program's own keyboard
// focus (see window/memory.hpp), which a click on a focusable widget takes.
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "app/widgets/response.hpp"
#include "window/geometry.hpp"

namespace window {
class Context;
}

namespace app::widgets {

enum class Sense : std::uint8_t {
    Hover,          // only hovering (tooltips of inert areas)
    Click,          // clicks and drags
    ClickAndFocus,  // clicks, drags, and the keyboard focus on a press
    Focus,          // the keyboard focus only (given by the focus order), no clicks
};

// The identity of `salt` under the toolkit's current id stack.
std::uint64_t id_of(std::string_view salt);

// Registers `rect` under `id` in the current toolkit window and senses it.
// Nothing answers in a disabled area (the response says so).
Response interact(::window::Context& ctx, std::uint64_t id, const ::window::Rect& rect, Sense sense);

// Allocates `size` at the layout cursor (one item of the current line).
::window::Rect allocate(::window::Vec2 size);

// Whether the drawing area is enabled (not inside a disabled scope).
bool area_enabled();
// The rectangle the current window clips to.
::window::Rect clip_rect();
// The style's interact height (20 points in the window's style).
float interact_height();
// The width left on the current line.
float available_width();

// Puts the current toolkit window right above the highest of the windows
// named `below` (those drawn so far), and under every other window: a grip
// over the main window's border stays under the secondary windows, popups
// and menus that open over it.
void raise_just_above(std::initializer_list<std::string_view> below);

// Narrows the current area's right edge to `right` (points) while it lives:
// what is drawn meanwhile takes its width from there.
class RightEdge {
public:
    explicit RightEdge(float right);
    ~RightEdge();
    RightEdge(const RightEdge&) = delete;
    RightEdge& operator=(const RightEdge&) = delete;

private:
    float m_work = 0.0f;
    float m_content = 0.0f;
};

}  // namespace app::widgets
