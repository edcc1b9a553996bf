// The loupe's region rule, its area's size, a drag and a pick on the
// viewer, the magnification and its label, and the split view's divider.
#include "app/viewer/loupe.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/viewer/split_handle.hpp"

namespace {

using app::loupe::Loupe;
using app::render::Region;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// Giving the loupe a size is what turns it on: a default Loupe reports on() as false and yields no
// region. No centre is stored, so view() takes the middle of the photo until set_centre is called.
Loupe at(float w, float h, float magnification) {
    Loupe l;
    l.size = std::array<float, 2>{w, h};
    l.magnification = magnification;
    return l;
}

// The region's sides are the loupe's size divided by the magnification, placed around the centre
// in photo pixels. In the first case 300 × 200 at 2 covers 150 × 100, so around (3000, 2000) it
// runs from 2925 to 3075 and from 1950 to 2050.
TEST(Loupe, RegionExamples) {
    struct Case {
        const char* name;
        float size_w, size_h, magnification;
        std::optional<app::loupe::Centre> centre;
        float w, h;
        Region region;
    };
    // For the 100 × 80 photo the stored centre (0.9, 0.1) has no effect: the region sits around
    // (50, 40), giving 50 − 150 = −100 and 40 − 100 = −60. In the last case the edges 2849.5 and
    // 3150.5 become 2850 and 3151, so the width stays 301.
    const Case cases[] = {
        {"300 × 200 at 200 % on 6000 × 4000, no centre", 300, 200, 2, std::nullopt, 6000, 4000, {2925, 1950, 3075, 2050}},
        {"centre (0, 0): the top left corner", 300, 200, 1, app::loupe::Centre{0, 0}, 6000, 4000, {0, 0, 300, 200}},
        {"centre (1, 1): the bottom right corner, never beyond", 300, 200, 1, app::loupe::Centre{1, 1}, 6000, 4000,
         {5700, 3800, 6000, 4000}},
        {"a photo smaller than the region: centred, overhanging", 300, 200, 1, app::loupe::Centre{0.9f, 0.1f}, 100, 80,
         {-100, -60, 200, 140}},
        {"snapped to whole pixels, halves away from zero", 301, 200, 1, std::nullopt, 6000, 4000,
         {2850, 1900, 3151, 2100}},
    };
    for (const Case& c : cases) {
        Loupe l = at(c.size_w, c.size_h, c.magnification);
        // Centres are stored under the photo's key, so view() must be asked with the same 7 to
        // find this one.
        if (c.centre) l.set_centre(7, *c.centre);
        auto region = l.view(7, c.w, c.h);
        ASSERT_TRUE(region) << c.name;
        EXPECT_EQ(*region, c.region) << c.name;
    }
}

TEST(Loupe, OffOrOddInputsGiveNoRegion) {
    Loupe off;
    EXPECT_FALSE(off.on());
    EXPECT_FALSE(off.view(1, 6000, 4000)) << "the loupe is off";
    const Loupe l = at(300, 200, 1);
    EXPECT_FALSE(l.view(1, 0, 4000));
    EXPECT_FALSE(l.view(1, NaN, 4000));
    EXPECT_FALSE(at(NaN, 200, 1).view(1, 6000, 4000));
    // 300 / 1e-42 is about 3e44, beyond the largest float, so the side becomes infinite and no
    // region is returned.
    EXPECT_FALSE(at(300, 200, 1e-42f).view(1, 6000, 4000)) << "a region that overflows";
    EXPECT_FALSE(at(0, 0, 1).view(1, 6000, 4000));
}

TEST(Loupe, CentresAndMagnificationStayInRange) {
    Loupe l;
    l.set_centre(3, {1.4f, -0.2f});
    EXPECT_EQ(l.centre_of(3), (app::loupe::Centre{1.0f, 0.0f}));
    // The two coordinates are judged apart: x keeps the 1.0 left by the call before, while y takes
    // the new 0.25.
    l.set_centre(3, {NaN, 0.25f});
    EXPECT_EQ(l.centre_of(3), (app::loupe::Centre{1.0f, 0.25f})) << "a coordinate that is no number is ignored";
    // Key 4 was never given a centre, so it falls back to the middle whatever key 3 holds.
    EXPECT_EQ(l.centre_of(4), app::loupe::MIDDLE);

    EXPECT_TRUE(l.set_magnification(2.0f));
    EXPECT_EQ(l.magnification, 2.0f);
    for (float bad : {0.0f, -1.0f, NaN, INF}) {
        EXPECT_FALSE(l.set_magnification(bad)) << bad;
        EXPECT_EQ(l.magnification, 2.0f);
    }
    // A tiny but positive finite value is accepted and raised to the minimum, unlike zero,
    // negative or non-finite values, which are refused and leave the old magnification.
    EXPECT_TRUE(l.set_magnification(1e-9f));
    EXPECT_EQ(l.magnification, app::loupe::MIN_MAGNIFICATION);
    EXPECT_EQ(app::loupe::percent_label(1.0f), "100 %");
    EXPECT_EQ(app::loupe::percent_label(2.0f), "200 %");
    EXPECT_EQ(app::loupe::percent_label(0.125f), "12.5 %");
}

TEST(Loupe, AreaSizeFollowsTheWidthAndTheWindow) {
    using window::Vec2;
    // Two thirds of the width give 220 points. In the 600-point window below, the height stops at
    // 180, three tenths of the window, and a negative window height gives 0.
    EXPECT_EQ(app::loupe::area_size(330, 900, 1.0f), (Vec2{330, 220}));
    EXPECT_EQ(app::loupe::area_size(330, 600, 1.0f), (Vec2{330, 180}));
    // Snapped to whole physical pixels: at 1.5 pixels a point 100.3 points
    // are 150.45 pixels, kept as 150; two thirds of them 100.3, kept as 100.
    const Vec2 s = app::loupe::area_size(100.3f, 900, 1.5f);
    EXPECT_FLOAT_EQ(s.x, 150.0f / 1.5f);
    EXPECT_FLOAT_EQ(s.y, 100.0f / 1.5f);
    EXPECT_EQ(app::loupe::area_size(NaN, 900, 1.0f), (Vec2{0, 0}));
    EXPECT_EQ(app::loupe::area_size(330, -5, 1.0f), (Vec2{330, 0}));
}

TEST(Loupe, ADragMovesTheRegionAgainstThePointer) {
    const Region region{2925, 1950, 3075, 2050};  // centred on (3000, 2000) of 6000 × 4000
    // 10 points right at 2 pixels a point and 200 %: 10 photo pixels left.
    auto c = app::loupe::dragged_centre(region, {10, 0}, 2.0f, 2.0f, 6000, 4000);
    EXPECT_FLOAT_EQ(c[0], 2990.0f / 6000.0f);
    EXPECT_FLOAT_EQ(c[1], 0.5f);
    // Dragging left moves the centre right and dragging down moves it up, so this huge move ends
    // at x = 1 and y = 0.
    c = app::loupe::dragged_centre(region, {-1e6f, 1e6f}, 1.0f, 1.0f, 6000, 4000);
    EXPECT_EQ(c, (app::loupe::Centre{1.0f, 0.0f})) << "clamped to the photo";
    c = app::loupe::dragged_centre(region, {NaN, INF}, 1.0f, 1.0f, 6000, 4000);
    EXPECT_EQ(c, (app::loupe::Centre{0.5f, 0.5f})) << "a move that is no number moves nothing";
}

TEST(Loupe, APickOnTheViewerAtFit) {
    // A 6000 × 4000 photo at fit 0.25 in an area centred on (500, 300), at
    // one pixel a point: 100 points right of centre are 400 photo pixels.
    auto c = app::loupe::picked({600, 300}, {500, 300}, 1.0f, 0.25f, 6000, 4000);
    ASSERT_TRUE(c);
    EXPECT_FLOAT_EQ((*c)[0], 3400.0f / 6000.0f);
    EXPECT_FLOAT_EQ((*c)[1], 0.5f);
    // 5500 points left at fit 0.25 are 22000 photo pixels, far past the left edge, and 4700 points
    // down are 18800, past the bottom.
    c = app::loupe::picked({-5000, 5000}, {500, 300}, 1.0f, 0.25f, 6000, 4000);
    EXPECT_EQ(*c, (app::loupe::Centre{0.0f, 1.0f})) << "clicks past the photo's edges store 0 or 1";
    EXPECT_FALSE(app::loupe::picked({NaN, 0}, {500, 300}, 1.0f, 0.25f, 6000, 4000));
    // The distance is divided by the fit scale, so a fit of zero has no answer and must give no
    // centre.
    EXPECT_FALSE(app::loupe::picked({600, 300}, {500, 300}, 1.0f, 0.0f, 6000, 4000));
}

// The divider is a share of the viewer's width, counted from its left edge: (600 − 100) / 1000 =
// 0.5. At −400 the share would be −0.5 and at 5000 it would be 4.9, so both are held at the
// limits.
TEST(SplitHandle, TheDividerStaysWithin2And98Percent) {
    const window::Rect viewer{{100, 0}, {1100, 600}};
    EXPECT_FLOAT_EQ(*app::viewer::split_at(600, viewer), 0.5f);
    EXPECT_FLOAT_EQ(*app::viewer::split_at(-400, viewer), 0.02f) << "dragged to the far left";
    EXPECT_FLOAT_EQ(*app::viewer::split_at(5000, viewer), 0.98f);
    EXPECT_FALSE(app::viewer::split_at(NaN, viewer));
    EXPECT_FALSE(app::viewer::split_at(600, window::Rect{{100, 0}, {100, 600}})) << "a viewer of no width";
}

}  // namespace
