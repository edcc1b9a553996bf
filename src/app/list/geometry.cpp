/*
 * Turns the list's width into columns and rows, finds the rows that meet the view, and places the
 * parts of one cell. Geometry::of comes first: cell positions and the visible range are both
 * derived from its result, so they agree only when taken from the same Geometry.
 */
#include "app/list/geometry.hpp"

#include <algorithm>
#include <cmath>

namespace app::browser {

namespace {

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// A row index for a position in the content, within 0..rows.
std::uint64_t row_at(float y, float row_height, std::uint64_t rows, bool up) {
    // The negated test also catches NaN. The bounds below are compared as doubles before the cast,
    // because converting a negative or too large value to an integer is undefined.
    if (!(row_height > 0.0f) || !std::isfinite(y)) return 0;
    const double r = up ? std::ceil(double(y) / row_height) : std::floor(double(y) / row_height);
    if (r <= 0.0) return 0;
    if (r >= double(rows)) return rows;
    return std::uint64_t(r);
}

}  // namespace

Geometry Geometry::of(float width, std::size_t count) {
    const float w = width > 0.0f && std::isfinite(width) ? width : 0.0f;
    Geometry g;
    g.count = count;
    g.columns = std::uint32_t(std::max(std::floor(w / COLUMN_WIDTH), 1.0f));
    g.cell_width = w / float(g.columns);
    g.row_height = (g.cell_width - 2.0f * CELL_INSET) * BOX_RATIO + TEXT_BELOW + CELL_INSET;
    // Rounds up for a part-filled last row: 300 points and 5 photos give 2 columns and (5 + 1) / 2
    // = 3 rows.
    g.rows = (count + g.columns - 1) / g.columns;
    return g;
}

Rect Geometry::cell(Vec2 origin, std::size_t index) const {
    const std::size_t column = index % columns;
    const std::size_t row = index / columns;
    const Vec2 min = origin + Vec2{float(column) * cell_width, float(row) * row_height};
    return Rect::from_min_size(min, {cell_width, row_height});
}

Shown shown_between(const Geometry& g, float top, float bottom) {
    const std::uint64_t first = row_at(top, g.row_height, g.rows, false);
    // The top rounds down and the bottom up, so rows cut by an edge count: with 148-point rows,
    // 300 to 900 gives rows 2 up to but not including 7.
    const std::uint64_t last = row_at(bottom, g.row_height, g.rows, true);
    if (last <= first) return {};
    // The min leaves out the empty places of a short last row.
    return {std::size_t(first * g.columns), std::min(std::size_t(last * g.columns), g.count)};
}

Cell cell_parts(const Rect& cell) {
    Cell c;
    const Vec2 min = cell.min + Vec2{CELL_INSET, CELL_INSET};
    // Clamped to the top left corner, so a tiny cell gives an empty box and not an inverted one.
    const Vec2 max{std::max(cell.max.x - CELL_INSET, min.x), std::max(cell.max.y - TEXT_BELOW, min.y)};
    c.box = {min, max};
    c.name_top = max.y + NAME_BELOW;
    c.film_top = max.y + FILM_BELOW;
    c.dot = {min.x + DOT_RADIUS, max.y + 10.0f};
    return c;
}

Rect image_rect(const Rect& box, std::optional<std::array<std::uint32_t, 2>> size) {
    if (!size || (*size)[0] == 0 || (*size)[1] == 0) return box;
    const float w = float((*size)[0]);
    const float h = float((*size)[1]);
    // The tighter side decides: 6000 × 4000 in a 130 × 104 box becomes about 130 × 86.7.
    const float scale = std::min(box.width() / w, box.height() / h);
    return Rect::from_center_size(box.center(), {finite_or_zero(w * scale), finite_or_zero(h * scale)});
}

Rect remove_button_rect(const Rect& image) {
    const Vec2 max{image.max.x - 3.0f, image.min.y + 3.0f + REMOVE_SIZE};
    return {{max.x - REMOVE_SIZE, image.min.y + 3.0f}, max};
}

Rect badge_rect(const Rect& image, float text_width) {
    const Vec2 min = image.min + Vec2{3.0f, 3.0f};
    // Text 6 points wide gets the minimum of 18, text 12 wide gets 22.
    return Rect::from_min_size(min, {std::max(finite_or_zero(text_width) + 10.0f, BADGE_HEIGHT), BADGE_HEIGHT});
}

}  // namespace app::browser
