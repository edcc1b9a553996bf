#pragma once
// The window's one transient message: a short text in a rounded box at the
// top centre of the viewer that fades by itself, with an optional "Show in
// Folder" button for the file last exported. A new notice replaces the old
// one. The frame draws it over the viewer and counts its time down only
// while the user can see it: the window has focus, the pointer is not on
// it, and no alert or close question is waiting.
#include <optional>
#include <string>

#include "window/geometry.hpp"

namespace window {
class Context;
}

namespace app::notice {

struct Notice {
    std::optional<double> last_tick;  // input time of the last frame that drew it; none until drawn
    std::string text;                 // already filled in from the catalog
    double left = 4.0;                // seconds it still stays on screen
    bool show_finder = false;         // offer "Show in Folder" for the last file exported

    // A fresh notice (not drawn yet).
    static Notice of(std::string text, double seconds, bool show_finder) {
        return Notice{std::nullopt, std::move(text), seconds, show_finder};
    }
};

// Sizes in points.
inline constexpr float TEXT_SIZE = 13.0f;   // message and button label
inline constexpr float MARGIN = 12.0f;      // inside the box, left and right; the box below the viewer's top
inline constexpr float MIN_HEIGHT = 26.0f;
inline constexpr float ROUNDING = 7.0f;
inline constexpr float MIN_WRAP = 120.0f;

// The message's wrap width in a viewer `viewer_width` wide beside a button
// `button_width` wide (the label + 12; 0 without the button).
float wrap_width(float viewer_width, float button_width);

struct Layout {
    window::Rect box;
    window::Vec2 message;               // the message's top-left corner
    std::optional<window::Rect> label;  // the button's label, right-aligned 12 from the box's edge
};
// The box for a wrapped message of `message_size` and a button label of
// `label_width` (none without the button), at the top centre of `viewer`.
Layout layout(const window::Rect& viewer, window::Vec2 message_size, std::optional<float> label_width);

// One frame's countdown at input time `now`; `runs` when the user can see
// it. False once its time is up (the caller removes it); otherwise
// `repaint_after` says when it next needs a frame.
struct Tick {
    bool stays = true;
    double repaint_after = 0.0;
};
Tick tick(Notice& notice, double now, bool runs);

// --- drawing (UI thread, inside the viewer's toolkit window) ---

struct Response {
    bool hovered = false;         // the pointer is on the box or the button
    bool show_in_folder = false;  // the button was clicked
};

// Paints the notice over `viewer` and senses the pointer on it. The box is
// a label with a polite live region, the button a button, to accessibility.
Response draw(::window::Context& ctx, const window::Rect& viewer, const Notice& notice);

}  // namespace app::notice
