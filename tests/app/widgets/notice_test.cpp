// The notice: where its box stands over the viewer and how its time runs.
#include <gtest/gtest.h>

#include "app/widgets/notice.hpp"

namespace app::notice {
namespace {

// Checks the notice's geometry and its clock as plain calculations, with no window drawn. The wrap
// width bounds the message, and layout then places the box, message and optional label from the
// measured sizes. Time is passed to tick by hand, so each expected remainder follows from the
// calls before it.
TEST(NoticeLayout, TopCentreOfTheViewerWithTheButtonAtItsRight) {
    const window::Rect viewer{{0, 30}, {1000, 800}};
    // 124 points stay free, and the label's width comes off too: 1000 - 124 - 100 = 776.
    EXPECT_EQ(wrap_width(1000.0f, 0.0f), 876.0f);
    EXPECT_EQ(wrap_width(1000.0f, 100.0f), 776.0f);
    EXPECT_EQ(wrap_width(200.0f, 0.0f), MIN_WRAP) << "never narrower than 120 points";

    const Layout plain = layout(viewer, {200, 14}, std::nullopt);
    // The box is 200 + 24 wide around the viewer's centre at 500, hence 388 to 612.
    EXPECT_EQ(plain.box, (window::Rect{{388, 42}, {612, 68}})) << "26 high for one line, 12 below the top";
    EXPECT_EQ(plain.message, (window::Vec2{400, 48}));
    EXPECT_FALSE(plain.label);

    const Layout with = layout(viewer, {200, 16}, 80.0f);
    EXPECT_FLOAT_EQ(with.box.width(), 200 + 80 + 12 + 24);
    ASSERT_TRUE(with.label);
    EXPECT_FLOAT_EQ(with.label->max.x, with.box.max.x - 12);
    EXPECT_FLOAT_EQ(with.label->min.x - 12, with.message.x + 200) << "12 between the message and the label";

    const Layout tall = layout(viewer, {120, 48}, std::nullopt);
    EXPECT_EQ(tall.box.height(), 60.0f) << "a wrapped message: its height + 12";
}

TEST(NoticeTime, RunsOnlyWhileSeen) {
    Notice n = Notice::of("Saved: storm.jpg", 4.0, false);
    EXPECT_TRUE(tick(n, 10.0, true).stays) << "the first drawing counts nothing";
    EXPECT_DOUBLE_EQ(n.left, 4.0);
    tick(n, 11.0, true);
    EXPECT_DOUBLE_EQ(n.left, 3.0);
    // Hovered, or the window in the background, for a minute: nothing runs.
    for (double t = 12.0; t <= 70.0; t += 1.0) EXPECT_TRUE(tick(n, t, false).stays);
    EXPECT_DOUBLE_EQ(n.left, 3.0);
    // Unseen ticks still move the last time on; otherwise 71 - 11 = 60 seconds would end the
    // notice here.
    const Tick back = tick(n, 71.0, true);
    EXPECT_TRUE(back.stays);
    EXPECT_DOUBLE_EQ(n.left, 2.0) << "only the second since the last frame counts";
    EXPECT_DOUBLE_EQ(back.repaint_after, 2.0) << "a frame comes when its time is up";
    // 73 - 71 uses up the 2 seconds left.
    EXPECT_FALSE(tick(n, 73.0, true).stays);

    Notice replaced = Notice::of("Exported 3 photos", 8.0, true);
    EXPECT_FALSE(replaced.last_tick) << "a new notice starts with its full time";
}

}  // namespace
}  // namespace app::notice
