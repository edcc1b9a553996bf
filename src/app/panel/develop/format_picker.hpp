#pragma once
// The film format's control at the top of the Negative section: a block of
// three rows whose left column shows the row's label, the current format's
// name and size, and whose right part is a strip of five film frames drawn
// to scale, from the pocket 110 frame to the 4×5″ sheet. A click on a frame,
// or an arrow key while the block has the focus, chooses a format; the
// frame under the pointer is reported for the preview. It changes nothing
// itself. The strip's layout is pure.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/panel/develop/edit.hpp"
#include "app/widgets/response.hpp"
#include "film/params.hpp"
#include "window/geometry.hpp"

namespace window {
class Context;
}

namespace app::panel::format {

using film::params::FilmFormat;

inline constexpr std::size_t COUNT = 5;
// Frame widths and heights in millimetres, in format order.
inline constexpr std::array<float, COUNT> FRAME_WIDTH = {17, 18, 36, 56, 120};
inline constexpr std::array<float, COUNT> FRAME_HEIGHT = {13, 24, 24, 56, 95};
inline constexpr std::array<float, COUNT> RAISE = {1, 5, 5, 1, 1};
inline constexpr std::array<float, COUNT> FOCUS_MARGIN = {3, 7, 7, 3, 3};
inline constexpr float CELL_GAP = 6.0f;
inline constexpr float LEFT_COLUMN = 108.0f;

// The strip in `available` points: the scale (points per millimetre, from
// 0.44 down by 0.01 while the strip is too wide, not below about 0.2), the
// cells' widths max(scale × frame + 4, 20) and the strip's total with its
// four gaps.
struct StripLayout {
    float scale = 0.44f;
    std::array<float, COUNT> widths{};
    float total = 0.0f;
};
StripLayout strip_layout(float available);

// A frame's rectangle in its cell: centred on `cx`, standing on the
// baseline `bottom_line` lifted by its raise, to whole points.
::window::Rect frame_rect(std::size_t format, float scale, float cx, float bottom_line);

// The short text, the name and the size of a format.
struct Texts {
    std::string short_text;
    std::string name;
    std::string size;
};
Texts texts(FilmFormat format);

// The block's height: three rows of `ih` with two gaps of `sp`.
float block_height(float ih, float sp);

struct Result {
    widgets::Response response;         // the block, focusable
    mixed::Picked<FilmFormat> picked;   // chosen, or hovered when nothing was chosen
    bool reset = false;                 // the label was double-clicked (with a changed state)
};

// `current` none: the photos hold several formats. `changed` as a reset
// row's: false at the default, true away from it, none without a reset.
Result format_picker(::window::Context& ctx, std::optional<FilmFormat> current, std::string_view label,
                     std::string_view tip, std::optional<bool> changed, const std::optional<std::string>& key_letter);

// The line under the picker.
void format_separator(::window::Context& ctx);

}  // namespace app::panel::format
