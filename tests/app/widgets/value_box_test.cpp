// The value box under real pointer and key events: a double click (or
// Ctrl+click) edits its text, Enter or a click elsewhere reads it back,
// Escape puts it back, and whatever ends the edit the pointer works again.
// Also where a drag lands and where a list opens.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/widgets/interact.hpp"
#include "app/widgets/popup.hpp"
#include "app/widgets/response.hpp"
#include "app/widgets/slider.hpp"
#include "app/widgets/typing.hpp"
#include "widget_frame.hpp"
#include "window/access_tree.hpp"
#include "window/context.hpp"

namespace {

namespace slider = app::widgets::slider;
using widgets_testing::button;
using widgets_testing::press;
using widgets_testing::release;
using window::Key;
using window::Vec2;

// Drives the real value box through pointer and key frames, next to a second control that shows
// whether the pointer is free again. Box draws both in each frame, and its helpers send the
// gestures. The tests then compare the bound value with the text in the access tree, which differ
// while an edit is open. The last two tests need no frames: they check the rounding that a drag
// ends on and the place where a list opens.
const window::Rect BOX{{100, 20}, {154, 40}};
const Vec2 IN_BOX{127, 30};
const window::Rect OTHER{{20, 100}, {120, 120}};
const Vec2 ON_OTHER{70, 110};

// The draw callback captures this, so a Box has to stay where it was constructed; copying or
// moving it would leave the callback pointing at the old object.
struct Box {
    widgets_testing::WidgetFrame w;
    float value = 40.0f;
    // Each point dragged is half a unit, and the text shows whole percents.
    slider::SliderScale scale{0, 0.5, {0.0f, 100.0f}, slider::PERCENT, false};
    int other_clicks = 0;
    std::string_view setting;

