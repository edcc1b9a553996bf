// The notation of slider values, their keyboard steps and the rail's
// geometry, with the worked values of the design's own examples.
#include "app/widgets/slider.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace s = app::widgets::slider;
using window::Key;
using window::KeyEvent;
using window::Modifiers;

// Checks the slider's calculations without drawing anything: text from values and back, keyboard
// steps, and the rail's positions. Tables of cases run through read_out, read_in and rail_step,
// and a round trip ties the first two together. The key tests pass an input frame whose events are
// removed as they are taken, so what remains matters as much as the result. The constant is
// U+2212, the minus sign that read_out writes in place of the ASCII hyphen.
constexpr std::string_view MINUS = "\u2212";

// Only the events are filled in; the rest of the frame keeps its defaults.
window::InputFrame frame_of(std::vector<window::Event> events) {
    window::InputFrame f;
    f.events = std::move(events);
    return f;
}
KeyEvent press(Key k, Modifiers m = {}) { return KeyEvent{k, true, false, m}; }

// A centred value is shown as its distance from 50, so 62.4 gives 12.4 and reads +12. The
// multiplier cases agree with (value / 50) to the power 2.3: 25 gives 0.203, shown with two
// decimals below ×1, and 100 gives 4.92, shown with one. With a decimal comma, the percent sign is
// set off by a narrow no-break space, U+202F.
TEST(SliderNotation, ReadOutByKind) {
    struct Case {
        std::uint8_t kind;
        std::size_t decimals;
        bool comma;
        float value;
        std::string text;
    };
    const std::vector<Case> cases = {
        {s::CENTRED, 0, false, 62.4f, "+12"},
        {s::CENTRED, 0, false, 37.6f, std::string(MINUS) + "12"},
        {s::CENTRED, 0, false, 50.4f, "0"},
        {s::CENTRED, 0, false, 49.5f, std::string(MINUS) + "1"},  // halves away from zero
        {s::MULTIPLIER, 0, false, 50.0f, "\u00D71.0"},
        {s::MULTIPLIER, 0, false, 25.0f, "\u00D70.20"},
        {s::MULTIPLIER, 0, false, 100.0f, "\u00D74.9"},
        {s::MULTIPLIER, 0, false, 0.0f, "\u00D70.00"},
        {s::MULTIPLIER, 0, true, 25.0f, "\u00D70,20"},
        {s::PERCENT, 0, false, 40.0f, "40%"},
        {s::PERCENT, 0, true, 37.5f, "37,5\u202F%"},
        {s::PERCENT, 0, false, 0.1f, "0.1%"},  // the shortest form of the 32-bit value
        {s::PLAIN, 0, false, 42.0f, "42"},
        {s::PLAIN, 0, false, 42.5f, "43"},
        {s::PLAIN, 1, false, 0.15f, "0.2"},  // rounded as it reads, not as it is stored
        {s::PLAIN, 1, true, -1.25f, std::string(MINUS) + "1,3"},
        {s::PLAIN, 1, false, -0.04f, "0.0"},  // no sign on a value shown as zero
        {s::PLAIN, 0, false, 99.5f, "100"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s::read_out(c.kind, c.decimals, c.comma, c.value), c.text) << int(c.kind) << " " << c.value;
    // A value that is not a number shows as an en dash, so it can't be taken for zero.
    EXPECT_EQ(s::read_out(s::PLAIN, 0, false, std::numeric_limits<float>::quiet_NaN()), "\u2013");
}

// Reading undoes the kind's scale: +12 on a centred slider is 50 + 12 = 62. Signs of notation and
// spaces are dropped before the number is read, which is why " 4 2 " is 42 and "0x10" becomes 010,
// or 10. A refused text gives an empty optional rather than a zero, so callers can leave the
// setting alone.
TEST(SliderNotation, ReadInByKind) {
    struct Case {
        std::uint8_t kind;
        std::string text;
        std::optional<float> value;
    };
    const std::vector<Case> cases = {
        {s::CENTRED, "+12", 62.0f},
        {s::CENTRED, std::string(MINUS) + "12", 38.0f},
        {s::PERCENT, "37,5 %", 37.5f},
        {s::PERCENT, "37,5\u202F%", 37.5f},
        {s::MULTIPLIER, "\u00D71.0", 50.0f},
        {s::MULTIPLIER, "x0,2", 24.8353f},
        {s::MULTIPLIER, "-1", 0.0f},
        {s::PLAIN, " 4 2 ", 42.0f},
        {s::PLAIN, "1e2", 100.0f},
        {s::PLAIN, "5.", 5.0f},
        {s::PLAIN, ".5", 0.5f},
        {s::PLAIN, "abc", std::nullopt},
        {s::PLAIN, "", std::nullopt},
        {s::PLAIN, "-", std::nullopt},
        {s::PLAIN, "1.2.3", std::nullopt},
        {s::PLAIN, "--1", std::nullopt},
        {s::PLAIN, "1e", std::nullopt},
        // Only decimals: no words, no hex, nothing beyond a 32-bit float.
        {s::PLAIN, "inf", std::nullopt},
        {s::PLAIN, "nan", std::nullopt},
        {s::PLAIN, "infinity", std::nullopt},
        {s::PLAIN, "0x10", 10.0f},  // "x" is the multiplier's sign and dropped: never hex
        {s::PLAIN, "0x1p3", std::nullopt},
        {s::PLAIN, "1e39", std::nullopt},
        {s::PLAIN, "1e999999999999", std::nullopt},
        {s::CENTRED, "3.5e38", std::nullopt},
        {s::PLAIN, "\xff\xfe", std::nullopt},  // not UTF-8
    };
    for (const Case& c : cases) {
        const std::optional<float> got = s::read_in(c.kind, c.text);
        // This has to stop the test on a mismatch, because *got is read below whenever a value is
        // expected.
        ASSERT_EQ(got.has_value(), c.value.has_value()) << "[" << c.text << "]";
        if (c.value) {
            EXPECT_NEAR(*got, *c.value, 1e-3) << c.text;
        }
    }
}

// The texts are compared, not the values, because rounding loses the fraction: a plain 42.5 is
// written as 43 and comes back as 43. Steps of 0.5 are exact in a float, so the loop does reach
// 100.
TEST(SliderNotation, ReadInReadsWhatReadOutWrites) {
    for (std::uint8_t kind : {s::PLAIN, s::PERCENT, s::CENTRED, s::MULTIPLIER}) {
        for (bool comma : {false, true}) {
            for (float v = 0.0f; v <= 100.0f; v += 0.5f) {
                const std::string text = s::read_out(kind, 0, comma, v);
                const std::optional<float> back = s::read_in(kind, text);
                ASSERT_TRUE(back) << text;
                // Reading back and writing again shows the same text.
                EXPECT_EQ(s::read_out(kind, 0, comma, *back), text) << int(kind) << " " << v;
            }
        }
    }
}

// A small step first rounds to the whole value and then moves on: 37.5 counts as 38, so up gives
// 39 and down gives 37. A multiplier goes on until its shown text changes. Its big step is a tenth
// of the multiplier below ×1 and 5 panel points above it, as 60 to 55 shows.
TEST(SliderSteps, RailStepOnThePanelScale) {
    struct Case {
        std::uint8_t kind;
        float from;
        int step;
        bool big;
        float to;
    };
    const std::vector<Case> cases = {
        {s::PLAIN, 42.3f, +1, false, 43.0f},
        {s::PERCENT, 37.5f, +1, false, 39.0f},
        {s::PERCENT, 37.5f, -1, false, 37.0f},
        {s::CENTRED, 50.0f, +1, false, 51.0f},
        {s::MULTIPLIER, 50.0f, +1, false, 52.0f},  // 51 still shows ×1.0
        {s::MULTIPLIER, 25.0f, +1, true, 29.62f},  // ×0.30
        {s::MULTIPLIER, 50.0f, -1, true, 47.76f},  // ×0.90
        {s::MULTIPLIER, 60.0f, -1, true, 55.0f},   // ×1.2
        {s::MULTIPLIER, 52.0f, -1, true, 50.0f},   // stops at ×1.0
        {s::MULTIPLIER, 0.0f, +1, false, 5.0f},    // the first value no longer ×0.00
        {s::PLAIN, 98.0f, +1, true, 100.0f},       // clamped
        {s::PLAIN, 0.0f, -1, false, 0.0f},         // a bound stays
    };
    for (const Case& c : cases) {
        // No decimals, half a unit for each point dragged, and the range 0 to 100.
        const s::SliderScale scale{0, 0.5, {0.0f, 100.0f}, c.kind, false};
        EXPECT_NEAR(s::rail_step(c.step, c.big, scale, c.from), c.to, 0.01f)
            << int(c.kind) << " from " << c.from << (c.big ? " big" : "");
    }
    // The exposure rows step by a tenth.
    const s::SliderScale ev{1, 0.02, {-2.0f, 3.0f}, s::PLAIN, false};
    EXPECT_NEAR(s::rail_step(+1, false, ev, 0.0f), 0.1f, 1e-5);
    // A big step is five small ones here too: 5 × 0.1 = 0.5 downwards.
    EXPECT_NEAR(s::rail_step(-1, true, ev, 0.0f), -0.5f, 1e-5);
}

TEST(SliderSteps, KeysTakenInTheirOrderAndCtrlLeft) {
    const Modifiers shift{.shift = true};
    window::InputFrame input = frame_of({press(Key::ArrowDown), press(Key::ArrowRight, shift), press(Key::ArrowRight),
                                         press(Key::ArrowUp, {.ctrl = true}), press(Key::A)});
    const auto pairs = s::rail_pairs(input);
    // Down was pressed first but comes out last, so the pairs are grouped by key and not by time.
    // Down is a big step even without Shift, while Right needs Shift for it.
    const std::vector<std::pair<int, bool>> expected = {{+1, true}, {+1, false}, {-1, true}};
    EXPECT_EQ(pairs, expected);
    EXPECT_EQ(input.events.size(), 2u) << "Ctrl+Up and A stay for others";

    window::InputFrame box = frame_of({press(Key::ArrowUp, shift), press(Key::ArrowUp), press(Key::ArrowUp),
                                       press(Key::ArrowDown)});
    // In the text box a plain arrow counts 1 and Shift makes it 5, and the presses of a frame add
    // up to a single number, here 6.
    EXPECT_EQ(s::step_with_keys(box), 5 + 2 - 1);
    EXPECT_TRUE(box.events.empty());
}

// The inset of 6 at both ends leaves 100 points of travel, so a value of 75 on 0 to 100 puts the
// knob at 106 + 75 = 181. The bar runs between the default's mark and the knob.
TEST(SliderRail, PositionsMarkAndValueBar) {
    const window::Rect rail{{100.0f, 0.0f}, {212.0f, 20.0f}};  // travel 106..206
    const s::RailLayout at = s::rail_layout(rail, 6.0f, {0.0f, 100.0f}, false, 75.0f, true, 50.0f);
    EXPECT_FLOAT_EQ(at.knob_x, 181.0f);
    EXPECT_FLOAT_EQ(*at.mark_x, 156.0f);
    ASSERT_TRUE(at.bar);
    EXPECT_FLOAT_EQ(at.bar->min.x, 156.0f);
    EXPECT_FLOAT_EQ(at.bar->max.x, 181.0f);
    EXPECT_FLOAT_EQ(at.groove.min.x, 103.0f);
    EXPECT_FLOAT_EQ(at.groove.height(), 5.0f);
    // Within a point of the default: ticks but no bar.
    EXPECT_FALSE(s::rail_layout(rail, 6.0f, {0.0f, 100.0f}, false, 50.5f, true, 50.0f).bar);
    // An empty or broken range puts the knob in the middle; values outside sit at the ends.
    EXPECT_FLOAT_EQ(s::position(rail, 6.0f, {5.0f, 5.0f}, false, 3.0f), 156.0f);
    EXPECT_FLOAT_EQ(s::position(rail, 6.0f, {0.0f, 100.0f}, false, 140.0f), 206.0f);
    // A value that is not a number sits at the low end, so the knob still has a position that can
    // be drawn.
    EXPECT_FLOAT_EQ(s::position(rail, 6.0f, {0.0f, 100.0f}, false, std::nanf("")), 106.0f);
    // Logarithmic: the long side's 256..8192, 2048 at three fifths.
    EXPECT_NEAR(s::position(rail, 6.0f, {256.0f, 8192.0f}, true, 2048.0f), 166.0f, 1e-3);
    // value_at undoes position. The range is five doublings, 256 to 8192, and 2048 is three of
    // them up: 106 + 60 = 166.
    EXPECT_NEAR(s::value_at(rail, 6.0f, {256.0f, 8192.0f}, true, 166.0f), 2048.0f, 0.5f);
    EXPECT_NEAR(s::value_at(rail, 6.0f, {0.0f, 100.0f}, false, 131.0f), 25.0f, 1e-4);
}

TEST(SliderRail, ValueBarTones) {
    EXPECT_EQ(s::value_bar_colour(1), (window::Color32{156, 120, 59, 255}));
    EXPECT_EQ(s::value_bar_colour(0), (window::Color32{180, 180, 180, 255}));
    // A tone of 9 falls back to the colour of tone 0.
    EXPECT_EQ(s::value_bar_colour(9), (window::Color32{180, 180, 180, 255}));
}

}  // namespace
