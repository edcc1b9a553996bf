/*
 * Stateless arithmetic for the Help window: which tab a command leaves showing, and how tall the
 * window should be.
 */
#include "app/windows/help/fit.hpp"

#include <algorithm>
#include <cmath>

namespace app::help {

std::optional<HelpTab> after_help(std::optional<HelpTab> shown, HelpTab asked) {
    if (shown == asked) return std::nullopt;
    return asked;
}

// A main window of 600 points gives 540 - 120 = 420; at 400 or less the result stays at 240.
float inner_scroll_height(float main_height) { return std::clamp(0.9f * main_height - 120.0f, 240.0f, 700.0f); }

float needed_height(float top, float content, std::optional<float> screen_height) {
    float height = top + content + MARGIN;
    if (screen_height) height = std::min(height, *screen_height - 90.0f);
    return std::ceil(height);
}

bool refits(float kept, float needed) { return std::fabs(needed - kept) >= 1.0f; }

}  // namespace app::help
