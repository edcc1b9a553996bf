/*
 * Turns photo aspects and an area into cell rectangles, and picks the cell count and render size
 * that go with them. layout() asks tallest_in_rows() for the best height at each row count, which
 * probes heights with rows_at(); the winning height is then packed again to place the cells. Both
 * packings must break rows by the same test, or the height found no longer matches the rows drawn.
 * The functions work on their arguments alone and keep no state.
 */
#include "app/list/grid_layout.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace app::grid {

namespace {

bool positive(float v) { return v > 0.0f && std::isfinite(v); }

float usable(float aspect) { return positive(aspect) ? aspect : DEFAULT_ASPECT; }

}  // namespace

float aspect_of(std::optional<std::array<std::uint32_t, 2>> size) {
    if (!size || (*size)[0] == 0 || (*size)[1] == 0) return DEFAULT_ASPECT;
    return float((*size)[0]) / float((*size)[1]);
}

// The first cell opens a row even when wider than W, so the count alone does not prove that a cell
// fits; tallest_in_rows() caps h by the widest cell for that.
std::size_t rows_at(std::span<const float> aspects, float h, float W) {
    std::size_t rows = 0;
    float row = 0.0f;
    for (std::size_t i = 0; i < aspects.size(); ++i) {
        const float w = h * usable(aspects[i]);
        if (i > 0 && W >= row + GAP + w) {
            row += GAP + w;
        } else {
            ++rows;
            row = w;
        }
    }
    return rows;
}

float tallest_in_rows(std::span<const float> aspects, std::size_t rows, float W, float H) {
    if (rows == 0 || !positive(W) || !positive(H)) return 0.0f;
    float widest = FLT_MIN;
    for (float a : aspects) widest = std::max(widest, usable(a));
    // Two upper bounds: the rows and their gaps must fit H, and the widest cell must fit W.
    float hi = std::min((H - float(rows - 1) * GAP) / float(rows), W / widest);
    if (!(hi > 0.0f)) return 0.0f;
    if (rows_at(aspects, hi, W) <= rows) return hi;
    float lo = 0.0f;
    for (int i = 0; i < BISECTIONS; ++i) {
        const float mid = (lo + hi) / 2.0f;
        if (rows_at(aspects, mid, W) > rows) hi = mid;
        else lo = mid;
    }
    // lo is the last height that passed the test, or 0 if none did; hi may still need too many
    // rows.
    return lo;
}

std::vector<Rect> layout(std::span<const float> aspects, const Rect& area) {
    std::vector<Rect> out;
    if (aspects.empty()) return out;
    const float W = area.width();
    const float H = area.height();
    float h = tallest_in_rows(aspects, 1, W, H);
    for (std::size_t r = 2; r <= aspects.size(); ++r) {
        const float t = tallest_in_rows(aspects, r, W, H);
        // Two photos of aspect 1.5 in 800 x 600: one row reaches about 264, two rows 296. 296 is
        // below 1.2 x 264 = 316.8, so one row stays.
        if (t > TALLER * h) h = t;
    }
    const window::Vec2 centre = positive(W) && positive(H) ? area.center() : area.min;

    // Packed at h: each cell's row and its left edge within the row.
    struct Placed {
        std::size_t row = 0;
        float x = 0.0f;
        float w = 0.0f;
    };
    std::vector<Placed> placed;
    std::vector<float> widths;
    placed.reserve(aspects.size());
    for (std::size_t i = 0; i < aspects.size(); ++i) {
        const float w = h * usable(aspects[i]);
        if (i > 0 && W >= widths.back() + GAP + w) {
            placed.push_back({widths.size() - 1, widths.back() + GAP, w});
            widths.back() += GAP + w;
        } else {
            widths.push_back(w);
            placed.push_back({widths.size() - 1, 0.0f, w});
        }
    }
    const float block = (h + GAP) * float(widths.size()) - GAP;
    const float first_top = centre.y - block / 2.0f;
    out.reserve(placed.size());
    for (const Placed& p : placed) {
        // Each row is centred by its own width, so a short last row sits in the middle.
        const float left = centre.x - widths[p.row] / 2.0f + p.x;
        const float top = first_top + float(p.row) * (h + GAP);
        out.push_back(Rect{{left, top}, {left + p.w, top + h}});
    }
    return out;
}

Cells cells_for(std::size_t selected) {
    if (selected <= MAX_CELLS) return {selected, 0};
    // The more cell takes a photo's place: 13 selected give 11 photos and 2 more.
    return {MAX_CELLS - 1, selected - (MAX_CELLS - 1)};
}

std::uint32_t render_side(float pixels) {
    for (std::uint32_t side : RENDER_SIDES) {
        if (pixels <= float(side)) return side;
    }
    return RENDER_SIDES.back();
}

std::array<std::uint64_t, 2> output_size(std::uint32_t side, std::array<std::uint32_t, 2> source) {
    const std::uint32_t long_side = std::max(source[0], source[1]);
    if (long_side == 0) return {1, 1};
    // Capping side at the source's long side prevents enlarging: 6000 x 4000 at 640 gives 640 x
    // 427, while 300 x 200 stays as it is.
    const double factor = double(std::min(side, long_side)) / double(long_side);
    auto scaled = [&](std::uint32_t v) { return std::max<std::uint64_t>(std::uint64_t(std::llround(factor * v)), 1); };
    return {scaled(source[0]), scaled(source[1])};
}

}  // namespace app::grid
