#pragma once
// The grid of a multiple selection, laid out: the selected photos side by
// side in justified rows, each cell as tall as its row and as wide as its
// photo's aspect allows. Sizes in points; nothing here reads the toolkit.
//
// Packing at a row height h: each cell is h × aspect wide; a cell joins the
// current row while the row (with 8-point gaps) still fits the width, else
// it opens a new row. The layout tries one row, then two, three ... and
// adopts a row count only when its tallest fitting height beats the best so
// far by more than a fifth, so a few photos stay large.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "window/geometry.hpp"

namespace app::grid {

using window::Rect;

inline constexpr float MARGIN = 16.0f;     // between the viewer's edges and the grid
inline constexpr float GAP = 8.0f;         // between cells, across and down
inline constexpr float TALLER = 1.2f;      // a row count is adopted above this gain
inline constexpr int BISECTIONS = 16;
inline constexpr float DEFAULT_ASPECT = 1.5f;  // a photo whose size is unknown
inline constexpr std::size_t MAX_CELLS = 12;
inline constexpr std::array<std::uint32_t, 5> RENDER_SIDES = {320, 480, 640, 800, 1024};

// The aspect of a photo of that size: width / height when both are above
// zero, else DEFAULT_ASPECT.
float aspect_of(std::optional<std::array<std::uint32_t, 2>> size);

// How many rows the cells take at row height `h` in a width `W`.
std::size_t rows_at(std::span<const float> aspects, float h, float W);

// The tallest row height at which the cells fit in at most `rows` rows of
// width W within a height H; 0 when nothing fits.
float tallest_in_rows(std::span<const float> aspects, std::size_t rows, float W, float H);

// One rectangle per aspect, in order, inside `area`; none for no aspects.
// An aspect that is not a positive finite number counts as DEFAULT_ASPECT,
// and an area without a positive finite size gives cells of no size at its
// centre.
std::vector<Rect> layout(std::span<const float> aspects, const Rect& area);

// Which photos get a cell: with at most 12 every one; with more the first
// 11, and a twelfth "more" cell for the rest.
struct Cells {
    std::size_t photos = 0;  // the first `photos` ids get a cell each
    std::size_t more = 0;    // how many the more cell stands for; 0: no more cell
};
Cells cells_for(std::size_t selected);

// The long side a cell renders at for a cell of `pixels` on its long side:
// the first of RENDER_SIDES that holds it, else the last.
std::uint32_t render_side(float pixels);
// The output size for a source of `source` pixels at that side: never
// enlarged, each side at least 1, rounded halves away from zero.
std::array<std::uint64_t, 2> output_size(std::uint32_t side, std::array<std::uint32_t, 2> source);

}  // namespace app::grid
