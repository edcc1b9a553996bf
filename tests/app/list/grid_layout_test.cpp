// The grid's layout in the viewer of a 1000 × 600 window less its margins
// (968 × 568 points): rows of photos at their own aspects, the more cell
// past twelve, and the render sizes of the cells.
#include "app/list/grid_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using window::Rect;

const Rect AREA{{16, 16}, {984, 584}};  // 968 × 568

// The rows of a layout: how many cells each row holds, top to bottom.
std::vector<int> rows_of(const std::vector<Rect>& cells) {
    std::vector<int> rows;
    float top = std::numeric_limits<float>::quiet_NaN();
    for (const Rect& r : cells) {
        if (r.min.y != top) rows.push_back(0);
        top = r.min.y;
        ++rows.back();
    }
    return rows;
}

TEST(GridLayout, WorkedExamples) {
    struct Case {
        const char* name;
        std::vector<float> aspects;
        std::vector<int> rows;
        float height;
    };
    const std::vector<Case> cases = {
        {"two landscapes share a row (two rows allow only 280)", {1.5f, 1.5f}, {2}, 320.0f},
        {"three take two rows of 280 (one row allows only 211.6)", {1.5f, 1.5f, 1.5f}, {2, 1}, 280.0f},
        {"twelve: three rows of four", std::vector<float>(12, 1.5f), {4, 4, 4}, 157.33f},
        {"a portrait beside a landscape", {0.667f, 1.5f}, {2}, 443.0f},
    };
    for (const Case& c : cases) {
        const auto cells = app::grid::layout(c.aspects, AREA);
        ASSERT_EQ(cells.size(), c.aspects.size()) << c.name;
        EXPECT_EQ(rows_of(cells), c.rows) << c.name;
        EXPECT_NEAR(cells[0].height(), c.height, 0.1f) << c.name;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            EXPECT_NEAR(cells[i].width(), cells[i].height() * c.aspects[i], 1e-3) << c.name;
            EXPECT_GE(cells[i].min.x, AREA.min.x - 1e-3) << c.name;
            EXPECT_LE(cells[i].max.x, AREA.max.x + 1e-3) << c.name;
            EXPECT_GE(cells[i].min.y, AREA.min.y - 1e-3) << c.name;
            EXPECT_LE(cells[i].max.y, AREA.max.y + 1e-3) << c.name;
        }
    }
    EXPECT_NEAR(app::grid::tallest_in_rows(std::vector<float>(3, 1.5f), 1, 968, 568), 211.56f, 0.01f);
}

TEST(GridLayout, RowsAreCentredAndGapsAreEight) {
    const auto cells = app::grid::layout(std::vector<float>(3, 1.5f), AREA);
    // Two rows of 280 and one gap: 568 high, the whole area.
    EXPECT_NEAR(cells[0].min.y, 16.0f, 1e-3);
    EXPECT_NEAR(cells[2].min.y - cells[0].max.y, 8.0f, 1e-3);
    EXPECT_NEAR(cells[1].min.x - cells[0].max.x, 8.0f, 1e-3);
    EXPECT_NEAR((cells[0].min.x + cells[1].max.x) / 2.0f, AREA.center().x, 1e-3);
    EXPECT_NEAR(cells[2].center().x, AREA.center().x, 1e-3) << "the lone photo of the last row, centred";
}

TEST(GridLayout, EdgeCases) {
    EXPECT_TRUE(app::grid::layout({}, AREA).empty());
    EXPECT_EQ(app::grid::tallest_in_rows({}, 1, 968, 568), 568.0f) << "no cell: as tall as the area";
    // A photo wider than the area gets a row of its own, as wide as the area.
    const auto wide = app::grid::layout(std::vector<float>{20.0f}, AREA);
    EXPECT_NEAR(wide[0].width(), 968.0f, 1e-2);
    // An aspect that is no number counts as 1.5; an area of no size gives
    // cells of no size, never NaN.
    const auto odd = app::grid::layout(std::vector<float>{std::nanf(""), -2.0f}, AREA);
    EXPECT_NEAR(odd[0].width(), odd[0].height() * 1.5f, 1e-3);
    for (const Rect& area : {Rect{{0, 0}, {0, 0}}, Rect{{0, 0}, {std::nanf(""), 100.0f}}}) {
        for (const Rect& r : app::grid::layout(std::vector<float>(3, 1.5f), area)) {
            EXPECT_FALSE(std::isnan(r.min.x) || std::isnan(r.max.y));
            EXPECT_EQ(r.width(), 0.0f);
        }
    }
    EXPECT_EQ(app::grid::aspect_of(std::nullopt), 1.5f);
    EXPECT_EQ(app::grid::aspect_of(std::array<std::uint32_t, 2>{0, 100}), 1.5f);
    EXPECT_FLOAT_EQ(app::grid::aspect_of(std::array<std::uint32_t, 2>{4000, 6000}), 4000.0f / 6000.0f);
}

TEST(GridLayout, TwelveCellsAtMost) {
    struct Case {
        std::size_t selected, photos, more;
    };
    for (const Case c : {Case{2, 2, 0}, Case{12, 12, 0}, Case{13, 11, 2}, Case{500, 11, 489}}) {
        const auto cells = app::grid::cells_for(c.selected);
        EXPECT_EQ(cells.photos, c.photos) << c.selected;
        EXPECT_EQ(cells.more, c.more) << c.selected;
    }
}

TEST(GridLayout, RenderSizesFollowFiveSteps) {
    struct Case {
        float pixels;
        std::uint32_t side;
    };
    for (const Case c : {Case{100, 320}, Case{320, 320}, Case{320.5f, 480}, Case{800, 800}, Case{801, 1024},
                         Case{5000, 1024}, Case{std::nanf(""), 1024}}) {
        EXPECT_EQ(app::grid::render_side(c.pixels), c.side) << c.pixels;
    }
    using Size = std::array<std::uint64_t, 2>;
    EXPECT_EQ(app::grid::output_size(640, {1024, 683}), (Size{640, 427}));
    EXPECT_EQ(app::grid::output_size(1024, {320, 213}), (Size{320, 213})) << "a source is never enlarged";
    EXPECT_EQ(app::grid::output_size(320, {3000, 2}), (Size{320, 1})) << "each side at least 1";
    EXPECT_EQ(app::grid::output_size(320, {0, 0}), (Size{1, 1}));
}

}  // namespace
