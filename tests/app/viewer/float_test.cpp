/*
 * Checks the buttons that float over the viewer: colours for each look, sizes with and without a
 * key cap, and the icons that show whether a side panel is open. The functions take plain numbers
 * and rectangles, so no window or font is needed.
 */
#include "app/viewer/float.hpp"

#include <gtest/gtest.h>

namespace app::float_ {
namespace {

TEST(FloatButton, ColoursOfEachLook) {
    Colors normal = colors(Look::Normal);
    EXPECT_EQ(normal.background, (Color32{0, 0, 0, 160}));
    EXPECT_FALSE(normal.outline);
    EXPECT_EQ(normal.key, (Color32{165, 165, 165, 165}));
    Colors hovered = colors(Look::Hovered);
    EXPECT_EQ(hovered.background, (Color32{0, 0, 0, 200}));
    EXPECT_EQ(hovered.outline, (Color32{150, 150, 150, 150}));
    EXPECT_EQ(hovered.key, (Color32{179, 179, 179, 179}));
    Colors selected = colors(Look::Selected);
    EXPECT_EQ(selected.background, (Color32{222, 222, 222, 255}));
    EXPECT_EQ(selected.content, (Color32{24, 24, 24, 255}));
    // The key colour is the content colour at 0.7 with alpha scaled too: 24 becomes 16.8, rounded
    // to 17, and 255 becomes 179.
    EXPECT_EQ(selected.key, (Color32{17, 17, 17, 179}));
    EXPECT_EQ(key_color({255, 255, 255, 255}), (Color32{179, 179, 179, 179})) << "178.5 rounds up";
}

TEST(FloatButton, WidthsAndCornerButtons) {
    EXPECT_FLOAT_EQ(text_width(30, std::nullopt), 50);
    // A key cap adds its own width and 6 more: 50 + 8 + 6 = 64. The menu form is 12 wider still.
    EXPECT_FLOAT_EQ(text_width(30, 8.0f), 64);
    EXPECT_FLOAT_EQ(menu_width(30, 8.0f), 76);
    EXPECT_EQ(list_button({100, 50}, false), (Rect{{110, 60}, {136, 86}}));
    EXPECT_EQ(list_button({100, 50}, true), (Rect{{110, 60}, {150, 86}}));
    Rect viewer{{0, 0}, {800, 600}};
    EXPECT_EQ(panel_button(viewer, false), (Rect{{764, 10}, {790, 36}}));
    // The right edge stays at 790, 10 in from the viewer, so the wider button with a key grows to
    // the left, from 764 to 750.
    EXPECT_EQ(panel_button(viewer, true), (Rect{{750, 10}, {790, 36}}));
}

TEST(FloatButton, TogglesFillTheirOwnSide) {
    Rect b{{0, 0}, {26, 26}};
    ToggleIcon list = list_icon(b, true);
    ASSERT_TRUE(list.filled);
    EXPECT_EQ(*list.filled, (Rect{{5, 7}, {10.5f, 19}})) << "the list's part is on the left";
    EXPECT_FLOAT_EQ(list.divider_x, 10.5f);
    ToggleIcon panel = panel_icon(b, true);
    // Mirrors the list icon: its part is 5.5 wide, from 5 to 10.5, and this one runs from 21 - 5.5
    // = 15.5 to 21.
    EXPECT_EQ(*panel.filled, (Rect{{15.5f, 7}, {21, 19}}));
    EXPECT_FALSE(panel_icon(b, false).filled) << "an empty outline while hidden";
    EXPECT_EQ(panel.outline, (Rect{{5, 7}, {21, 19}}));
    EXPECT_EQ(dimmed({235, 235, 235, 235}), (Color32{141, 141, 141, 141}));
}

}  // namespace
}  // namespace app::float_
