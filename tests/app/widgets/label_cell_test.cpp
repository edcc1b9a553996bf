// The label cell and the reset row: colours, the key cap's room, and the
// double click that resets only a row that offers it.
#include "app/widgets/label_cell.hpp"

#include <gtest/gtest.h>

#include "widget_frame.hpp"

namespace {

namespace w = app::widgets;

// Pins the colour and spacing helpers to exact values, then drives reset_row through simulated
// pointer frames. The draw callback runs in each frame and adds the row's reset flag to a counter,
// so a flag left standing would count again. The same clicks are replayed for three Changed
// states, each with a new WidgetFrame.
TEST(LabelCell, ColoursAndRoom) {
    EXPECT_EQ(w::label_colour(true), (window::Color32{165, 165, 165, 255}));
    EXPECT_EQ(w::label_colour(false), (window::Color32{140, 140, 140, 217}));
    EXPECT_EQ(w::dot_colour(0), (window::Color32{236, 236, 236, 255}));
    EXPECT_EQ(w::dot_colour(1), (window::Color32{224, 168, 74, 255}));
    // An index of 9 gets the same colour as index 0.
    EXPECT_EQ(w::dot_colour(9), (window::Color32{236, 236, 236, 255}));
    EXPECT_FLOAT_EQ(w::key_cap_room(std::nullopt), 0.0f);
    EXPECT_FLOAT_EQ(w::key_cap_room(4.0f), 21.0f);   // the 15-point minimum and 6
    // Above the minimum the cap is 8 wider than the argument: 12 + 8 + 6 = 26.
    EXPECT_FLOAT_EQ(w::key_cap_room(12.0f), 26.0f);
}

TEST(ResetRow, ADoubleClickOnTheNameResetsForOneFrameWhereTheRowOffersIt) {
    for (w::Changed changed : {w::Changed::Yes, w::Changed::No, w::Changed::Absent}) {
        widgets_testing::WidgetFrame f;
        bool reset = false;
        int resets = 0;
        int controls = 0;
        f.draw = [&](window::Context& ctx) {
            w::reset_row(ctx, "Paper", changed, reset, "The paper.", [&] { ++controls; });
            resets += reset;
        };
        const window::Vec2 name{30, 30};
        f.frame({window::PointerMoved{name}});
        // Frames 0.05 apart keep both presses close enough to count as a double click.
        for (int i = 0; i < 2; ++i) {
            f.frame({widgets_testing::button(name, true)}, 0.05);
            f.frame({widgets_testing::button(name, false)}, 0.05);
        }
        f.frame();
        EXPECT_EQ(resets, changed == w::Changed::Absent ? 0 : 1) << int(changed);
        // One move, four button frames and one idle frame make 6.
        EXPECT_EQ(controls, 6) << "the control is drawn once a frame";
        // A double click beside a short name does nothing.
        resets = 0;
        const window::Vec2 beside{110, 30};
        f.frame({window::PointerMoved{beside}});
        for (int i = 0; i < 2; ++i) {
            f.frame({widgets_testing::button(beside, true)}, 0.05);
            f.frame({widgets_testing::button(beside, false)}, 0.05);
        }
        EXPECT_EQ(resets, 0);
    }
}

}  // namespace
