// The dialog pieces: the sentence form of error texts, the alert queue's
// dropping of repeats, the button block's layout, and how an alert or a
// sheet answers clicks and keys.
#include <gtest/gtest.h>

#include "app/shell/state.hpp"
#include "app/widgets/alert_buttons.hpp"
#include "app/widgets/dialog.hpp"
#include "app/widgets/modal.hpp"

namespace app::dialog {
namespace {

// The steps run in this order: strip white space at both ends, raise the first letter, then add a
// full stop unless the text already ends in a mark such as a stop, an exclamation mark, a question
// mark or an ellipsis. Text that is empty, or empty once stripped, stays empty and gets no stop.
TEST(AsSentence, TrimsCapitalisesAndEndsWithAStop) {
    struct Case {
        const char* text;
        const char* sentence;
    };
    const Case cases[] = {
        {"  lower case error  ", "Lower case error."},
        {"ß", "SS."},                                   // a full upper-case mapping of two letters
        {"\u00bfqu\u00e9 pas\u00f3?", "\u00bfqu\u00e9 pas\u00f3?"},  // ¿ has no upper case, ? ends it
        {"it failed!", "It failed!"},
        {"wait\u2026", "Wait\u2026"},
        {"Already a sentence.", "Already a sentence."},
        {"\u00e9chec", "\u00c9chec."},
        {"", ""},
        {" \t\n ", ""},
        {"3 files", "3 files."},
    };
    // The quotes around the text keep the blank cases readable when one of them fails.
    for (const Case& c : cases) EXPECT_EQ(as_sentence(c.text), c.sentence) << '"' << c.text << '"';
}

// A new alert is compared with the last one in the queue, by title and detail together, and not
// with older ones. The five calls queue A, drop the second A, then queue B, A again, and A with a
// detail, which makes four.
TEST(Raise, DropsOnlyARepeatOfTheLastProblem) {
    State state;
    state.busy = true;
    raise(state, "A", std::nullopt);
    EXPECT_FALSE(state.busy) << "an alert ends the viewer's wait";
    raise(state, "A", std::nullopt);
    raise(state, "B", "why");
    raise(state, "A", std::nullopt);
    raise(state, "A", "other detail");
    // This must stop the test on failure, because the next line reads the queue by index.
    ASSERT_EQ(state.alerts.size(), 4u) << "A, B, A stays three; a new detail is a new problem";
    EXPECT_EQ(state.alerts[1], (Problem{"B", "why"}));
    // The reason passes through the sentence form on its way into the queue, so the padded text
    // arrives trimmed, capitalised and with a stop.
    error_because(state, "C", "  disk full ");
    EXPECT_EQ(state.alerts.back(), (Problem{"C", "Disk full."}));
}

// A pair needs exactly two labels that each fit in the room; one label, three labels, or two with
// one too wide go into a stack, and an empty list has no layout.
TEST(ButtonBlock, TwoThatFitStandSideBySideOthersStack) {
    // The room for a label is the width of a paired button less the 4 points of padding at its
    // left and right.
    const float room = PAIR_WIDTH - 2 * 4.0f;
    const float fit[] = {30.0f, 40.0f};
    const float long_second[] = {30.0f, room + 1.0f};
    const float one[] = {20.0f};
    const float three[] = {20.0f, 20.0f, 20.0f};
    EXPECT_EQ(layout_of(fit, room), Layout::Pair);
    EXPECT_EQ(layout_of(long_second, room), Layout::Stack);
    EXPECT_EQ(layout_of(one, room), Layout::Stack);
    EXPECT_EQ(layout_of(three, room), Layout::Stack);
    EXPECT_EQ(layout_of({}, room), Layout::None);

    // [Default, Cancel]: the Cancel button (second in the list) at the left.
    auto pair = place(Layout::Pair, fit, 4.0f, {10.0f, 0.0f});
    // The results keep the order of the list, not of the screen. Cancel spans x 10 to 130, a gap
    // of 8 follows, and the default button spans 138 to 258.
    EXPECT_EQ(pair[1], (window::Rect{{10, 0}, {130, 28}}));
    EXPECT_EQ(pair[0], (window::Rect{{138, 0}, {258, 28}}));
    // Two buttons of 120 and the gap of 8 make 248, so a pair is as wide as a stack.
    EXPECT_EQ(block_size(pair, {10.0f, 0.0f}), (window::Vec2{STACK_WIDTH, BUTTON_HEIGHT}));

    auto stack = place(Layout::Stack, three, 4.0f, {});
    EXPECT_EQ(stack[0], (window::Rect{{0, 0}, {248, 28}}));
    EXPECT_EQ(stack[1], (window::Rect{{0, 34}, {248, 62}})) << "6 points before every button after the first";
    // Each row starts 28 + 6 = 34 points below the one before, which puts the third at 68.
    EXPECT_EQ(stack[2].min.y, 68.0f);
    const float wide[] = {300.0f};
    // The label's 300 points plus 4 of padding on both sides; the column's 248 is a minimum.
    EXPECT_EQ(place(Layout::Stack, wide, 4.0f, {})[0].width(), 308.0f) << "a label wider than the column";
}

// A click beats the keys, so Escape together with a click on Close still answers Close. Enter
// needs a button with the Default role. Escape and Ctrl+. pick the Cancel button, and they also
// answer the lone OK, but two plain buttons give them nothing to choose.
TEST(AlertAnswer, ClicksThenEnterThenEscapeByRole) {
    const Buttons ok{{ButtonRole::Default, "OK"}};
    const Buttons closing{{ButtonRole::Plain, "Close"}, {ButtonRole::Cancel, "Cancel"}};
    const Buttons conflict{{ButtonRole::Default, "Keep Both"}, {ButtonRole::Plain, "Replace"}, {ButtonRole::Cancel, "Skip"}};
    const Buttons two_plain{{ButtonRole::Plain, "A"}, {ButtonRole::Plain, "B"}};
    const Keys none;
    // The fields are set by position: enter, escape, command_period.
    const Keys enter{true, false, false};
    const Keys escape{false, true, false};
    const Keys period{false, false, true};
    struct Case {
        const char* name;
        // A reference, so the button lists above have to outlive the table.
        const Buttons& buttons;
        std::optional<std::size_t> clicked;
        Keys keys;
        // The index of the chosen button in the list; empty means that the alert stays open.
        std::optional<std::size_t> answer;
    };
    const Case cases[] = {
        {"ok by Enter", ok, {}, enter, 0},
        {"ok by Escape", ok, {}, escape, 0},
        {"ok by Ctrl+.", ok, {}, period, 0},
        {"ok by its button", ok, 0, none, 0},
        {"ok stays", ok, {}, none, {}},
        {"closing: Enter does nothing", closing, {}, enter, {}},
        {"closing: Escape cancels", closing, {}, escape, 1},
        {"closing: Ctrl+. cancels", closing, {}, period, 1},
        {"closing: only a click closes", closing, 0, escape, 0},
        {"three: Enter keeps both", conflict, {}, enter, 0},
        {"three: Escape skips", conflict, {}, escape, 2},
        {"no cancel among two", two_plain, {}, escape, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(alert_answer(c.clicked, c.buttons, c.keys), c.answer) << c.name;
}

// The answer has three states: true confirms, false cancels, and empty keeps the sheet open. The
// second argument only gates Enter, so Escape still cancels a sheet that can't be confirmed yet.
TEST(SheetAnswer, EnterConfirmsOnlyWhenAllowed) {
    EXPECT_EQ(sheet_answer(std::nullopt, true, {true, false, false}), true);
    EXPECT_EQ(sheet_answer(std::nullopt, false, {true, false, false}), std::nullopt);
    EXPECT_EQ(sheet_answer(std::nullopt, false, {false, true, false}), false);
    EXPECT_EQ(sheet_answer(std::nullopt, true, {false, false, true}), false);
    EXPECT_EQ(sheet_answer(false, true, {true, false, false}), false) << "a click on Cancel wins over Enter";
    EXPECT_EQ(sheet_answer(std::nullopt, true, {}), std::nullopt);
}

TEST(ModalKeys, OnlyAModalThatMayAnswerTakesThem) {
    using window::Key;
    window::Modifiers ctrl;
    ctrl.ctrl = true;
    // read_keys edits the frame it is given, so both halves of the test build their own.
    auto frame = [&] {
        window::InputFrame input;
        input.events = {window::KeyEvent{Key::Enter, true, false, {}}, window::KeyEvent{Key::Escape, true, false, {}},
                        window::KeyEvent{Key::Period, true, false, ctrl}, window::KeyEvent{Key::Period, true, false, ctrl}};
        return input;
    };
    window::InputFrame blocked = frame();
    EXPECT_EQ(read_keys(blocked, false).enter, false);
    EXPECT_EQ(blocked.events.size(), 4u) << "a popup over the modal keeps the keys";

    window::InputFrame open = frame();
    const Keys keys = read_keys(open, true);
    EXPECT_TRUE(keys.enter && keys.escape && keys.command_period);
    ASSERT_EQ(open.events.size(), 1u) << "Escape and both Ctrl+. presses are taken, Enter is left";
    EXPECT_TRUE(open.key_pressed(Key::Enter));
}

}  // namespace
}  // namespace app::dialog
