#pragma once
// The split view's divider: a 12-point handle over the viewer's height that
// moves the divider between the original (left) and the film (right).
#include <optional>

#include "window/context.hpp"
#include "window/geometry.hpp"

namespace app::viewer {

inline constexpr float SPLIT_MIN = 0.02f;
inline constexpr float SPLIT_MAX = 0.98f;
inline constexpr float HANDLE_WIDTH = 12.0f;

// The divider for a pointer at `x` over `viewer`: its fraction of the
// width, clamped to 0.02..0.98; none for a pointer or a viewer that gives
// no finite fraction.
std::optional<float> split_at(float x, const window::Rect& viewer);

// Draws the handle at divider `x` (points) and moves `split` while it is
// dragged (the line follows from the next frame); to accessibility an area
// named as the split button is.
void split_handle(window::Context& ctx, const window::Rect& viewer, float x, std::optional<float>& split);

}  // namespace app::viewer
