// Collapsible sections: open the first time, folded and opened by a click
// anywhere on the band (its wings too), the reset button, forced states,
// separate keys, the fold animation, the chevron and the open states the
// window keeps between runs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/widgets/section.hpp"
#include "app/widgets/section_header.hpp"
#include "widget_frame.hpp"

namespace {

namespace section = app::section;
using widgets_testing::WidgetFrame;

void expect_near(window::Vec2 a, window::Vec2 b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
}

TEST(Chevron, PointsRightFoldedDownOpenAndHalfWayAt45Degrees) {
    const window::Vec2 c{10, 10};
    const auto folded = section::chevron_points(c, 0.0f);
    expect_near(folded[0], {8, 6.5f});
    expect_near(folded[1], {12, 10});
    expect_near(folded[2], {8, 13.5f});
    const auto open = section::chevron_points(c, 1.0f);
    expect_near(open[0], {13.5f, 8});
    expect_near(open[1], {10, 12});
    expect_near(open[2], {6.5f, 8});
    // Half open, the tip lies on the diagonal: down and to the right.
    const auto half = section::chevron_points(c, 0.5f);
    EXPECT_NEAR(half[1].x - c.x, half[1].y - c.y, 1e-5f);
    EXPECT_NEAR(half[1].x - c.x, 2.0f / std::sqrt(2.0f), 1e-5f);
}

TEST(SectionState, FoldAnimationBandAndRule) {
    section::Collapsing s;
    s.open = false;
    EXPECT_TRUE(section::animate(s, section::FOLD_TIME / 2));
    EXPECT_NEAR(s.openness, 0.5f, 1e-5f);
    EXPECT_FALSE(section::animate(s, section::FOLD_TIME));
    EXPECT_EQ(s.openness, 0.0f);
    EXPECT_FALSE(section::animate(s, 1.0)) << "at rest";
    EXPECT_EQ(section::band_of({{20, 10}, {380, 50}}, 12.0f), (window::Rect{{8, 10}, {392, 50}}));
    EXPECT_NE(section::section_id(1, "film"), section::section_id(1, "grain"));
    EXPECT_NE(section::section_id(1, "film"), section::section_id(2, "film"));

    auto rule = app::widgets::subheading_rule({{20, 10}, {90, 24}}, 300.0f);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->first, (window::Vec2{98, 17.5f}));
    EXPECT_EQ(rule->second.x, 300.0f);
    EXPECT_FALSE(app::widgets::subheading_rule({{20, 10}, {293, 24}}, 300.0f)) << "no room for a rule";
}

// Two sections, "film" over "grain", with what their header reported.
struct Two {
    WidgetFrame f;
    std::optional<bool> force;
    bool differs = false;
    int film_body = 0;
    int grain_body = 0;
    int resets = 0;
    Two() {
        f.draw = [&](window::Context& ctx) {
            resets += section::section_inner(ctx, "film", "Film", "Portra 400", force, differs, [&] {
                ++film_body;
                ImGui::Dummy({10, 40});
            });
            section::section_inner(ctx, "grain", "Film", "", std::nullopt, false, [&] { ++grain_body; });
        };
    }
    // Frames until the fold has run its course.
    void settle() {
        for (int i = 0; i < 12; ++i) f.frame({}, 0.02);
    }
    // Whether the film body was drawn in the last frame.
    bool film_open() {
        const int before = film_body;
        f.frame({}, 0.02);
        return film_body > before;
    }
};

TEST(Section, OpenFirstClickedAnywhereOnTheBandItFolds) {
    Two t;
    t.f.frame();
    EXPECT_EQ(t.film_body, 1) << "a section seen for the first time is open";
    t.f.frame();
    // The band: 12 past the row's left (x 20) and from the top margin down.
    for (window::Vec2 at : {window::Vec2{10, 22}, window::Vec2{60, 38}, window::Vec2{300, 30}}) {
        const bool was = t.film_open();
        t.f.click(at);
        t.settle();
        EXPECT_NE(t.film_open(), was) << at.x << ", " << at.y;
    }
    EXPECT_GT(t.grain_body, 0) << "the other key keeps its own state, whatever the title";
}

// In the side panel the rows sit 12 points inside a scroll area, and the
// band's wings reach over that margin to the area's edges: the toolkit's
// clipping half a margin inside must not cut them short.
TEST(Section, TheWingsReachTheEdgesOfAPaddedArea) {
    WidgetFrame f;
    int body = 0;
    f.draw = [&](window::Context& ctx) {
        ImGui::SetCursorScreenPos({40, 20});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {12.0f, 0.0f});
        ImGui::BeginChild("body", {300, 200}, false, ImGuiWindowFlags_AlwaysUseWindowPadding);
        section::section_inner(ctx, "film", "Film", "", std::nullopt, false, [&] {
            ++body;
            ImGui::Dummy({10, 40});
        });
        ImGui::EndChild();
        ImGui::PopStyleVar();
    };
    f.frame();
    f.frame();
    // The area spans 40 to 340; its rows 52 to 328, the band 40 to 340.
    for (float x : {41.0f, 339.0f}) {
        const int before = body;
        f.click({x, 30});
        for (int i = 0; i < 12; ++i) f.frame({}, 0.02);
        const int folded = body;
        f.frame({}, 0.02);
        EXPECT_EQ(body, folded) << "folded by a click at " << x;
        f.click({x, 30});
        for (int i = 0; i < 12; ++i) f.frame({}, 0.02);
        EXPECT_GT(body, before) << "open again";
    }
}

TEST(Section, TheResetButtonResetsWithoutFolding) {
    Two t;
    t.differs = true;
    t.f.frame();
    t.f.frame();
    // The reset icon at the row's right end: the area ends at 392, the row 2 before it.
    t.f.click({383, 42});
    EXPECT_EQ(t.resets, 1);
    t.settle();
    EXPECT_TRUE(t.film_open());
    t.differs = false;
    t.f.frame();
    t.f.click({383, 42});
    EXPECT_EQ(t.resets, 1) << "no button while nothing differs";
}

// The harness names a section by its title: that band shows as hovered,
// with no pointer near it.
TEST(Section, TheSectionTheHarnessNamesIsDrawnHovered) {
    WidgetFrame f;
    section::Collapsing film;
    section::Collapsing grain;
    section::Header film_header;
    section::Header grain_header;
    f.draw = [&](window::Context& ctx) {
        film_header = section::section_header(ctx, 1, film, "Film", std::nullopt, {}, 12.0f);
        grain_header = section::section_header(ctx, 2, grain, "Grain", std::nullopt, {}, 12.0f);
    };
    f.memory().insert(window::id_of(section::DEBUG_HOVER), std::string("Grain"));
    f.frame();
    f.frame();
    EXPECT_FALSE(film_header.hovered);
    EXPECT_TRUE(grain_header.hovered);
}

TEST(Section, AForcedStateStaysAfterwardsAndTheWindowKeepsIt) {
    Two t;
    t.force = false;
    t.f.frame();
    t.force.reset();
    t.settle();
    EXPECT_FALSE(t.film_open());
    EXPECT_TRUE(section::take_changed(t.f.memory()));
    EXPECT_FALSE(section::take_changed(t.f.memory())) << "once per change";
    const auto kept = section::open_states(t.f.memory());
    ASSERT_EQ(kept.size(), 2u);

    // The next run, restored before the first frame: folded at once.
    Two next;
    section::restore(next.f.memory(), kept);
    next.f.frame();
    EXPECT_EQ(next.film_body, 0);
    EXPECT_GT(next.grain_body, 0);
}

}  // namespace
