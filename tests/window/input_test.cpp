/*
 * Checks how raw events become the input state of a frame, and how a batch is split between
 * frames. InputFrame::next builds a frame from the one before it and the new raw events: held
 * buttons and the pointer carry over, while a press counts only in its own frame. Consuming a key
 * takes its press out of the frame's events, so a later reader no longer finds it. trickle parts a
 * batch into events for now and events for later.
 */
#include "window/input.hpp"

#include <gtest/gtest.h>

namespace window {
namespace {

KeyEvent key(Key k, bool pressed, Modifiers m = {}, bool repeat = false) { return KeyEvent{k, pressed, repeat, m}; }
PointerButtonEvent button(Vec2 pos, bool pressed) { return PointerButtonEvent{pos, PointerButton::Primary, pressed, {}}; }

TEST(InputFrame, EventsLeaveTheirStateForTheNextFrame) {
    RawInput first;
    first.time = 1.0;
    first.events = {PointerMoved{{10, 20}}, button({10, 20}, true), key(Key::LeftShift, true, {.shift = true})};
    InputFrame a = InputFrame::next(InputFrame{}, first);
    EXPECT_EQ(a.pointer, (Vec2{10, 20}));
    EXPECT_TRUE(a.button_down(PointerButton::Primary));
    EXPECT_TRUE(a.button_pressed(PointerButton::Primary));
    EXPECT_TRUE(a.modifiers.shift);

    RawInput second;
    second.time = 1.5;
    second.events = {PointerMoved{{15, 20}}};
    InputFrame b = InputFrame::next(a, second);
    EXPECT_TRUE(b.button_down(PointerButton::Primary)) << "still held";
    EXPECT_FALSE(b.button_pressed(PointerButton::Primary)) << "pressed only in the frame of the event";
    EXPECT_EQ(b.pointer_delta, (Vec2{5, 0}));
    // The real step is 1.5 - 1.0 = 0.5 s: dt is cut to 0.1, while unstable_dt keeps the whole of
    // it.
    EXPECT_FLOAT_EQ(b.dt, 0.1f) << "the step is limited";
    EXPECT_DOUBLE_EQ(b.unstable_dt, 0.5);

    RawInput third;
    // No release of Shift is sent, so the loss of focus alone must clear the key and the modifier,
    // or both would stay held.
    third.events = {FocusEvent{false}, PointerGone{}};
    third.time = 1.6;
    InputFrame c = InputFrame::next(b, third);
    EXPECT_FALSE(c.pointer);
    EXPECT_FALSE(c.modifiers.shift) << "keys released elsewhere never arrive";
    EXPECT_FALSE(c.key_down(Key::LeftShift));
}

TEST(InputFrame, ConsumeKeyMatchesModifiersLogically) {
    InputFrame f;
    f.events = {key(Key::Z, true, {.ctrl = true, .shift = true}), key(Key::Z, true, {.ctrl = true}), TextEvent{"z"},
                key(Key::Z, false, {.ctrl = true})};
    // Ctrl+Z also matches Ctrl+Shift+Z (extra Shift allowed), so the first press goes.
    EXPECT_TRUE(f.consume_key({.ctrl = true}, Key::Z));
    ASSERT_EQ(f.events.size(), 3u);
    // A modifier that is asked for but not held prevents the match, and a failed call removes
    // nothing.
    EXPECT_FALSE(f.consume_key({.alt = false, .ctrl = true, .shift = false, .super = true}, Key::Z));
    EXPECT_FALSE(f.consume_key({}, Key::Z)) << "Ctrl must match exactly";
    EXPECT_EQ(f.count_and_consume_key({.ctrl = true}, Key::Z), 1u) << "releases are not presses";
    // The text and the release of Z are left, since consuming takes presses only.
    EXPECT_EQ(f.events.size(), 2u);
}

TEST(InputFrame, RepeatsArePresses) {
    InputFrame f;
    // Both are repeats with no first press in the frame, as when a key is held down over several
    // frames.
    f.events = {key(Key::ArrowLeft, true, {}, true), key(Key::ArrowLeft, true, {}, true)};
    EXPECT_TRUE(f.key_pressed(Key::ArrowLeft));
    EXPECT_EQ(f.count_and_consume_key({}, Key::ArrowLeft), 2u);
}

TEST(Trickle, SecondChangeOfAButtonOrKeyWaitsForTheNextFrame) {
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::size_t now;
    };
    // A second change of the same button or key waits: of move, press, release, two go now. A move
    // after a press waits too, since a toolkit that reads state would otherwise see the press at
    // the new place. A press after typed text also waits. A repeat is no change, so A, its repeat
    // and B all go now.
    const std::vector<Case> cases = {
        {"a click in one frame", {PointerMoved{{1, 1}}, button({1, 1}, true), button({1, 1}, false)}, 2},
        {"a move after a press", {button({1, 1}, true), PointerMoved{{5, 5}}}, 1},
        {"a key tapped", {key(Key::A, true), TextEvent{"a"}, key(Key::A, false)}, 2},
        {"repeats do not count", {key(Key::A, true), key(Key::A, true, {}, true), key(Key::B, true)}, 3},
        {"two keys", {key(Key::A, true), key(Key::B, true), key(Key::A, false)}, 2},
        {"a click after typing", {TextEvent{"1"}, PointerMoved{{1, 1}}, button({1, 1}, true)}, 2},
        {"nothing to hold back", {PointerMoved{{1, 1}}, PointerMoved{{2, 2}}, WheelEvent{}}, 3},
    };
    for (const Case& c : cases) {
        Trickled t = trickle(c.events);
        EXPECT_EQ(t.now.size(), c.now) << c.name;
        // No event may be lost or doubled by the split, wherever it falls.
        EXPECT_EQ(t.now.size() + t.later.size(), c.events.size()) << c.name;
    }
}

TEST(Keys, NamesAndLetters) {
    EXPECT_EQ(key_name(Key::O), "O");
    EXPECT_EQ(key_name(Key::Num3), "3");
    EXPECT_EQ(key_name(Key::ArrowLeft), "Left");
    EXPECT_EQ(key_of_char('z'), Key::Z);
    EXPECT_EQ(key_of_char('7'), Key::Num7);
    // A character without a key in this mapping gives None, so callers must expect it.
    EXPECT_EQ(key_of_char('-'), Key::None);
}

}  // namespace
}  // namespace window
