/*
 * Checks the viewer's geometry and texts as plain calculations: the bottom row, zoom labels, photo
 * tags, the drop area and the text tone for a background. Rectangles go in and come out in points,
 * so the expected numbers follow from margins, gaps and minimum sizes.
 */
#include "app/viewer/layout.hpp"

#include <gtest/gtest.h>

#include "i18n/i18n.hpp"

namespace app::viewer::layout {
namespace {

TEST(BottomRow, ButtonsFromBothEndsAndTheLineBetween) {
    Rect area{{100, 0}, {1100, 800}};
    BottomRow row = bottom_row(area, 40, 70, false, false);
    EXPECT_EQ(row.zoom, (Rect{{110, 764}, {162, 790}})) << "at least 52 wide";
    EXPECT_EQ(row.spinner, (Vec2{174, 777}));
    EXPECT_EQ(row.original, (Rect{{1020, 764}, {1090, 790}}));
    EXPECT_EQ(row.split, (Rect{{990, 764}, {1016, 790}}));
    EXPECT_EQ(row.search, (Rect{{960, 764}, {986, 790}}));
    EXPECT_EQ(row.shot_line, (Rect{{186, 764}, {956, 790}}));
    BottomRow keys = bottom_row(area, 80, 70, true, true);
    EXPECT_FLOAT_EQ(keys.zoom.width(), 80);
    EXPECT_FLOAT_EQ(keys.split.width(), 40);
    EXPECT_FLOAT_EQ(keys.search.width(), 40);
    EXPECT_FLOAT_EQ(bottom_row(area, 80, 70, true, false).search.width(), 26) << "no plain key, no key cap";
}

TEST(ZoomTexts, LabelAndMenu) {
    i18n::set_language(i18n::Lang::English);
    EXPECT_EQ(zoom_label(std::nullopt), "Fit");
    EXPECT_EQ(zoom_label(1.0f), "100 %");
    EXPECT_EQ(zoom_label(0.5f), "50 %");
    EXPECT_EQ(zoom_label(1.25f), "125 %");
    // 0.3 has no exact float form, and the label prints the product without rounding it to a whole
    // percent.
    EXPECT_EQ(zoom_label(0.3f), "30.000002 %") << "the shortest form that reads back as 0.3 × 100 in floats";
    auto menu = zoom_menu();
    ASSERT_EQ(menu.size(), 6u);
    EXPECT_EQ(menu[0].label, "Fit");
    EXPECT_FALSE(menu[0].level);
    EXPECT_EQ(menu[3].label, "100 %");
    EXPECT_EQ(menu[5].level, 4.0f);
}

TEST(Tag, StepsAsideForCornerButtonsAndNeedsRoom) {
    Rect area{{0, 0}, {800, 600}};
    // Index 0 is the list button at the left and index 1 the panel button at the right; the checks
    // below rely on that order.
    auto avoid = corner_buttons(area, false);
    // A right tag at the top right meets the panel button and moves left of it.
    auto right = tag_box(area, true, 50, area, avoid);
    ASSERT_TRUE(right);
    // The tag is 50 + 14 = 64 wide and would sit at 728..792, across the panel button at 764..790,
    // so it ends at 756 instead.
    EXPECT_FLOAT_EQ(right->max.x, avoid[1].min.x - 8);
    EXPECT_FLOAT_EQ(right->height(), 18);
    EXPECT_FLOAT_EQ(right->min.y, 8);
    // A left tag clears the list button.
    auto left = tag_box(area, false, 50, area, avoid);
    ASSERT_TRUE(left);
    EXPECT_FLOAT_EQ(left->min.x, avoid[0].max.x + 8);
    // Lower down nothing is in the way.
    Rect photo{{100, 200}, {700, 500}};
    auto free = tag_box(photo, true, 50, photo, avoid);
    ASSERT_TRUE(free);
    EXPECT_EQ(*free, (Rect{{628, 208}, {692, 226}}));
    // A sliver of a split view: the tag does not fit and is not drawn.
    Rect sliver{{100, 200}, {150, 500}};
    // The strip is 50 wide and the tag 64, so an empty result comes back and callers must test for
    // it.
    EXPECT_FALSE(tag_box(sliver, false, 50, sliver, avoid));
}

TEST(DropArea, BoxAndColoursByBackground) {
    Rect area{{0, 0}, {1064, 864}};
    // The white passed here does not reach the first line, which stays at 165; in the hovered case
    // below the passed colour is used.
    DropArea a = drop_area(area, 5, false, {255, 255, 255, 255});
    EXPECT_FLOAT_EQ(a.box.width(), 640);
    EXPECT_FLOAT_EQ(a.box.height(), 640 / 1.5f);
    EXPECT_EQ(a.box.center(), area.center());
    EXPECT_EQ(a.corners, (Color32{108, 108, 108, 255}));
    EXPECT_EQ(a.first_line, (Color32{165, 165, 165, 255}));
    EXPECT_EQ(a.second_line, (Color32{143, 143, 143, 255}));
    DropArea hover = drop_area(area, 5, true, {250, 250, 250, 255});
    EXPECT_EQ(hover.first_line, (Color32{250, 250, 250, 255}));
    EXPECT_EQ(hover.corners, (Color32{165, 165, 165, 255}));
    DropArea mid = drop_area(area, 30, false, {});
    EXPECT_EQ(mid.first_line, (Color32{255, 255, 255, 255}));
    // Colours here are premultiplied, so 128 in all four channels is half-transparent white.
    EXPECT_EQ(mid.corners, (Color32{128, 128, 128, 128}));
    DropArea light = drop_area(area, 60, true, {});
    EXPECT_EQ(light.second_line, (Color32{0, 0, 0, 255}));
    EXPECT_EQ(light.corners, (Color32{0, 0, 0, 204}));
    DropArea flat = drop_area(Rect{{0, 0}, {2000, 300}}, 5, false, {});
    // The height 300 less 64 leaves 236, and the 3:2 shape then gives a width of 354, well below
    // the 640 of the large area.
    EXPECT_FLOAT_EQ(flat.box.width(), 1.5f * 236) << "a low area limits by its height";
}

TEST(DropArea, CornerMarksOverlapOnSmallBoxes) {
    // Two marks of 18 need 36 along a side, more than the 30 or 20 available, so they overlap
    // rather than shrink.
    auto marks = corner_marks(Rect{{0, 0}, {30, 20}});
    EXPECT_EQ(marks[0].to, (Vec2{18, 0}));
    EXPECT_EQ(marks[7].to, (Vec2{30, 2}));
    for (const Segment& s : marks) {
        // Adding both distances gives the length because a mark runs along one axis, leaving the
        // other distance at zero.
        float length = std::abs(s.to.x - s.from.x) + std::abs(s.to.y - s.from.y);
        EXPECT_FLOAT_EQ(length, 18);
    }
}

TEST(TextTone, ByLightness) {
    // Each limit belongs to the upper range: 25 is already white text and 50 already black.
    EXPECT_EQ(tone_of(24.9f), TextTone::Theme);
    EXPECT_EQ(tone_of(25), TextTone::White);
    EXPECT_EQ(tone_of(50), TextTone::Black);
}

}  // namespace
}  // namespace app::viewer::layout
