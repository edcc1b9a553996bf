// The photo list's geometry: columns and row heights from the panel's width,
// the rows in sight of a scroll position, the parts of a cell, and a name
// cut to one line.
#include "app/list/geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using app::browser::Geometry;
using window::Rect;

TEST(ListGeometry, ColumnsAndRowsFollowTheWidth) {
    struct Case {
        float width;
        std::uint32_t columns;
        float cell_width, row_height;
    };
    const Case cases[] = {
        {123.0f, 1, 123.0f, (123.0f - 12.0f) * 0.8f + 44.0f},  // narrower than a column: still one
        {150.0f, 1, 150.0f, 154.4f},
        {248.0f, 2, 124.0f, 133.6f},
        {440.0f, 3, 440.0f / 3.0f, (440.0f / 3.0f - 12.0f) * 0.8f + 44.0f},
    };
    for (const Case& c : cases) {
        const Geometry g = Geometry::of(c.width, 5);
        EXPECT_EQ(g.columns, c.columns) << c.width;
        EXPECT_FLOAT_EQ(g.cell_width, c.cell_width) << c.width;
        EXPECT_NEAR(g.row_height, c.row_height, 1e-4) << c.width;
        EXPECT_EQ(g.rows, (5 + c.columns - 1) / c.columns) << c.width;
    }
    // A width that is no number gives one column of nothing, never NaN.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), -30.0f, std::numeric_limits<float>::infinity()}) {
        const Geometry g = Geometry::of(bad, 3);
        EXPECT_EQ(g.columns, 1u);
        EXPECT_FALSE(std::isnan(g.row_height));
        EXPECT_EQ(g.cell_width, 0.0f);
    }
}

TEST(ListGeometry, OnlyTheRowsInSightAreShown) {
    // Two columns of 133.6-point rows, 2,000 photos: 1,000 rows.
    const Geometry g = Geometry::of(248.0f, 2000);
    auto shown = app::browser::shown_between(g, 0.0f, 600.0f);
    EXPECT_EQ(shown.begin, 0u);
    EXPECT_EQ(shown.end, 10u) << "rows 0 to 4 meet 0..600 (600 / 133.6 = 4.5)";
    shown = app::browser::shown_between(g, 13400.0f, 14000.0f);  // rows 100 to 104
    EXPECT_EQ(shown.begin, 200u);
    EXPECT_EQ(shown.end, 210u);
    // The last rows: the end stops at the photo count (an odd one in the last row).
    const Geometry odd = Geometry::of(248.0f, 1999);
    shown = app::browser::shown_between(odd, odd.height() - 200.0f, odd.height() + 500.0f);
    EXPECT_EQ(shown.end, 1999u);
    EXPECT_EQ(shown.begin, 1996u);
    // Scrolled past the end, above the top, or given no number: nothing odd.
    EXPECT_TRUE(app::browser::shown_between(g, 1e9f, 1e9f + 600.0f).empty());
    EXPECT_EQ(app::browser::shown_between(g, -500.0f, 100.0f).begin, 0u);
    EXPECT_TRUE(app::browser::shown_between(g, std::nanf(""), std::nanf("")).empty());
    EXPECT_TRUE(app::browser::shown_between(Geometry::of(248.0f, 0), 0.0f, 600.0f).empty());
}

TEST(ListGeometry, ACellsPartsAndPicture) {
    const Geometry g = Geometry::of(248.0f, 3);
    const Rect cell = g.cell({10.0f, 20.0f}, 2);  // the second row's first cell
    EXPECT_FLOAT_EQ(cell.min.x, 10.0f);
    EXPECT_FLOAT_EQ(cell.min.y, 20.0f + 133.6f);
    const auto parts = app::browser::cell_parts(cell);
    EXPECT_FLOAT_EQ(parts.box.width(), 112.0f);
    EXPECT_NEAR(parts.box.height(), 89.6f, 1e-4) << "0.8 of its width";
    EXPECT_FLOAT_EQ(parts.name_top, parts.box.max.y + 3.0f);
    EXPECT_FLOAT_EQ(parts.film_top, parts.box.max.y + 17.0f);
    EXPECT_FLOAT_EQ(parts.dot.x, parts.box.min.x + 2.0f);

    // A portrait sits centred in the 5:4 box with bars beside it.
    const Rect box{{0, 0}, {100, 80}};
    const Rect portrait = app::browser::image_rect(box, std::array<std::uint32_t, 2>{2000, 3000});
    EXPECT_FLOAT_EQ(portrait.height(), 80.0f);
    EXPECT_NEAR(portrait.width(), 53.333f, 1e-3);
    EXPECT_NEAR(portrait.center().x, 50.0f, 1e-4);
    EXPECT_EQ(app::browser::image_rect(box, std::nullopt), box);
    EXPECT_EQ(app::browser::image_rect(box, std::array<std::uint32_t, 2>{0, 10}), box);

    const Rect remove = app::browser::remove_button_rect(portrait);
    EXPECT_FLOAT_EQ(remove.max.x, portrait.max.x - 3.0f);
    EXPECT_FLOAT_EQ(remove.min.y, portrait.min.y + 3.0f);
    EXPECT_FLOAT_EQ(remove.width(), 18.0f);
    EXPECT_FLOAT_EQ(app::browser::badge_rect(portrait, 4.0f).width(), 18.0f) << "at least square";
    EXPECT_FLOAT_EQ(app::browser::badge_rect(portrait, 20.0f).width(), 30.0f);
}

TEST(ListGeometry, ALongNameIsCutToOneLineWithAnEllipsis) {
    // Every character is 6 points wide, the ellipsis too.
    auto measure = [](std::string_view t) {
        float n = 0;
        for (unsigned char c : t) n += (c & 0xC0) != 0x80 ? 6.0f : 0.0f;
        return n;
    };
    EXPECT_EQ(app::browser::fit_line("storm.jpg", 60.0f, measure), "storm.jpg");
    EXPECT_EQ(app::browser::fit_line("a-very-long-name.jpg", 60.0f, measure), "a-very-lo\u2026");
    EXPECT_EQ(app::browser::fit_line("\u00f1\u00f1\u00f1\u00f1\u00f1\u00f1", 24.0f, measure), "\u00f1\u00f1\u00f1\u2026")
        << "cut between whole characters";
    EXPECT_EQ(app::browser::fit_line("abc", 2.0f, measure), "\u2026");
}

}  // namespace
