#pragma once
// The Help window's size and its toggle, apart from drawing. The window is
// 754 points wide; its height follows its content every frame, within the
// screen, and changes only by a whole point or more, so a content that
// settles does not make it tremble.
#include <optional>

#include "app/windows/help/tab.hpp"

namespace app::help {

inline constexpr float WINDOW_WIDTH = 754.0f;
inline constexpr float MARGIN = 16.0f;                                 // left and right of the body
inline constexpr float CONTENT_WIDTH = WINDOW_WIDTH - 2.0f * MARGIN;   // 722
inline constexpr float CARD_WIDTH = CONTENT_WIDTH - 2.0f * 12.0f;      // 698: a full-width card's inside
inline constexpr float SHORTCUT_CARD_WIDTH = 330.0f;
inline constexpr float START_HEIGHT = 640.0f;
inline constexpr float BAND_HEIGHT = 28.0f;                            // the title band
inline constexpr float TABS_HEIGHT = 34.0f;                            // the tab strip

// The tab on show after the Help command with `asked`: the same tab again
// closes the window (none), another opens or switches to it.
std::optional<HelpTab> after_help(std::optional<HelpTab> shown, HelpTab asked);

// The body's scroll area at most, in a window drawn inside the main window
// whose content is `main_height` points high: 0.9 of it less 120, within
// 240 to 700 points.
float inner_scroll_height(float main_height);

// The window's height for its content: whole points, rounded up, of `top`
// (down to the scroll area) + the scroll area's content + 16, at most the
// screen less 90 points when the screen's height is known.
float needed_height(float top, float content, std::optional<float> screen_height);

// Whether the window takes the new height: a change of a point or more.
bool refits(float kept, float needed);

}  // namespace app::help
