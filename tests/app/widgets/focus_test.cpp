// Focus requests by setting key: expiry, the flash, and what a claimed
// control does with Backspace, Enter and a request.
#include "app/widgets/focus.hpp"

#include <gtest/gtest.h>

#include "widget_frame.hpp"

namespace {

namespace focus = app::widgets::focus;
using widgets_testing::press;
using window::Key;

// A request is checked for age when it is looked up, and a stale one is removed by that same
// lookup. That is why asking again with the earlier time 10.5, when it would have been fresh,
// finds nothing.
TEST(Focus, RequestsExpireAfterOneSecondAndTheFlashAfterNineTenths) {
    window::Memory memory;
    focus::request(memory, "curve", false, 10.0);
    EXPECT_TRUE(focus::pending_request(memory, 11.0)) << "exactly 1 s old still waits";
    EXPECT_FALSE(focus::pending_request(memory, 11.001));
    EXPECT_FALSE(focus::pending_request(memory, 10.5)) << "cancelled once found stale";

    EXPECT_EQ(focus::flash_alpha(5.0, 5.0), 40);  // 0.16 of white
    // Half of the 0.9 seconds has passed, so half of the strength is left.
    EXPECT_EQ(focus::flash_alpha(5.0, 5.45), 20);
    EXPECT_TRUE(focus::flash_alpha(5.0, 5.89));
    EXPECT_FALSE(focus::flash_alpha(5.0, 5.9));
}

struct Claimed {
    widgets_testing::WidgetFrame w;
    bool answer = false;
    bool secondary = false;
    Claimed() {
        w.draw = [this](window::Context& ctx) {
            ctx.memory().interested_in_focus(9);
            std::optional<focus::Secondary> in;
            // The guard lives until the end of the draw, so it is still in force when the control
            // is claimed below.
            if (secondary) in.emplace(ctx);
            answer = focus::claim(ctx, "curve", 9, {{20, 20}, {200, 40}});
        };
    }
};

TEST(Focus, ARequestGivesTheFocusAndOnlyALoudOneFlashes) {
    Claimed c;
    focus::request(c.w.memory(), "curve", true, 0.0);
    c.w.frame();
    EXPECT_TRUE(c.w.memory().has_focus(9));
    EXPECT_FALSE(c.answer) << "the Tab walk is quiet";
    EXPECT_FALSE(c.w.memory().get<focus::Flash>(window::id_of("focus-flash")));
    // The control has to lose the focus first, or the second request would have nothing to give.
    c.w.memory().clear_focus();
    // The request is stamped with the context's own time, since one older than a second would be
    // dropped.
    focus::request(c.w.memory(), "curve", false, c.w.h.ctx().time());
    c.w.frame();
    EXPECT_TRUE(c.answer);
    EXPECT_EQ(c.w.memory().get<focus::Flash>(window::id_of("focus-flash"))->key, "curve");
    c.w.frame();
    EXPECT_FALSE(c.answer) << "only in the frame it took the focus";
    EXPECT_EQ(focus::take_order(c.w.memory()).focused, "curve");
}

TEST(Focus, BackspaceAsksForAResetAndEnterOrEscapeLeave) {
    Claimed c;
    c.w.frame();
    c.w.memory().request_focus(9);
    c.w.frame({press(Key::Backspace)});
    // The claim doesn't reset anything itself; it leaves the setting's key to be collected here.
    EXPECT_EQ(focus::take_reset(c.w.memory()), "curve");
    c.w.frame({window::KeyEvent{Key::Backspace, false, false, {}}});
    c.w.frame({press(Key::Escape)});
    EXPECT_FALSE(c.w.memory().focused());
}

// While the guard is alive, a claim leaves the waiting request unserved, ignores Backspace and
// adds nothing to the order of controls.
TEST(Focus, ASecondaryWindowsControlsTakeNoPart) {
    Claimed c;
    c.secondary = true;
    focus::request(c.w.memory(), "curve", false, 0.0);
    c.w.frame({press(Key::Backspace)});
    EXPECT_FALSE(c.answer);
    EXPECT_FALSE(c.w.memory().focused());
    EXPECT_EQ(focus::take_order(c.w.memory()), focus::Order{});
    EXPECT_FALSE(focus::take_reset(c.w.memory()));
}

}  // namespace
