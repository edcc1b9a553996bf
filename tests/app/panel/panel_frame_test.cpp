/*
 * Checks the geometry of a tabbed panel as plain numbers, with no window or drawing. Tab edges and
 * widths are computed from lengths alone, while the folder outline takes an optional tab and a box
 * and returns one path of points around both. The outline tests look for chosen points on that
 * path and count its points, so a change to the corner radius or to the steps per corner shows up
 * here.
 */
#include "app/panel/panel_frame.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace app::panel_frame;
using window::Rect;
using window::Vec2;

TEST(PanelTabs, EqualTabsOnWholePoints) {
    // Edges are rounded, not widths: 100.33 and 200.67 become 100 and 201, so the tabs are 100,
    // 101 and 100 wide and still fill 301.
    EXPECT_EQ(tab_edges(0, 301, 3), (std::vector<float>{0, 100, 201, 301}));
    EXPECT_EQ(tab_edges(10, 340, 2), (std::vector<float>{10, 180, 350}));
    EXPECT_TRUE(tab_edges(0, 100, 0).empty());
}

TEST(Folder, TabWidthsWithAndWithoutKeyCaps) {
    const std::vector<float> labels = {50.2f, 30.0f};
    const std::vector<std::optional<float>> keys = {7.0f, std::nullopt};
    // A key cap adds its own width plus 8, and 6 more: 50.2 + 22 + 15 + 6 = 93.2, rounded up to
    // 94.
    EXPECT_EQ(tab_widths(labels, keys), (std::vector<float>{std::ceil(50.2f + 22 + 15 + 6), 52}));
    const std::vector<std::optional<float>> wide = {20.0f, std::nullopt};
    EXPECT_EQ(tab_widths(labels, wide)[0], std::ceil(50.2f + 22 + 28 + 6));
    const std::vector<std::optional<float>> none(2);
    EXPECT_EQ(tab_widths(labels, none), (std::vector<float>{73, 52})) << "hidden key caps make tabs narrower";
}

// Corner points are computed in floats, so they are matched within a thousandth.
bool has(const std::vector<Vec2>& path, Vec2 p) {
    for (const Vec2& q : path)
        if (std::fabs(q.x - p.x) < 1e-3f && std::fabs(q.y - p.y) < 1e-3f) return true;
    return false;
}

TEST(Folder, OutlineAroundTheSelectedTab) {
    const Rect box{{0, 26}, {300, 126}};
    const Rect tab{{60, 0}, {140, 26}};
    const std::vector<Vec2> path = folder_outline(tab, box);
    // The path runs half a point inside the edges: 60 becomes 60.5 and 26 becomes 26.5.
    EXPECT_EQ(path.front().x, 60.5f);
    EXPECT_EQ(path.front().y, 26.5f);
    // Up the tab's left side, over its rounded top, down its right side.
    EXPECT_TRUE(has(path, {60.5f, 6.5f}));
    EXPECT_TRUE(has(path, {66.5f, 0.5f}));
    EXPECT_TRUE(has(path, {133.5f, 0.5f}));
    EXPECT_TRUE(has(path, {139.5f, 26.5f}));
    // Rounded box corners, the top-left one too (the tab starts away from it).
    EXPECT_TRUE(has(path, {299.5f, 32.5f}));
    EXPECT_TRUE(has(path, {293.5f, 125.5f}));
    EXPECT_TRUE(has(path, {0.5f, 119.5f}));
    EXPECT_TRUE(has(path, {6.5f, 26.5f}));
    EXPECT_FALSE(has(path, {0.5f, 26.5f}));
    // The start, seven points for each of the tab's two top corners, the tab's right foot, then
    // seven for each box corner: 44.
    EXPECT_EQ(path.size(), 1u + 7 + 7 + 1 + 7 + 7 + 7 + 7);
    // Repeated points would make segments without a direction.
    for (std::size_t i = 1; i < path.size(); ++i)
        EXPECT_GE(std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y), 0.01f);
}

TEST(Folder, SquareCornersWhereRoundOnesCannotBe) {
    const Rect box{{0, 26}, {300, 126}};
    const std::vector<Vec2> flush = folder_outline(Rect{{0.5f, 0}, {80, 26}}, box);
    EXPECT_TRUE(has(flush, {0.5f, 26.5f})) << "the first tab flush with the box: a square corner";
    EXPECT_FALSE(has(flush, {6.5f, 26.5f}));

    const Rect low{{0, 26}, {300, 36}};
    const std::vector<Vec2> square = folder_outline(std::nullopt, low);
    // The inset box is 9 points tall, less than the 12 that two corners of radius 6 need.
    EXPECT_EQ(square, (std::vector<Vec2>{{0.5f, 26.5f}, {299.5f, 26.5f}, {299.5f, 35.5f}, {0.5f, 35.5f}}));

    const std::vector<Vec2> alone = folder_outline(std::nullopt, box);
    EXPECT_EQ(alone.size(), 28u) << "no tab: the box alone with its four rounded corners";
    EXPECT_TRUE(has(alone, {0.5f, 32.5f}));
}

}  // namespace
