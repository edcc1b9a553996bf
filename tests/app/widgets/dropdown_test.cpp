// The dropdown: arrow steps without wrap, the row nearest the pointer, and
// the face's Enter and toggling.
#include "app/widgets/dropdown.hpp"

#include <gtest/gtest.h>

#include "widget_frame.hpp"

namespace {

namespace dd = app::dropdown;
using widgets_testing::press;
using window::Key;

TEST(Dropdown, ArrowStepsClampAndStartFromTheEnds) {
    EXPECT_EQ(dd::step_index(std::nullopt, 4, +1), 0u);
    EXPECT_EQ(dd::step_index(std::nullopt, 4, -1), 3u);
    EXPECT_EQ(dd::step_index(std::nullopt, 4, +2), 1u);  // from before the first
    EXPECT_EQ(dd::step_index(3u, 4, +1), 3u);            // the last again: the caller sees no change
    EXPECT_EQ(dd::step_index(0u, 4, -2), 0u);
    EXPECT_EQ(dd::step_index(1u, 4, +2), 3u);
    EXPECT_EQ(dd::step_index(1u, 0, +1), std::nullopt);  // an empty list ignores the arrows
    EXPECT_EQ(dd::step_index(1u, 4, 0), std::nullopt);
}

TEST(Dropdown, NearestRowByHeightOnly) {
    const std::vector<dd::RowSpan> rows = {{10, 30}, {30, 50}, {54, 74}};
    EXPECT_EQ(dd::nearest_row(rows, 2.0f), 0u);    // the top margin lights the first row
    EXPECT_EQ(dd::nearest_row(rows, 90.0f), 2u);   // the bottom margin the last
    EXPECT_EQ(dd::nearest_row(rows, 30.0f), 0u);   // on a shared edge the earlier row
    EXPECT_EQ(dd::nearest_row(rows, 52.0f), 1u);   // a gap: equally far, the earlier
    EXPECT_EQ(dd::nearest_row(rows, 53.0f), 2u);
    EXPECT_EQ(dd::nearest_row({}, 10.0f), std::nullopt);
}

struct Stocks {
    widgets_testing::WidgetFrame w;
    std::optional<int> current = 1;
    dd::Picked<int> got;
    bool film = false;
    Stocks() {
        w.draw = [this](window::Context& ctx) {
            got = dd::dropdown<int>(
                ctx, "toning", current, {0, 1, 2}, [](const int& v) { return "Option " + std::to_string(v); }, film,
                [](const int& v) { return v == 0 ? std::string() : std::string("TAG"); }, std::nullopt);
        };
    }
};

TEST(Dropdown, AClickOpensTheListAndTheNearestRowIsReportedAndPicked) {
    Stocks s;
    s.w.frame();
    const window::Rect face = s.got.response.rect;
    EXPECT_FLOAT_EQ(face.width(), 400.0f - 20.0f - 8.0f) << "the width the window offers";
    s.w.click(face.center());
    s.w.frame();
    // The list lies under the face: the pointer low in it reports the last row.
    const window::Vec2 low{face.center().x, face.max.y + 66.0f};
    s.w.frame({window::PointerMoved{low}});
    EXPECT_EQ(s.got.hovered, 2);
    s.w.frame({widgets_testing::button(low, true)});
    EXPECT_EQ(s.got.picked, 2);
    s.w.frame({widgets_testing::button(low, false)});
    s.w.frame();
    s.w.frame({window::PointerMoved{low}});
    EXPECT_FALSE(s.got.hovered) << "the list closed with the pick";
}

TEST(Dropdown, EscapeClosesTheOpenList) {
    Stocks s;
    s.w.frame();
    const window::Rect face = s.got.response.rect;
    s.w.click(face.center());
    s.w.frame();
    const window::Vec2 in_list{face.center().x, face.max.y + 30.0f};
    s.w.frame({window::PointerMoved{in_list}});
    ASSERT_TRUE(s.got.hovered);
    s.w.frame({press(Key::Escape)});
    s.w.frame({window::KeyEvent{Key::Escape, false, false, {}}});
    EXPECT_FALSE(s.got.hovered);
}

TEST(Dropdown, TheFocusedFaceStepsAndEnterLeavesIt) {
    Stocks s;
    s.w.frame();
    s.w.memory().request_focus(s.got.response.id);
    s.w.frame({press(Key::ArrowDown), press(Key::ArrowRight)});
    EXPECT_EQ(s.got.picked, 2) << "+2, clamped to the last";
    s.current.reset();
    s.w.frame({window::KeyEvent{Key::ArrowDown, false, false, {}}});
    s.w.frame({press(Key::ArrowUp)});
    EXPECT_EQ(s.got.picked, 2) << "mixed: Up is the last";
    s.w.frame({press(Key::Enter, {.ctrl = true})});
    EXPECT_TRUE(s.w.memory().has_focus(s.got.response.id)) << "Ctrl+Enter is not the dropdown's";
    s.w.frame({press(Key::Enter)});
    EXPECT_FALSE(s.w.memory().focused());
}

}  // namespace
