#pragma once
// The strip of equal tabs across the full width (the Help window's tabs):
// 34 points high, each tab an interactive area ("panel_tab", index); the
// selected one filled (30, 30, 30) and labelled in the strong text colour,
// the others (20, 20, 20), lighter (36, 36, 36) under the pointer, with
// grey labels. UI thread.
#include <optional>
#include <span>
#include <string>

#include "window/fonts.hpp"

namespace app::panel_frame {

// Tab `i` of `count` across `width` points: its left and right edges,
// rounded to whole points.
std::pair<float, float> tab_edges(float width, std::size_t count, std::size_t i);

// Draws the strip at the cursor; the tab clicked this frame, if any.
std::optional<std::size_t> panel_tabs(window::Fonts& fonts, std::size_t selected, std::span<const std::string> labels);

}  // namespace app::panel_frame
