// The small controls: the tick box and its larger hit square, the check
// row's width rule, the accent swatches, key caps and menu rows.
#include <gtest/gtest.h>

#include <imgui.h>

#include "app/theme/theme.hpp"
#include "app/widgets/check.hpp"
#include "app/widgets/keycap.hpp"
#include "app/widgets/swatches.hpp"
#include "app/widgets/tick_box.hpp"
#include "widget_frame.hpp"

namespace {

namespace tick = app::tick_box;
namespace controls = app::controls;
namespace keycap = app::widgets::keycap;
using widgets_testing::WidgetFrame;

// The anchor is the middle of the box's left edge: a 14-point box at {100, 50} spans x 100 to 114
// and y 43 to 57. The hit square adds 4 on each side, 22 in all, and is then cut to the visible
// area, so its right edge falls from 118 to 110.
TEST(TickBox, GeometryAndColours) {
    const window::Vec2 anchor{100, 50};
    EXPECT_EQ(tick::box_rect(anchor), (window::Rect{{100, 43}, {114, 57}})) << "centred 7 right of the anchor";
    const window::Rect all{{0, 0}, {1000, 1000}};
    EXPECT_EQ(tick::hit_rect(anchor, all), (window::Rect{{96, 39}, {118, 61}})) << "4 points of slack each side";
    EXPECT_EQ(tick::hit_rect(anchor, {{0, 0}, {110, 1000}}).max.x, 110.0f) << "clipped to what the area shows";
    // The mark runs from the left, down to its lowest point and up to the right; y grows
    // downwards, so 52.75 is the bottom.
    const auto mark = tick::check_mark(tick::box_rect(anchor));
    EXPECT_EQ(mark[0], (window::Vec2{103.5f, 50.0f}));
    EXPECT_EQ(mark[1], (window::Vec2{106.0f, 52.75f}));
    EXPECT_EQ(mark[2], (window::Vec2{110.5f, 47.25f}));
    EXPECT_EQ(tick::outline(true, false), (window::Color32{170, 170, 170, 255}));
    EXPECT_EQ(tick::outline(false, true), (window::Color32{150, 150, 150, 255}));
    EXPECT_EQ(tick::outline(false, false), (window::Color32{120, 120, 120, 255}));
}

// The hit square spans x 96 to 118 and y 39 to 61, so {97, 40} is just inside and x 95 is just
// outside.
TEST(TickBox, AClickInTheSlackFlipsItOnePastItDoesNot) {
    WidgetFrame f;
    bool value = false;
    int flips = 0;
    f.draw = [&](window::Context& ctx) { flips += tick::tick_box(ctx, value, "same ISO", false, {100, 50}).changed; };
    f.frame();
    f.click({97, 40});  // inside the 22-point square, outside the 14-point box
    EXPECT_TRUE(value);
    EXPECT_EQ(flips, 1);
    f.click({95, 50});  // one point past the square
    EXPECT_TRUE(value);
    f.click({107, 50});
    EXPECT_FALSE(value);
    EXPECT_TRUE(f.memory().focused().has_value()) << "a click gives it the keyboard focus";
}

TEST(CheckRow, WithoutANoteOnlyTheLabelAndBoxToggle) {
    // The label's 80 points plus 22 for the box and its gap. With a note the row takes the full
    // width it is offered.
    EXPECT_FLOAT_EQ(controls::check_width(80.0f, false, 300.0f), 102.0f);
    EXPECT_FLOAT_EQ(controls::check_width(80.0f, true, 300.0f), 300.0f);
    EXPECT_EQ(controls::label_colour(true, false), (window::Color32{143, 143, 143, 255}));
    EXPECT_EQ(controls::label_colour(true, true), app::theme::PALETTE.text);
    EXPECT_EQ(controls::label_colour(false, false), app::theme::PALETTE.text);

    for (bool with_note : {false, true}) {
        WidgetFrame f;
        bool value = false;
        int toggles = 0;
        f.draw = [&](window::Context& ctx) {
            std::optional<std::string_view> note;
            if (with_note) note = "Every week";
            toggles += controls::check(ctx, value, "Beta", note);
        };
        f.frame();
        f.click({250, 30});  // far right of the short label, inside the 250-point row
        // With a note this click has already turned the value on, so the next one on the box turns
        // it off again. Without a note only the second click counts, and the value ends on.
        EXPECT_EQ(value, with_note) << (with_note ? "with a note the whole row toggles" : "right of the label");
        f.click({25, 30});   // on the box
        EXPECT_EQ(value, !with_note);
        EXPECT_EQ(toggles, with_note ? 2 : 1);
    }
}

TEST(Swatches, AClickChoosesAnAccentTheChosenOneChangesNothing) {
    // Swatches are 22 points apart, one more than their side of 21, so number 4 starts at 20 + 4 ×
    // 22 = 108.
    EXPECT_EQ(controls::swatch_rect({20, 20}, 4, 21), (window::Rect{{108, 20}, {129, 41}}));
    WidgetFrame f;
    app::theme::Accent accent = app::theme::Accent::Amber;
    int changes = 0;
    f.draw = [&](window::Context& ctx) { changes += controls::swatches(ctx, accent); };
    f.frame();
    // The drawn row starts at {20, 20}, so the same function that lays it out gives the place to
    // click.
    f.click(controls::swatch_rect({20, 20}, 4, 21).center());
    EXPECT_EQ(accent, app::theme::Accent::Blue);
    f.click(controls::swatch_rect({20, 20}, 4, 21).center());
    EXPECT_EQ(changes, 1) << "the accent already chosen";
}

TEST(KeyCaps, FifteenPointsAtLeastThenTheTextAndEight) {
    WidgetFrame f;
    // The caps measure their text, so the app's fonts have to be installed before the first frame.
    app::theme::install_fonts(f.h.ctx().fonts());
    std::vector<float> widths;
    std::vector<float> texts;
    f.draw = [&](window::Context& ctx) {
        // The draw runs once per frame; without clearing, two frames would leave six widths
        // instead of three.
        widths.clear();
        texts.clear();
        for (const char* key : {"L", "", "Ctrl+Shift+K"}) {
            widths.push_back(keycap::keycap(ctx, key).rect.width());
            texts.push_back(ImGui::CalcTextSize(key).x);
        }
    };
    f.frame();
    f.frame();
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_FLOAT_EQ(widths[0], 15.0f) << "one letter";
    EXPECT_FLOAT_EQ(widths[1], 15.0f) << "only the outline";
    EXPECT_GT(widths[2], 15.0f);
    // Eight points are added to the text, so the minimum of 15 applies to any text narrower than
    // 7.
    EXPECT_FLOAT_EQ(keycap::box_width(40.0f), 48.0f);
}

// Both rows get the same kind of click, so the enabled row's count of 1 shows that clicks arrive
// and that the disabled one really refused its own.
TEST(MenuRow, ADisabledRowCannotBeChosen) {
    WidgetFrame f;
    int copy = 0;
    int paste = 0;
    window::Rect paste_row;
    f.draw = [&](window::Context& ctx) {
        copy += keycap::menu_button(ctx, "Copy Settings", std::string_view("Ctrl+Shift+C"), true).clicked;
        const app::widgets::Response r = keycap::menu_button(ctx, "Paste Settings", std::nullopt, false);
        paste += r.clicked;
        // The row's place is taken from its response, so the click follows the layout instead of a
        // fixed position.
        paste_row = r.rect;
    };
    f.frame();
    f.click({40, 27});
    f.click(paste_row.center());
    EXPECT_EQ(copy, 1);
    EXPECT_EQ(paste, 0);
}

}  // namespace
