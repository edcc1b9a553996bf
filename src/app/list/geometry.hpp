#pragma once
// The photo list's geometry, computed each frame from the width of the
// panel's content: how many columns of cells, how tall a row is, which rows
// meet the visible part of the scroll area, and where the parts of one cell
// lie. Every size is in points; nothing here reads the toolkit.
//
//   columns = max(floor(W / 124), 1)      cell width = W / columns
//   row height = (cell width - 12) × 0.8 + 44
//
// A cell is the thumbnail box (6 points in, 5:4 of the cell's width less 12)
// above a name line and a film line.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "window/geometry.hpp"

namespace app::browser {

using window::Rect;
using window::Vec2;

inline constexpr float COLUMN_WIDTH = 124.0f;  // a column needs this much
inline constexpr float CELL_INSET = 6.0f;      // the box from the cell's edges
inline constexpr float TEXT_BELOW = 38.0f;     // the box's bottom from the cell's
inline constexpr float BOX_RATIO = 0.8f;       // box height per box width
inline constexpr float NAME_BELOW = 3.0f;      // the name line's top under the box
inline constexpr float FILM_BELOW = 17.0f;     // the film line's top under the box
inline constexpr float TEXT_SIZE = 11.0f;      // both lines
inline constexpr float TEXT_MARGIN = 20.0f;    // a line is the cell's width less this
inline constexpr float DOT_RADIUS = 2.0f;
inline constexpr float REMOVE_SIZE = 18.0f;    // the remove button, 3 points in from the top right
inline constexpr float BADGE_HEIGHT = 18.0f;   // the variant badge, 3 points in from the top left

// The columns and rows for a panel `width` points wide holding `count`
// photos. A width that is not a positive finite number counts as 0 (one
// column of width 0), so no size derived from it is NaN.
struct Geometry {
    std::uint32_t columns = 1;
    float cell_width = 0.0f;
    float row_height = 0.0f;
    std::uint64_t rows = 0;
    std::size_t count = 0;

    static Geometry of(float width, std::size_t count);

    // The content's height: rows × row height.
    float height() const { return float(rows) * row_height; }
    // The cell of photo `index` with the content's top left at `origin`.
    Rect cell(Vec2 origin, std::size_t index) const;
};

// The photos whose rows meet the part of the content from `top` to `bottom`
// (points from the content's top): [begin, end) in list positions.
struct Shown {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool empty() const { return begin >= end; }
};
Shown shown_between(const Geometry& geometry, float top, float bottom);

// The parts of one cell.
struct Cell {
    Rect box;            // the thumbnail box
    float name_top = 0;  // the name line's top
    float film_top = 0;  // the film line's top
    Vec2 dot;            // the changed dot's centre
};
Cell cell_parts(const Rect& cell);

// The picture's rectangle in the box: the photo's `size` (width, height in
// pixels) scaled to fit and centred; the whole box when the size is unknown
// or has a zero side.
Rect image_rect(const Rect& box, std::optional<std::array<std::uint32_t, 2>> size);

// The remove button at the image's top right corner.
Rect remove_button_rect(const Rect& image);
// The variant badge at the image's top left corner for a number whose text
// is `text_width` points wide.
Rect badge_rect(const Rect& image, float text_width);

}  // namespace app::browser

namespace app::browser {

// A text cut to one line of at most `max_width` points, measured with
// `width_of`: the whole text when it fits, else the longest start of it
// (whole characters) followed by "…"; "…" alone when not even one
// character fits.
template <class Measure>
std::string fit_line(std::string_view text, float max_width, Measure&& width_of);

}  // namespace app::browser

#include "app/list/fit_line.inl"
