/*
 * Checks the scripts that pose the window, given as comma-separated items in KAVRIK_STATE.
 * DebugState::parse sorts the items into two queues: steps, which change the app, and pointer,
 * which holds moves, button changes and typed text. play_pointer then takes one pointer entry per
 * frame and writes it into that frame's RawInput, but holds the queue back while it is told that
 * the pose is unfinished. The remaining tests cover the small parsers for single values, which
 * answer bad input with an empty optional or a fixed fallback, and the exact texts of the
 * messages.
 */
#include "app/shell/harness/script.hpp"
#include "app/shell/harness/shot.hpp"

#include <cstdlib>
#include <set>

#include <gtest/gtest.h>


namespace app::harness {
namespace {

using K = PointerStep::Kind;

TEST(Script, StepsAndPointerStepsGoToTheirOwnLists) {
    // Blanks around keys and values are dropped. The empty item and "=x", which has no key, leave
    // no trace, while split without an equals sign becomes a step with an empty value.
    DebugState s = DebugState::parse(" add = a.jpg;b.jpg , select=0+1,split,, =x, pointer=100:200,click,settings=films");
    ASSERT_EQ(s.steps.size(), 4u);
    EXPECT_EQ(s.steps[0], (Step{StepKind::Add, "add", "a.jpg;b.jpg"}));
    EXPECT_EQ(s.steps[1], (Step{StepKind::Select, "select", "0+1"}));
    EXPECT_EQ(s.steps[2], (Step{StepKind::Split, "split", ""}));
    EXPECT_EQ(s.steps[3], (Step{StepKind::Settings, "settings", "films"}));
    // The move is followed by one Idle, the click is a press, a release and two Idles. After the
    // position come the flag for the secondary button, the flag for pressed, and the text.
    std::deque<PointerStep> pointer = {
        {K::Move, {100, 200}, false, false, {}}, {K::Idle, {}, false, false, {}},  {K::Button, {}, false, true, {}},
        {K::Button, {}, false, false, {}},       {K::Idle, {}, false, false, {}},  {K::Idle, {}, false, false, {}},
    };
    EXPECT_EQ(s.pointer, pointer);
    EXPECT_EQ(split("a.jpg;b.jpg", ';'), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

TEST(Script, PressRightClickAndUnknownKeys) {
    DebugState s = DebugState::parse("press,right_click,wobble=3");
    // press gives a button down and one Idle, with no release. The other four entries belong to
    // right_click, which starts with down and up of the secondary button.
    ASSERT_EQ(s.pointer.size(), 6u);
    EXPECT_EQ(s.pointer[0], (PointerStep{K::Button, {}, false, true, {}}));
    EXPECT_EQ(s.pointer[1].kind, K::Idle) << "the button stays down";
    EXPECT_EQ(s.pointer[2], (PointerStep{K::Button, {}, true, true, {}}));
    EXPECT_EQ(s.pointer[3], (PointerStep{K::Button, {}, true, false, {}}));
    ASSERT_EQ(s.steps.size(), 1u);
    // An unknown key is not dropped: it stays in the list as a step, with the key that the message
    // needs.
    EXPECT_EQ(s.steps[0].kind, StepKind::Unknown);
    EXPECT_EQ(not_understood(s.steps[0].key), "KAVRIK_STATE: no se entiende «wobble»");
}

TEST(Script, TypedTextGoesToThePointerQueueAndIsPlayedAsText) {
    DebugState s = DebugState::parse("type=35,type=");
    // type=35 gives a Text and an Idle; an empty value gives the Idle alone, so it takes up a
    // frame without typing.
    ASSERT_EQ(s.pointer.size(), 3u);
    EXPECT_EQ(s.pointer[0], (PointerStep{K::Text, {}, false, false, "35"}));
    EXPECT_EQ(s.pointer[1].kind, K::Idle);
    EXPECT_EQ(s.pointer[2].kind, K::Idle) << "nothing to type";
    EXPECT_TRUE(s.steps.empty());
    window::RawInput raw;
    play_pointer(s, raw, true);
    // No pointer position has been set, so play_pointer adds no PointerMoved and the text is the
    // only event.
    ASSERT_EQ(raw.events.size(), 1u);
    EXPECT_EQ(std::get<window::TextEvent>(raw.events[0]).text, "35");
}

TEST(Script, ADoubleClickIsFourButtonChangesInFramesRunning) {
    DebugState s = DebugState::parse("double_click");
    ASSERT_GE(s.pointer.size(), 4u);
    // Even entries press and odd ones release, with no Idle between the two clicks. What follows
    // the fourth entry is left open.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(s.pointer[i], (PointerStep{K::Button, {}, false, i % 2 == 0, {}})) << i;
}

TEST(Script, APointerWrittenWithACommaIsTwoBadItems) {
    std::vector<std::string> messages;
    // The comma ends the item, so this reads as pointer=100 and a key 200. The first gives a
    // message from parse itself, the second only an Unknown step.
    DebugState s = DebugState::parse("pointer=100,200", &messages);
    EXPECT_TRUE(s.pointer.empty());
    EXPECT_EQ(messages, (std::vector<std::string>{"KAVRIK_STATE: pointer=100 is not <x>:<y>"}));
    ASSERT_EQ(s.steps.size(), 1u);
    EXPECT_EQ(s.steps[0].key, "200");
    EXPECT_EQ(s.steps[0].kind, StepKind::Unknown);
    // Each value breaks the form differently: a blank after the colon, letters, nothing at all, a
    // third part, and a number that is not finite. Each costs exactly one message and queues no
    // move.
    for (const char* bad : {"pointer=1: 2", "pointer=a:b", "pointer=", "pointer=1:2:3", "pointer=nan:1"}) {
        messages.clear();
        EXPECT_TRUE(DebugState::parse(bad, &messages).pointer.empty()) << bad;
        EXPECT_EQ(messages.size(), 1u) << bad;
    }
    // Signs are allowed, an explicit plus too, and so are fractions.
    EXPECT_EQ(DebugState::parse("pointer=-4.5:+7").pointer.front().pos, (window::Vec2{-4.5f, 7}));
}

TEST(Script, EveryKeyOfTheHarnessIsKnown) {
    const char* keys[] = {"add", "select", "select_all", "alone", "modified", "set", "pick_stock", "new_variant",
                          "clone_variant", "handed_over", "photo_menu", "nolist", "drop", "split", "noloupe",
                          "loupe_zoom", "loupe_at", "save_back", "export_now", "stock", "focus", "nopanel", "width",
                          "scroll", "collapsed", "expanded", "fold", "folded", "hover_section", "apply", "save",
                          "rename", "context", "hover", "menu", "search", "import", "export", "export_tab",
                          "export_name", "export_folder", "export_rename", "export_delete", "export_tick",
                          "export_instagram", "settings", "accent", "viewer_bg", "hide", "initial", "default",
                          "same_iso", "help", "tour", "omnibox", "report", "closing", "notice", "notice_finder",
                          "error"};
    std::set<StepKind> kinds;
    for (const char* k : keys) {
        EXPECT_NE(step_of(k), StepKind::Unknown) << k;
        kinds.insert(step_of(k));
    }
    // Two keys mapped to the same StepKind would make the set smaller than the list. A new key
    // therefore needs a kind of its own, and a key listed twice fails here as well.
    EXPECT_EQ(kinds.size(), std::size(keys)) << "one kind each";
    // Keys are matched with their case.
    EXPECT_EQ(step_of("Select"), StepKind::Unknown);
}

TEST(Places, WholeNumbersWithAnOptionalPlus) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> place;
    };
    // Nothing or blanks alone mean place 0, but a sign without digits is refused. The largest
    // place is 2 to the power 64 less 1; one more is refused instead of wrapping round to 0.
    const Case cases[] = {{"", 0},          {"  ", 0},     {"0", 0},        {" 2 ", 2},
                          {"+3", 3},        {"+", {}},     {"-", {}},       {"-1", {}},
                          {"1.5", {}},      {"x", {}},     {"18446744073709551615", 18446744073709551615ull},
                          {"18446744073709551616", {}}};
    for (const Case& c : cases) EXPECT_EQ(place_index(c.text), c.place) << '"' << c.text << '"';
    EXPECT_EQ(select_places("0+1"), (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(select_places(""), (std::vector<std::uint64_t>{0})) << "an empty value is the first photo";
    EXPECT_EQ(select_places("9"), (std::vector<std::uint64_t>{9})) << "the caller drops places beyond the list";
    // A part that is no number is dropped by itself, and the others keep their order.
    EXPECT_EQ(select_places("2+x+4"), (std::vector<std::uint64_t>{2, 4}));
}

TEST(Values, NumbersAndTheSmallGrammars) {
    EXPECT_EQ(number("2.5"), 2.5);
    EXPECT_EQ(number(" +60 "), 60.0);
    EXPECT_FALSE(number("nan"));
    // 1e999 is too large for a double, and a result that is not finite is refused just like nan.
    EXPECT_FALSE(number("1e999"));
    EXPECT_FALSE(number("5px"));
    EXPECT_EQ(pair_at_colon("portra400: 2"), (std::pair<std::string, std::string>{"portra400", "2"}));
    EXPECT_FALSE(pair_at_colon("portra400"));
    // Cut at the first equals sign, so a value may contain further ones.
    EXPECT_EQ(key_value("grain=50=x"), (std::pair<std::string, std::string>{"grain", "50=x"}));
    EXPECT_EQ(drop_count("3"), 3u);
    // A word counts as one drop, while a number that is too large is cut to 1000.
    EXPECT_EQ(drop_count("two"), 1u);
    EXPECT_EQ(drop_count("99999999999"), 1000u) << "a count held in memory stays bounded";
    EXPECT_EQ(drop_names(2), (std::vector<std::string>{"0.kvstyle", "1.kvstyle"}));
    // These values fit 20 slider units for each doubling from ISO 100: 400 is two doublings, so
    // 40, and 50 is one halving, so -20. 3200 is five doublings, which gives the upper end of 100.
    // Finite values beyond the ends are clamped.
    EXPECT_FLOAT_EQ(*iso_slider("400"), 40.0f);
    EXPECT_FLOAT_EQ(*iso_slider("50"), -20.0f);
    EXPECT_FALSE(iso_slider("0")) << "no logarithm of nothing";
    EXPECT_FALSE(iso_slider("fast"));
    EXPECT_FLOAT_EQ(*iso_slider("1e30"), 100.0f) << "the slider's end, ISO 3200";
    EXPECT_FLOAT_EQ(*iso_slider("0.0001"), -20.0f);
    // Infinity is refused, although the huge but finite 1e30 is clamped to the end.
    EXPECT_FALSE(iso_slider("inf"));
    // Clamped to the range 0 to 100; only input that is no finite number is refused.
    EXPECT_FLOAT_EQ(*lightness("61"), 61.0f);
    EXPECT_FLOAT_EQ(*lightness("-5"), 0.0f);
    EXPECT_FLOAT_EQ(*lightness("1e300"), 100.0f);
    EXPECT_FALSE(lightness("nan"));
    // Scripts count tour steps from 1 and the result counts from 0, so 3 gives 2. Both 0 and a
    // word give 0, without wrapping below it.
    EXPECT_EQ(tour_step("3"), 2u);
    EXPECT_EQ(tour_step("0"), 0u);
    EXPECT_EQ(tour_step("x"), 0u);
    EXPECT_EQ(host_of("rapidraw"), 3);
    EXPECT_EQ(host_of("darkroom"), 0);
    EXPECT_EQ(pane_of("films"), 1);
    // An unknown pane gives an empty result that the caller can tell apart, whereas host_of and
    // help_tab_of fall back to 0.
    EXPECT_FALSE(pane_of("other"));
    EXPECT_EQ(help_tab_of("agents"), 4);
    EXPECT_EQ(help_tab_of("x"), 0);
    EXPECT_EQ(error_parts("Title|The detail."), (std::pair<std::string, std::optional<std::string>>{"Title", "The detail."}));
    // Without a bar the detail is absent, which is not the same as an empty text.
    EXPECT_EQ(error_parts("Only").second, std::nullopt);
}

TEST(Messages, TheirTextsExactly) {
    EXPECT_EQ(state_error("grain: 300 is out of range"), "KAVRIK_STATE: grain: 300 is out of range");
    EXPECT_EQ(cannot_write("/x/shot.png", "No such file or directory"),
              "KAVRIK_SCREENSHOT: cannot write /x/shot.png: No such file or directory");
}

TEST(Pointer, OneStepAFrameAndThePositionStays) {
    DebugState s = DebugState::parse("pointer=100:200,click");
    window::RawInput held;
    // With false the queue is left as it is: the six entries of this move and click are still
    // there afterwards.
    play_pointer(s, held, false);
    EXPECT_TRUE(held.events.empty()) << "nothing while the script still poses";
    EXPECT_EQ(s.pointer.size(), 6u);

    std::vector<std::vector<window::Event>> frames;
    // Eight frames for six entries, so the last two show what happens once the queue has run out.
    for (int i = 0; i < 8; ++i) {
        window::RawInput raw;
        // Stands for real input of the frame; its place among the events shows what the script
        // puts before and after it.
        raw.events.push_back(window::TextEvent{"x"});
        play_pointer(s, raw, true);
        frames.push_back(raw.events);
    }
    // Move, Idle: the move itself adds nothing but the position, first among the events.
    ASSERT_EQ(frames[0].size(), 2u);
    EXPECT_EQ(std::get<window::PointerMoved>(frames[0][0]).pos, (window::Vec2{100, 200}));
    // The press and the release land at the remembered position, after the frame's events.
    ASSERT_EQ(frames[2].size(), 3u);
    const auto& down = std::get<window::PointerButtonEvent>(frames[2][2]);
    EXPECT_TRUE(down.pressed);
    EXPECT_EQ(down.pos, (window::Vec2{100, 200}));
    EXPECT_EQ(down.button, window::PointerButton::Primary);
    EXPECT_FALSE(std::get<window::PointerButtonEvent>(frames[3][2]).pressed);
    ASSERT_EQ(frames[7].size(), 2u) << "after the queue: the pointer stays";
    EXPECT_TRUE(std::holds_alternative<window::PointerMoved>(frames[7][0]));
}

TEST(Pointer, TheRealPointerCannotMoveTheScriptedOne) {
    DebugState s = DebugState::parse("pointer=10:20");
    window::RawInput first;
    // Plays the move, after which the position 10, 20 belongs to the script.
    play_pointer(s, first, true);
    window::RawInput raw;
    raw.events = {window::PointerMoved{{800, 600}}, window::TextEvent{"a"}, window::PointerGone{}};
    play_pointer(s, raw, true);
    // Three real events go in and two come out: the real move and PointerGone are removed, the
    // scripted position is put in front, and the typed text is kept.
    ASSERT_EQ(raw.events.size(), 2u);
    EXPECT_EQ(std::get<window::PointerMoved>(raw.events[0]).pos, (window::Vec2{10, 20}));
    EXPECT_TRUE(std::holds_alternative<window::TextEvent>(raw.events[1]));
    window::RawInput untouched;
    untouched.events = {window::PointerMoved{{800, 600}}};
    // Nothing is queued and no position was ever set here, so the real move passes through
    // untouched.
    DebugState none;
    play_pointer(none, untouched, true);
    EXPECT_EQ(untouched.events.size(), 1u) << "without a script the pointer is the user's";
}

TEST(Pointer, AClickWithoutAMoveIsAtTheOrigin) {
    DebugState s = DebugState::parse("right_click");
    window::RawInput raw;
    play_pointer(s, raw, true);
    // No position is known, so there is no PointerMoved before the button, and the button event
    // itself falls back to 0, 0.
    ASSERT_EQ(raw.events.size(), 1u);
    const auto& b = std::get<window::PointerButtonEvent>(raw.events[0]);
    EXPECT_EQ(b.pos, (window::Vec2{0, 0}));
    EXPECT_EQ(b.button, window::PointerButton::Secondary);
}

}  // namespace
}  // namespace app::harness
