#pragma once
// What a section's header band holds, left to right: the chevron that
// turns as the section opens, the title, the dim summary while folded, and
// at the right end the trailing part (the section's reset button, or the
// caller's widgets). Also the subheading that separates groups of rows in
// a section's body. The band around the row (its click area, highlight
// and rule) is section.hpp's.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "window/color_image.hpp"
#include "window/geometry.hpp"

struct ImDrawList;

namespace window {
class Context;
}

namespace app::section {

// Sizes in points.
inline constexpr float TITLE_SIZE = 15.0f;        // display family, strong text colour
inline constexpr float SUMMARY_SIZE = 12.0f;      // weak text colour
inline constexpr float SUMMARY_GAP = 6.0f;        // before the summary
inline constexpr float CHEVRON_BUTTON = 18.0f;    // wide (an indent), by ICON high
inline constexpr float ICON = 14.0f;
inline constexpr float CHEVRON_WIDTH = 1.5f;      // the stroke
inline constexpr float RESET_ICON = 14.0f;

// The chevron's three points around `centre` at `openness` (0 folded: it
// points right; 1 open: down; turning clockwise in between).
std::array<window::Vec2, 3> chevron_points(window::Vec2 centre, float openness);

// --- drawing (UI thread, inside a toolkit window) ---

// Paints the chevron as an open polyline 1.5 points wide (nothing when the
// colour is transparent).
void chevron(ImDrawList& painter, window::Vec2 centre, float openness, window::Color32 colour);

// What the header row reported.
struct RowReport {
    bool chevron_hovered = false;
    bool reset = false;     // the reset button was clicked
    float height = 0.0f;    // the row's height
};

// The header row at the layout cursor, `width` points wide; `openness`
// turns the chevron. `trailing` (when given and `show_trailing`) draws at
// the row's right end, right to left; `reset_enabled` draws the section's
// reset button there instead (inside a scope enabled only then).
struct RowInput {
    std::string_view title;
    std::optional<std::string_view> summary;  // the folded summary, when shown
    float openness = 1.0f;
    bool show_trailing = false;
    std::function<void()> trailing;           // the caller's header widgets
    bool reset_button = false;                // the trailing part is the reset button
    bool reset_enabled = false;
};
RowReport header_row(window::Context& ctx, const RowInput& row, float width);

// The reset button of a section titled `title`: the counter-clockwise arrow
// at 14 points in the text colour, no frame, its tip "Resets this section’s
// controls to their defaults", named "Reset {section}" to accessibility.
// True when clicked.
bool reset_button(window::Context& ctx, std::string_view title, bool enabled);

}  // namespace app::section

namespace app::widgets {

inline constexpr float SUBHEADING_GAP = 8.0f;       // above it, and from the text to its rule
inline constexpr float SUBHEADING_SIZE = 10.5f;
inline constexpr float SUBHEADING_SPACING = 0.8f;   // between letters

// The rule of a subheading whose label spans `label`: from 8 points after
// it to `right` at the label's middle (on a pixel row); none when the text
// leaves no room.
std::optional<std::pair<::window::Vec2, ::window::Vec2>> subheading_rule(const ::window::Rect& label, float right);

// A group heading in a section's body: the text upper-cased, small, spaced
// and dim, then a hairline to the area's right edge.
void subheading(::window::Context& ctx, std::string_view text);

}  // namespace app::widgets