    // other_first: the other control is drawn before the box, as the row
    // above it is, so a press on it ends the edit before the box is drawn.
    explicit Box(bool other_first = false) {
        w.draw = [this, other_first](window::Context& ctx) {
            if (other_first) other(ctx);
            slider::value_box(ctx, BOX, value, scale, false, false, "Halation", setting);
            if (!other_first) other(ctx);
        };
        // One frame is drawn at once, so both controls have been laid out before the first click.
        w.frame();
    }
    void other(window::Context& ctx) {
        if (app::widgets::interact(ctx, app::widgets::id_of("other"), OTHER, app::widgets::Sense::Click).clicked)
            ++other_clicks;
    }
    // Two clicks at one spot with nothing between them are what opens the edit.
    void double_click() {
        w.click(IN_BOX);
        w.click(IN_BOX);
    }
    // The empty frame gives the edit another pass before a test reads its node or sends the next
    // key.
    void type(const std::string& text) {
        w.frame({window::TextEvent{text}});
        w.frame();
    }
    void key(Key k) {
        w.frame({press(k)});
        w.frame({release(k)});
    }
    // Looked up anew on each call, so a test never holds a node from an earlier frame.
    const window::AccessNode* node() { return w.h.ctx().access().find(window::Role::TextField, "Halation"); }
    // Asks for exactly one more click, so it fails both when an edit still holds the pointer and
    // when a click counts twice.
    bool pointer_works() {
        const int before = other_clicks;
        w.click(ON_OTHER);
        return other_clicks == before + 1;
    }
};

// Each case runs a whole edit on a new Box: open, type, end, test the pointer, then edit once
// more. The second round shows that no state from the first one is left to block it. Drawing the
// other control first matters because its press is then handled before the box has read its text.
TEST(ValueBox, AnEditEndsAsItShouldAndGivesThePointerBack) {
    enum class End { Enter, ClickElsewhere, Escape };
    struct Case {
        const char* name;
        End end;
        float value;
        bool other_first = false;
    };
    for (const Case& c : {Case{"Enter reads the text", End::Enter, 62.0f},
                          Case{"a click elsewhere reads it too", End::ClickElsewhere, 62.0f},
                          Case{"a click on a control drawn before the box too", End::ClickElsewhere, 62.0f, true},
                          Case{"Escape puts the value back", End::Escape, 40.0f}}) {
        Box b(c.other_first);
        b.double_click();
        ASSERT_NE(b.node(), nullptr) << c.name;
        EXPECT_EQ(b.node()->value, "40%") << c.name << ": the edit starts from the shown text";
        b.type("62");
        EXPECT_EQ(b.node()->value, "62") << c.name << ": the digits replace the selected text";
        EXPECT_EQ(b.value, 40.0f) << c.name << ": nothing is read while typing";
        switch (c.end) {
            case End::Enter: b.key(Key::Enter); break;
            case End::Escape: b.key(Key::Escape); break;
            // No click has reached the other control so far, so the one sent here is what ends the
            // edit.
            case End::ClickElsewhere: EXPECT_EQ(b.other_clicks, 0); b.w.click(ON_OTHER); break;
        }
        EXPECT_EQ(b.value, c.value) << c.name;
        b.w.frame();
        // The closed box shows its value with a percent sign, "62%" or "40%", so a bare "62" could
        // only be the open edit's text.
        EXPECT_NE(b.node()->value, "62") << c.name << ": the edit has ended";
        EXPECT_TRUE(b.pointer_works()) << c.name;
        // And the box edits again.
        b.double_click();
        // The shown text is selected again when the edit opens, so the 7 replaces it rather than
        // being added to it.
        b.type("7");
        b.key(Key::Enter);
        EXPECT_EQ(b.value, 7.0f) << c.name;
        EXPECT_TRUE(b.pointer_works()) << c.name;
    }
}

TEST(ValueBox, ATextEndedAfterTheSelectionChangedGoesToThePhotosItWasTypedFor) {
    namespace typing = app::widgets::typing;
    for (const bool changed : {false, true}) {
        Box b;
        b.setting = "halation";
        window::Memory& memory = b.w.memory();
        // Set before the edit opens, because the text belongs to the photos that were selected
        // then.
        typing::set_targets(memory, {7});
        b.double_click();
        b.type("62");
        if (changed) typing::set_targets(memory, {8, 9});
        b.key(Key::Enter);
        // With the same photos selected the box writes the value itself and nothing waits here.
        // After a change the text is handed over with its key and its old targets, {7}, and the
        // new selection {8, 9} is left alone.
        const std::optional<typing::Typed> typed = typing::take(memory);
        if (changed) {
            EXPECT_EQ(b.value, 40.0f) << "the photos selected now keep their value";
            ASSERT_TRUE(typed);
            EXPECT_EQ(typed->key, "halation");
            EXPECT_EQ(typed->text, "62");
            EXPECT_EQ(typed->targets, (std::vector<std::uint64_t>{7}));
        } else {
            EXPECT_EQ(b.value, 62.0f);
            EXPECT_FALSE(typed);
        }
    }
}

TEST(ValueBox, CtrlClickEditsAndATextThatDoesNotReadChangesNothing) {
    Box b;
    window::Modifiers ctrl;
    ctrl.ctrl = true;
    b.w.frame({window::PointerMoved{IN_BOX}});
    // Ctrl goes down one frame before the button and comes up together with it, so it is held when
    // the press arrives.
    b.w.frame({press(Key::LeftCtrl, ctrl)});
    b.w.frame({button(IN_BOX, true)});
    b.w.frame({button(IN_BOX, false), release(Key::LeftCtrl)});
    b.type("1.2.3");
    b.key(Key::Enter);
    // Two decimal points don't make a number, so Enter closes the edit and the 40 stays.
    EXPECT_EQ(b.value, 40.0f);
    EXPECT_TRUE(b.pointer_works());
}

TEST(ValueBox, AnEditWhoseBoxGoesAwayLeavesThePointerFree) {
    Box b;
    b.double_click();
    b.type("9");
    const auto draw = b.w.draw;
    // Draws the other control under the same id but leaves the box out, so the edit loses its
    // owner without an Enter, an Escape or a click.
    b.w.draw = [&](window::Context& ctx) {
        if (app::widgets::interact(ctx, app::widgets::id_of("other"), OTHER, app::widgets::Sense::Click).clicked)
            ++b.other_clicks;
    };
    b.w.frame();
    b.w.frame();
    EXPECT_TRUE(b.pointer_works());
    // The saved callback still refers to b, so the same box comes back with the same value.
    b.w.draw = draw;
    b.w.frame();
    EXPECT_EQ(b.value, 40.0f) << "the forgotten edit is not read when the box comes back";
    EXPECT_TRUE(b.pointer_works());
}

TEST(ValueBox, ADragAddsUpSlowMovesAndLandsOnTheStep) {
    Box b;
    b.w.frame({window::PointerMoved{IN_BOX}});
    b.w.frame({button(IN_BOX, true)});
    // Half a unit a point: three one-point moves are 1.5 units.
    for (int i = 1; i <= 3; ++i) b.w.frame({window::PointerMoved{{IN_BOX.x + float(i), IN_BOX.y}}});
    // The drag keeps its unrounded sum: 41.5 rounds to 42. Rounding after each move would give 41,
    // 42 and then 43, and a slow drag would run ahead of the pointer.
    EXPECT_EQ(b.value, 42.0f) << "40 + 1.5, on the whole percent";
    b.w.frame({window::PointerMoved{{IN_BOX.x + 4.0f, IN_BOX.y}}});
    EXPECT_EQ(b.value, 42.0f) << "40 + 2";
    b.w.frame({button({IN_BOX.x + 4.0f, IN_BOX.y}, false)});
}

// A value is rounded to the scale's decimals and kept in its range: 27.5 goes up to 28, -2.3 stops
// at -2 and 200 rises to 256. The texts are compared as well, so what is stored and what is shown
// can't drift apart.
TEST(SliderSteps, ADragLandsOnTheScalesStep) {
    struct Case {
        slider::SliderScale scale;
        float in;
        float out;
    };
    const slider::SliderScale panel{0, 0.5, {0.0f, 100.0f}, slider::PERCENT, false};
    const slider::SliderScale exposure{1, 0.02, {-2.0f, 3.0f}, slider::PLAIN, false};
    const slider::SliderScale long_side{0, 4.0, {256.0f, 8192.0f}, slider::PLAIN, true};
    for (const Case& c : {Case{panel, 94.64286f, 95.0f}, Case{panel, 27.5f, 28.0f}, Case{panel, 101.0f, 100.0f},
                          Case{exposure, 0.26f, 0.3f}, Case{exposure, -1.04f, -1.0f}, Case{exposure, -2.3f, -2.0f},
                          Case{long_side, 2047.6f, 2048.0f}, Case{long_side, 200.0f, 256.0f}}) {
        EXPECT_FLOAT_EQ(slider::on_step(c.scale, c.in), c.out) << c.in;
        EXPECT_EQ(slider::read_out(c.scale.kind, c.scale.decimals, false, slider::on_step(c.scale, c.in)),
                  slider::read_out(c.scale.kind, c.scale.decimals, false, c.out))
            << "the stored value shows as the step: " << c.in;
    }
}

// A list keeps 4 points from the window's edge and popup::GAP from its face. Under the low face
// there are 900 - 4 - 602 = 294 points and above it 558 - 4 = 554. A height of 620 fits neither
// side, so the larger one is taken and max_height limits the list to it.
TEST(Popup, AListStaysInsideTheWindow) {
    namespace popup = app::widgets::popup;
    const window::Rect window{{0, 0}, {1400, 900}};
    const window::Rect low_face{{1080, 560}, {1380, 600}};  // the film face, low in the panel
    struct Case {
        const char* name;
        window::Rect face;
        float width;
        float height;
        bool above;
        float max_height;
        float x;
    };
    const window::Rect high_face{{1080, 100}, {1380, 140}};
    const window::Rect right_face{{1300, 100}, {1354, 120}};
    for (const Case& c : {
             Case{"fits below: under the face", high_face, 300, 300, false, 900 - 4 - 142, 1080},
             Case{"not known yet: under the face", low_face, 0, 0, false, 900 - 4 - 602, 1080},
             Case{"too tall below, more room above: above", low_face, 300, 620, true, 558 - 4, 1080},
             Case{"too tall for either side: the larger, and it scrolls", low_face, 300, 2000, true, 558 - 4, 1080},
             Case{"wider than the room at the right: moved in", right_face, 120, 100, false, 900 - 4 - 122,
                  1400 - 4 - 120},
         }) {
        const popup::Place p = popup::placement(window, c.face, c.width, c.height);
        EXPECT_EQ(p.above, c.above) << c.name;
        EXPECT_FLOAT_EQ(p.max_height, c.max_height) << c.name;
        // At the right face a list from 1300 would end at 1420, so it moves left to 1400 - 4 - 120
        // = 1276.
        EXPECT_FLOAT_EQ(p.x, c.x) << c.name;
        // y is the edge of the list nearest the face: its bottom when it opens above, its top when
        // it opens below.
        EXPECT_FLOAT_EQ(p.y, c.above ? c.face.min.y - popup::GAP : c.face.max.y + popup::GAP) << c.name;
    }
}

}  // namespace
