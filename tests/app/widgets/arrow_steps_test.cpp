// Arrow keys on a focused choice control: one step per key and frame, the
// arrows kept from the rest of the window, Ctrl left to shortcuts.
#include "app/widgets/arrow_steps.hpp"

#include <gtest/gtest.h>

#include "widget_frame.hpp"

namespace {

using widgets_testing::press;
using window::Key;

// Repeats of one arrow key in a frame count once, while different keys add up: Right and Down give
// 2, Down and Up cancel to 0. The count also takes the arrows it used out of the frame, even when
// they cancel, which is why nothing is left in that case.
TEST(ArrowSteps, OneStepPerKeyAndFrame) {
    struct Case {
        const char* name;
        std::vector<window::Event> events;
        int steps;
        // Events still in the frame after the call; the Ctrl+Down press must survive here.
        std::size_t left;
    };
    const std::vector<Case> cases = {
        {"Down three times", {press(Key::ArrowDown), press(Key::ArrowDown), press(Key::ArrowDown)}, 1, 0},
        {"Down and Up", {press(Key::ArrowDown), press(Key::ArrowUp)}, 0, 0},
        {"Right and Down", {press(Key::ArrowRight), press(Key::ArrowDown)}, 2, 0},
        {"Shift and Alt do not matter", {press(Key::ArrowLeft, {.alt = true, .shift = true})}, -1, 0},
        {"Ctrl+Down is a shortcut's", {press(Key::ArrowDown, {.ctrl = true})}, 0, 1},
    };
    for (const Case& c : cases) {
        window::InputFrame input;
        input.events = c.events;
        EXPECT_EQ(app::widgets::arrow_count(input), c.steps) << c.name;
        EXPECT_EQ(input.events.size(), c.left) << c.name;
    }
}

TEST(ArrowSteps, OnlyTheFocusedWidgetTakesThemAndKeepsThem) {
    widgets_testing::WidgetFrame w;
    int steps = 0;
    // The closure runs inside each frame, so steps holds the answer of the latest frame only.
    w.draw = [&](window::Context& ctx) {
        ctx.memory().interested_in_focus(5);
        steps = app::widgets::arrow_steps(ctx, 5);
    };
    w.frame({press(Key::ArrowDown)});
    EXPECT_EQ(steps, 0);
    EXPECT_FALSE(w.memory().arrows_locked());
    // The focus is requested between the frames, so the next draw already finds id 5 focused and
    // Up gives -1.
    w.memory().request_focus(5);
    w.frame({press(Key::ArrowUp)});
    EXPECT_EQ(steps, -1);
    EXPECT_TRUE(w.memory().arrows_locked());
}

}  // namespace
