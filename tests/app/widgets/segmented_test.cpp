// The segmented control: its widths, where the arrows lead, and what a
// click and the pointer report.
#include "app/widgets/segmented.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "widget_frame.hpp"

namespace {

namespace seg = app::widgets::segmented;

TEST(Segmented, SegmentWidths) {
    struct Case {
        std::vector<float> labels;
        float available;
        std::vector<float> widths;
    };
    const std::vector<Case> cases = {
        {{30, 40, 100}, 250, {54, 64, 124}},  // one label needs more than the share; all fit
        {{20, 25}, 201, {98, 97}},            // the equal share, the point left over to the left
        {{100, 100}, 150, {72, 72}},          // cannot all fit: equal shares
        {{}, 100, {96}},                      // an empty list: one element
        {{10, 10}, 2, {0, 0}},                // no room
        {{10}, std::nanf(""), {0}},           // a width that is not a number counts as 0
    };
    for (const Case& c : cases) EXPECT_EQ(seg::segment_widths(c.labels, c.available), c.widths);
}

TEST(Segmented, ArrowTargets) {
    EXPECT_EQ(seg::step_target(std::nullopt, 3, +1), 0u);  // mixed: first forward
    EXPECT_EQ(seg::step_target(std::nullopt, 3, -1), 2u);  // last backward
    EXPECT_EQ(seg::step_target(2u, 3, +1), 2u);            // the end again
    EXPECT_EQ(seg::step_target(0u, 3, -1), 0u);
    EXPECT_EQ(seg::step_target(0u, 3, +2), 2u);
    EXPECT_EQ(seg::step_target(1u, 3, 0), std::nullopt);
    EXPECT_EQ(seg::step_target(std::nullopt, 0, +1), std::nullopt);
}

TEST(Segmented, ClickPicksAndThePointerHovers) {
    widgets_testing::WidgetFrame w;
    const std::vector<std::pair<int, std::string>> options = {{1, "Glossy"}, {2, "Matte"}};
    std::optional<int> current = 2;
    seg::Segmented<int> got;
    w.draw = [&](window::Context& ctx) { got = seg::mixed_segmented(ctx, current, options); };
    w.frame();
    EXPECT_FLOAT_EQ(got.rect.min.x, 20.0f);
    EXPECT_FLOAT_EQ(got.rect.height(), 20.0f);
    const window::Vec2 second{got.rect.max.x - 30.0f, got.rect.center().y};
    w.frame({window::PointerMoved{second}});
    EXPECT_EQ(got.hovered, 2) << "the selected segment is reported under the pointer";
    EXPECT_FALSE(got.picked);
    const window::Vec2 first{got.rect.min.x + 30.0f, got.rect.center().y};
    w.frame({window::PointerMoved{first}});
    w.frame({widgets_testing::button(first, true)});
    w.frame({widgets_testing::button(first, false)});
    EXPECT_EQ(got.picked, 1);
    EXPECT_FALSE(got.hovered);
    // Mixed, focused: Right picks the first option.
    current.reset();
    w.memory().request_focus(got.track);
    w.frame({widgets_testing::press(window::Key::ArrowRight)});
    EXPECT_EQ(got.picked, 1);
}

}  // namespace
