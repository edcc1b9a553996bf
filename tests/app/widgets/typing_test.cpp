// Typing a value on a focused control: what each frame takes from the
// input and decides, how a committed text becomes a setting, and that a
// value committed by losing the focus belongs to the photos it was typed
// for.
#include "app/widgets/typing.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/widgets/focus.hpp"
#include "window/headless.hpp"

namespace {

namespace t = app::widgets::typing;
using window::Key;
using window::KeyEvent;
using window::TextEvent;

// Follows typed text from key events to a stored setting. step takes the events it understands out
// of a frame and returns the new text with an outcome, and the caller carries that text into the
// next frame. rule_of picks how a setting accepts typing, and put parses a committed text and
// writes it to the parameters. The last two tests run the same path through a drawn panel, where
// focus::claim does the stepping and a commit waits in the window's memory until take collects it.
KeyEvent press(Key k, window::Modifiers m = {}) { return KeyEvent{k, true, false, m}; }
window::InputFrame frame_of(std::vector<window::Event> events) {
    window::InputFrame f;
    f.events = std::move(events);
    return f;
}

const settings::Spec& row(std::string_view key) {
    const settings::Spec* r = settings::find(key);
    EXPECT_NE(r, nullptr) << key;
    return *r;
}

// Frames of typing on one control until it decides, as the control sees them.
struct Control {
    t::Rule rule;
    std::string text;
    // Events that step leaves behind are lost with the local input, so the tests that look at the
    // leftovers call t::step themselves.
    t::Step frame(std::vector<window::Event> events) {
        window::InputFrame input = frame_of(std::move(events));
        t::Step s = t::step(rule, text, input);
        // The text lives on only while the outcome is Keep; after a commit or a discard the next
        // frame starts from nothing.
        text = s.outcome == t::Outcome::Keep ? s.text : std::string();
        return s;
    }
};

// OneDigit suits a range whose whole numbers have a single digit, with or without a sign, since no
// second digit could follow. None turns typing off for a setting.
TEST(Typing, RulesByKindOfSetting) {
    EXPECT_EQ(t::rule_of(row("curve")), t::Rule::Typed);
    EXPECT_EQ(t::rule_of(row("push")), t::Rule::OneDigit);   // -1..3
    EXPECT_EQ(t::rule_of(row("grade")), t::Rule::OneDigit);  // 0..5
    EXPECT_EQ(t::rule_of(row("toning")), t::Rule::None);
    EXPECT_EQ(t::rule_of(row("grain_seed")), t::Rule::None);
}

TEST(Typing, MinusTwelveOnACentredSliderIsThirtyEight) {
    Control c{t::Rule::Typed, ""};
    EXPECT_EQ(c.frame({TextEvent{"-"}}).outcome, t::Outcome::Keep);
    window::InputFrame late = frame_of({TextEvent{"1"}, TextEvent{"-"}, TextEvent{"2"}});
    // The text so far is "-". The 1 is added, the second sign is refused and the 2 still follows,
    // so one refused event does not stop those behind it.
    const t::Step mid = t::step(t::Rule::Typed, c.text, late);
    EXPECT_EQ(mid.text, "-12");
    ASSERT_EQ(late.events.size(), 1u) << "a sign after a digit stays in the input";
    const t::Step done = Control{t::Rule::Typed, mid.text}.frame({press(Key::Enter)});
    ASSERT_EQ(done.outcome, t::Outcome::Commit);
    film::params::FilmParams p;
    ASSERT_TRUE(t::put(row("highlights"), p, done.text));
    // The slider is centred, so -12 is stored as 50 - 12 = 38.
    EXPECT_FLOAT_EQ(p.highlights, 38.0f);
    // U+2212 first is a minus sign too.
    ASSERT_TRUE(t::put(row("highlights"), p, "\u221212"));
    EXPECT_FLOAT_EQ(p.highlights, 38.0f);
}

TEST(Typing, SmallWholeNumbersCommitAtTheFirstDigit) {
    Control push{t::Rule::OneDigit, ""};
    const t::Step two = push.frame({TextEvent{"2"}});
    EXPECT_EQ(two.outcome, t::Outcome::Commit);
    EXPECT_EQ(two.text, "2");
    // The commit of 2 emptied the text, so this sign opens a new number.
    EXPECT_EQ(push.frame({TextEvent{"-"}}).outcome, t::Outcome::Keep) << "a sign alone waits";
    const t::Step minus_one = push.frame({TextEvent{"1"}});
    EXPECT_EQ(minus_one.outcome, t::Outcome::Commit);
    EXPECT_EQ(minus_one.text, "-1");
    film::params::FilmParams p;
    ASSERT_TRUE(t::put(row("push"), p, minus_one.text));
    EXPECT_EQ(p.push, -1);
    // A range beyond one digit waits for Enter.
    Control wide{t::Rule::Typed, ""};
    EXPECT_EQ(wide.frame({TextEvent{"2"}}).outcome, t::Outcome::Keep);
}

TEST(Typing, EnterEscapeAndBackspace) {
    Control c{t::Rule::Typed, "-12"};
    EXPECT_EQ(c.frame({press(Key::Backspace)}).text, "-1");
    // This leaves only the sign, which still counts as typed text; the next Backspace empties it.
    c.frame({press(Key::Backspace)});
    EXPECT_EQ(c.frame({press(Key::Backspace)}).outcome, t::Outcome::Discard) << "emptied: nothing applied";
    // With nothing typed the keys stay for the reset and for leaving the control.
    window::InputFrame idle = frame_of({press(Key::Backspace), press(Key::Enter), press(Key::Escape)});
    EXPECT_EQ(t::step(t::Rule::Typed, "", idle).outcome, t::Outcome::Nothing);
    EXPECT_EQ(idle.events.size(), 3u);

    const t::Step both = Control{t::Rule::Typed, "45"}.frame({press(Key::Escape), press(Key::Enter)});
    // Escape ahead of Enter in the same frame drops the text, and the Enter does not commit it.
    EXPECT_EQ(both.outcome, t::Outcome::Discard);
    const t::Step escape = Control{t::Rule::Typed, "45"}.frame({press(Key::Escape)});
    EXPECT_EQ(escape.outcome, t::Outcome::Discard);
    // Ctrl+Enter belongs to someone else.
    window::InputFrame ctrl = frame_of({press(Key::Enter, window::Modifiers{.ctrl = true})});
    EXPECT_EQ(t::step(t::Rule::Typed, "45", ctrl).outcome, t::Outcome::Keep);
    // The text is kept as well: a key with Ctrl neither commits nor discards it.
    EXPECT_EQ(ctrl.events.size(), 1u);
    // Letters are left for the single-letter shortcuts; choices take nothing.
    window::InputFrame letters = frame_of({TextEvent{"j"}, TextEvent{"4"}});
    // The j is skipped, not taken as the end of the typing, so the 4 behind it still arrives.
    EXPECT_EQ(t::step(t::Rule::Typed, "", letters).text, "4");
    EXPECT_EQ(letters.events.size(), 1u);
    window::InputFrame choice = frame_of({TextEvent{"4"}, press(Key::Enter)});
    EXPECT_EQ(t::step(t::Rule::None, "", choice).outcome, t::Outcome::Nothing);
    EXPECT_EQ(choice.events.size(), 2u);
}

// The text is in the units the row shows, not those it stores: 400 on the iso row becomes 40, and
// 1,5 on the amount row becomes 50 × 1.5^(1/2.3), or 59.64. Numbers outside the range end at its
// bound, as 250 does on curve, while a text that is no number is refused.
TEST(Typing, WhatEachKindOfSettingReads) {
    struct Case {
        std::string_view key;
        std::string_view text;
        bool written;
        // Null in the cases that write nothing; the loop calls it only where written is true.
        float (*read)(const film::params::FilmParams&);
        float value;
    };
    const std::vector<Case> cases = {
        {"iso", "400", true, [](const film::params::FilmParams& p) { return p.iso; }, 40.0f},
        {"iso", "25", true, [](const film::params::FilmParams& p) { return p.iso; }, -20.0f},
        {"iso", "6400", true, [](const film::params::FilmParams& p) { return p.iso; }, 100.0f},
        {"iso", "inf", false, nullptr, 0.0f},
        {"iso", "1e40", false, nullptr, 0.0f},
        {"curve", "37,5", true, [](const film::params::FilmParams& p) { return p.curve; }, 37.5f},
        {"curve", "250", true, [](const film::params::FilmParams& p) { return p.curve; }, 100.0f},
        {"curve", "nan", false, nullptr, 0.0f},
        {"curve", "1,2,3", false, nullptr, 0.0f},
        {"amount", "1,5", true, [](const film::params::FilmParams& p) { return p.amount; }, 59.64f},
        {"toning", "1", false, nullptr, 0.0f},
    };
    for (const Case& c : cases) {
        film::params::FilmParams p;
        // Compared whole below, so a refused text that changed some other field would also fail.
        const film::params::FilmParams before = p;
        EXPECT_EQ(t::put(row(c.key), p, c.text), c.written) << c.key << " " << c.text;
        if (c.written) {
            EXPECT_NEAR(c.read(p), c.value, 0.01f) << c.key << " " << c.text;
        } else {
            EXPECT_TRUE(p == before) << c.key << " " << c.text;
        }
    }
}

// A control claimed each frame at a fixed place, as the develop tab will.
struct Panel {
    std::uint64_t id = 0;
    bool drawn = true;
    void operator()(window::Context& ctx) {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({400, 300});
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
        if (drawn) {
            // The id is offered for focus before the claim, in each frame that draws the control.
            // The claim is where the typing is stepped, so a frame without it takes no text.
            ctx.memory().interested_in_focus(id);
            app::widgets::focus::claim(ctx, "curve", id, {{20, 20}, {200, 40}});
        }
        ImGui::End();
    }
};

TEST(Typing, LosingTheFocusCommitsForThePhotosTheTypingBeganOn) {
    window::Headless h({400, 300});
    Panel panel{7};
    h.frame(panel);
    window::Memory& memory = h.ctx().memory();
    memory.request_focus(panel.id);
    // Set before the first digit, because the typing takes its photos when it begins.
    t::set_targets(memory, {1, 2});
    h.frame(panel, {TextEvent{"4"}});
    // The selection changes before the next digit: the typing keeps its photos.
    t::set_targets(memory, {3});
    h.frame(panel, {TextEvent{"5"}});
    ASSERT_EQ(t::current(memory)->text, "45");
    // Nothing can be collected while the text is still being typed.
    EXPECT_FALSE(t::take(memory));
    // A click on another photo takes the focus away; the next claim commits.
    h.frame(panel, {window::PointerButtonEvent{{300, 250}, window::PointerButton::Primary, true, {}}});
    h.frame(panel, {window::PointerButtonEvent{{300, 250}, window::PointerButton::Primary, false, {}}});
    const std::optional<t::Typed> typed = t::take(memory);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->key, "curve");
    EXPECT_EQ(typed->text, "45");
    EXPECT_EQ(typed->targets, (std::vector<std::uint64_t>{1, 2}));
    // The commit also ends the typing, so the same text can't be committed twice.
    EXPECT_FALSE(t::current(memory));
}

TEST(Typing, EnterCommitsAndThenLeavesTheControl) {
    window::Headless h({400, 300});
    Panel panel{7};
    h.frame(panel);
    h.ctx().memory().request_focus(panel.id);
    h.frame(panel, {TextEvent{"3"}});
    h.frame(panel, {press(Key::Enter)});
    EXPECT_EQ(t::take(h.ctx().memory())->text, "3");
    EXPECT_TRUE(h.ctx().memory().has_focus(panel.id)) << "the Enter that commits does not also leave";
    // The key has to come up before it is pressed again. With nothing typed, step leaves the
    // second Enter in the input, and that one gives up the focus.
    h.frame(panel, {KeyEvent{Key::Enter, false, false, {}}});
    h.frame(panel, {press(Key::Enter)});
    EXPECT_FALSE(h.ctx().memory().focused());
}

}  // namespace
