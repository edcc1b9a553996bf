/*
 * Checks how the viewer turns input into a zoom and a centre, and how these decide which part of
 * the photo is rendered in detail. A viewer first needs a measured frame with its fit scale, then
 * the installed photo, which puts the centre in the middle. An empty zoom means fit; commands,
 * pinches and double clicks set or clear it, while drags, scrolling and arrow pans move the centre
 * in photo pixels within the photo's edges. Wheel and arrow events are first reduced to a zoom
 * factor, a scroll or a pan. The detail plan then reads zoom, centre and frame to pick a region, a
 * resolution and a source.
 */
#include "app/viewer/navigation.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace app::viewer::navigation {
namespace {

// A viewer with a measured frame of that fit scale over a 1000-pixel view.
Viewer with_fit(float fit, Vec2 view = {1000, 800}) {
    Viewer v;
    // Sets the frame directly, because zoom_step leaves a viewer without one at fit.
    v.frame = Frame{view, fit};
    return v;
}

// The margin is taken from both sides and the tighter axis wins: (1032 − 32) / 4000 = 0.25 against
// 800 / 3000 = 0.267. At two pixels a point the same area has twice the pixels, hence 0.5.
TEST(FitScale, LeavesSixteenPointsAround) {
    EXPECT_FLOAT_EQ(fit_scale({1032, 832}, 1.0f, {4000, 3000}), 0.25f);
    EXPECT_FLOAT_EQ(fit_scale({1032, 832}, 2.0f, {4000, 3000}), 0.5f);
    EXPECT_FLOAT_EQ(fit_scale({20, 20}, 1.0f, {100, 100}), 0.01f) << "an area smaller than the margin counts as 1";
    // The view size is the whole area in physical pixels, without the margin: 700.4 × 2 = 1400.8,
    // rounded to 1401.
    Frame f = frame_of({700.4f, 500.0f}, 2.0f, {100, 100});
    EXPECT_EQ(f.view_size, (Vec2{1401, 1000}));
}

TEST(ZoomStep, FitThenTheLevelsAboveIt) {
    Viewer v = with_fit(0.3f);
    v.zoom_step(false);
    EXPECT_FALSE(v.zoom) << "below fit there is nothing";
    std::vector<float> seen;
    for (int i = 0; i < 6; ++i) {
        v.zoom_step(true);
        seen.push_back(v.scale());
    }
    EXPECT_EQ(seen, (std::vector<float>{0.5f, 1.0f, 2.0f, 4.0f, 4.0f, 4.0f})) << "0.25 lies below fit";
    // The next level down from 0.5 is 0.25, which lies below the fit of 0.3, so the step clears
    // the zoom instead of storing a level smaller than fit.
    v.zoom = 0.5f;
    v.zoom_step(false);
    EXPECT_FALSE(v.zoom) << "back to fit: no longer zoomed";
    EXPECT_FLOAT_EQ(v.scale(), 0.3f);

    Viewer big = with_fit(1.5f);
    big.zoom_step(true);
    EXPECT_EQ(big.zoom, 2.0f);
    // 4.2 × 1.01 = 4.242 is already past the top level, so stepping in must not shrink the photo
    // to 4.
    Viewer huge = with_fit(4.2f);
    huge.zoom_step(true);
    EXPECT_FALSE(huge.zoom) << "fit × 1.01 above 4: no level";
    Viewer none;
    none.zoom_step(true);
    EXPECT_FALSE(none.zoom) << "nothing before the first frame";
}

TEST(Commands, ActualSizeAndTheMenu) {
    Viewer v = with_fit(0.3f);
    v.zoom_actual();
    EXPECT_EQ(v.zoom, 1.0f);
    Viewer small = with_fit(2.0f);
    small.zoom_actual();
    EXPECT_FALSE(small.zoom) << "a photo that fits at 100 % stays at fit";
    v.choose_zoom(0.25f);
    EXPECT_FALSE(v.zoom) << "a level below fit means fit";
    v.choose_zoom(2.0f);
    EXPECT_EQ(v.zoom, 2.0f);
    v.choose_zoom(std::nullopt);
    EXPECT_FALSE(v.zoom);
    v.toggle_split();
    EXPECT_EQ(v.split, 0.5f);
    v.toggle_original();
    // One escape ends both the split and the original view, which were switched on just before.
    v.escape();
    EXPECT_FALSE(v.split);
    EXPECT_FALSE(v.show_original);
}

// Matches the 1000 × 800 view of with_fit at one pixel a point, so the area's centre (500, 400)
// shows the viewer's centre.
const Rect AREA{{0, 0}, {1000, 800}};
const Vec2 PHOTO{4000, 3000};

TEST(Navigate, PinchAboutThePointerClampedAndSettled) {
    Viewer v = with_fit(0.25f);
    v.installed(PHOTO);
    NavInput in;
    in.hovered = true;
    in.pointer = Vec2{500, 400};  // the centre: the photo point there stays put
    // 0.25 × 100 would be 25, so the clamp at 4 decides the zoom. With the pointer on the area's
    // centre, the viewer's centre has no reason to move.
    in.zoom_factor = 100.0f;
    v.navigate(in, AREA, 1.0f, PHOTO, {});
    EXPECT_EQ(v.zoom, 4.0f) << "a pinch stops at 4";
    EXPECT_EQ(v.centre, (Vec2{2000, 1500}));

    Viewer w = with_fit(0.25f);
    w.installed(PHOTO);
    // 0.25 × 1.0005 = 0.250125 lies under the threshold of 0.25025, so the zoom stays empty rather
    // than holding a value that looks like fit.
    in.zoom_factor = 1.0005f;
    w.navigate(in, AREA, 1.0f, PHOTO, {});
    EXPECT_FALSE(w.zoom) << "within fit × 1.001 it snaps back";

    // Zooming about an off-centre point keeps that photo point under it.
    Viewer z = with_fit(0.25f);
    z.installed(PHOTO);
    in.pointer = Vec2{750, 400};
    in.zoom_factor = 2.0f;
    // The pointer is 250 pixels right of the middle, over photo pixel 2000 + 250 / 0.25 = 3000. At
    // zoom 0.5 that offset spans 500 photo pixels, so the centre must move to 2500.
    float before = z.centre.x + (750 - 500) / 0.25f;
    z.navigate(in, AREA, 1.0f, PHOTO, {});
    ASSERT_EQ(z.zoom, 0.5f);
    EXPECT_FLOAT_EQ(z.centre.x + (750 - 500) / 0.5f, before);
}

TEST(Navigate, DoubleClickSwitchesBetweenFitAndActualSize) {
    Viewer v = with_fit(0.25f);
    v.installed(PHOTO);
    NavInput in;
    in.pointer = Vec2{600, 400};
    in.double_clicked = true;
    v.navigate(in, AREA, 1.0f, PHOTO, {});
    EXPECT_EQ(v.zoom, 1.0f);
    EXPECT_FLOAT_EQ(v.centre.x, 2000 + 100 / 0.25f) << "the clicked point comes to the centre";
    // A second double click at the same place clears the zoom and brings the centre back to the
    // middle, dropping the offset of 400 from the first.
    v.navigate(in, AREA, 1.0f, PHOTO, {});
    EXPECT_FALSE(v.zoom);
    EXPECT_EQ(v.centre, (Vec2{2000, 1500}));

    Viewer small = with_fit(2.0f);
    small.installed({300, 200});
    small.navigate(in, AREA, 1.0f, {300, 200}, {});
    EXPECT_FALSE(small.zoom) << "fit above 100 %: a double click stays at fit";
}

TEST(Navigate, DragScrollArrowsAndEdges) {
    Viewer v = with_fit(0.25f);
    v.installed(PHOTO);
    v.zoom = 1.0f;
    NavInput drag;
    drag.hovered = true;
    drag.pointer = Vec2{500, 400};
    drag.dragged = true;
    // At zoom 1 a point is one photo pixel, and the centre moves against the drag: 2000 − 10 =
    // 1990 and 1500 + 20 = 1520.
    drag.drag_delta = {10, -20};
    auto out = v.navigate(drag, AREA, 1.0f, PHOTO, {});
    EXPECT_EQ(v.centre, (Vec2{1990, 1520})) << "the photo follows the pointer";
    EXPECT_EQ(out.cursor, window::Cursor::Grabbing);

    NavInput scroll;
    scroll.hovered = true;
    scroll.pointer = Vec2{500, 400};
    scroll.scroll = {0, 40};
    v.navigate(scroll, AREA, 2.0f, PHOTO, {});
    EXPECT_FLOAT_EQ(v.centre.y, 1520 - 80) << "scrolled like a page, in physical pixels";

    // The last argument is the arrow keys' pan. At zoom 1 half the view is 500 × 400, so the
    // centre can reach x = 3500 and y = 400 before the view would pass the photo's edges.
    v.navigate(NavInput{}, AREA, 1.0f, PHOTO, {1e6f, -1e6f});
    EXPECT_EQ(v.centre, (Vec2{4000 - 500, 400})) << "clamped to the photo's edges";

    // A zoomed photo narrower than the view stays centred across it.
    Viewer narrow = with_fit(0.25f, {1000, 800});
    narrow.installed({800, 3000});
    narrow.zoom = 1.0f;
    // The 800-pixel width leaves room in the 1000-pixel view, so the sideways pan of 300 is
    // dropped and x stays at 400. The height is larger than the view, so y does move.
    narrow.navigate(NavInput{}, AREA, 1.0f, {800, 3000}, {300, 300});
    EXPECT_FLOAT_EQ(narrow.centre.x, 400);
    EXPECT_FLOAT_EQ(narrow.centre.y, 1500 + 300);
}

window::InputFrame frame_with(std::vector<window::Event> events, window::Modifiers mods = {}) {
    window::InputFrame f;
    f.events = std::move(events);
    f.modifiers = mods;
    f.dt = 0.05f;
    return f;
}

// A wheel line counts as 40 points, and each point zooms by 0.004 in the exponent: 40 × 0.004 =
// 0.16. A page counts as the view's height, here 250 points. Trackpad and inertial moves are added
// up as scroll: −12 − 4 = −16.
TEST(Wheel, MouseWheelsZoomTrackpadsPan) {
    window::WheelEvent line{window::WheelUnit::Line, {0, 1}, {}, window::WheelSource::Mouse};
    Wheel a = wheel(frame_with({line}), 800);
    EXPECT_NEAR(a.zoom_factor, std::exp(0.16f), 1e-5);
    EXPECT_EQ(a.scroll, (Vec2{}));

    window::WheelEvent pad{window::WheelUnit::Point, {3, -12}, {}, window::WheelSource::Trackpad};
    window::WheelEvent momentum{window::WheelUnit::Point, {0, -4}, {}, window::WheelSource::Inertial};
    Wheel b = wheel(frame_with({pad, momentum}), 800);
    EXPECT_FLOAT_EQ(b.zoom_factor, 1.0f);
    EXPECT_EQ(b.scroll, (Vec2{3, -16}));

    window::WheelEvent ctrl{window::WheelUnit::Line, {0, -1}, {.ctrl = true}, window::WheelSource::Unknown};
    // Both gestures in one frame multiply: the pinch of 1.5 times exp(−0.2) for one line back,
    // about 1.23. With Ctrl the divisor is 200 points, not the 250 of a plain wheel.
    Wheel c = wheel(frame_with({ctrl, window::ZoomEvent{1.5f}}), 800);
    EXPECT_NEAR(c.zoom_factor, 1.5f * std::exp(-40.0f / 200.0f), 1e-5) << "Ctrl with the wheel is the zoom gesture";

    window::WheelEvent page{window::WheelUnit::Page, {0, 1}, {}, window::WheelSource::Unknown};
    EXPECT_NEAR(wheel(frame_with({page}), 250).zoom_factor, std::exp(0.004f * 250), 1e-4);
}

TEST(ArrowPan, DiagonalShiftFasterModifiersStop) {
    window::InputFrame f = frame_with({});
    f.keys_down[std::size_t(window::Key::ArrowRight)] = true;
    f.keys_down[std::size_t(window::Key::ArrowDown)] = true;
    ArrowPan p = arrow_pan(f, {1000, 500});
    EXPECT_TRUE(p.repaint);
    // The pan covers 0.6 of the view's shorter side a second: 0.05 s × 500 × 0.6 = 15. A diagonal
    // gives both axes the full 15, and Shift triples the speed to 45.
    EXPECT_FLOAT_EQ(p.pan.x, 0.05f * 500 * 0.6f);
    EXPECT_FLOAT_EQ(p.pan.y, p.pan.x);
    f.modifiers.shift = true;
    EXPECT_FLOAT_EQ(arrow_pan(f, {1000, 500}).pan.x, 0.05f * 500 * 1.8f);
    f.modifiers.ctrl = true;
    EXPECT_FALSE(arrow_pan(f, {1000, 500}).repaint) << "with Ctrl held the arrows are not the viewer's";
    window::InputFrame slow = frame_with({});
    // A long pause between frames counts as 0.1 s, so the view moves 6 pixels here instead of
    // jumping 120.
    slow.dt = 2.0f;
    slow.keys_down[std::size_t(window::Key::ArrowLeft)] = true;
    EXPECT_FLOAT_EQ(arrow_pan(slow, {100, 100}).pan.x, -0.1f * 100 * 0.6f) << "dt at most 0.1 s";
}

// The factor is the smallest power of two that isn't below the scale, capped at 1, so the detail
// never holds fewer pixels than the screen shows. 0.126 is just above an eighth and so needs a
// quarter.
TEST(Detail, FactorPowersOfTwoBelowFull) {
    struct Case {
        float scale;
        float factor;
    };
    for (Case c : {Case{0.3f, 0.5f}, Case{0.2f, 0.25f}, Case{1.5f, 1.0f}, Case{0.5f, 0.5f}, Case{1.0f, 1.0f},
                   Case{0.126f, 0.25f}}) {
        EXPECT_FLOAT_EQ(detail_factor(c.scale), c.factor) << c.scale;
    }
}

TEST(Detail, RegionOfTheViewPaddedAndFromTheRightSource) {
    auto params = film::params::FilmParams::defaults_for(film::stock::Stock::None);
    Viewer v = with_fit(0.25f, {1000, 800});
    v.installed(PHOTO);
    EXPECT_FALSE(detail_plan(v, PHOTO, params, 7, 2048)) << "at fit there is no detail";
    v.zoom = 0.25f * 1.01f;
    EXPECT_FALSE(detail_plan(v, PHOTO, params, 7, 2048)) << "fit × 1.01 is not zoomed enough";

    // At zoom 1 the 1000 × 800 view covers as many photo pixels, around (2000, 1500): from 1500 to
    // 2500 and from 1100 to 1900. With the full photo as source, the crop equals the region.
    v.zoom = 1.0f;
    auto plan = detail_plan(v, PHOTO, params, 7, 2048);
    ASSERT_TRUE(plan);
    // ravev has no blur margin: the region is exactly what the screen shows.
    EXPECT_EQ(plan->region, (Rect{{1500, 1100}, {2500, 1900}}));
    EXPECT_EQ(plan->width, 1000u);
    EXPECT_EQ(plan->height, 800u);
    EXPECT_TRUE(plan->from_full);
    EXPECT_EQ(plan->crop, plan->region);
    EXPECT_EQ(plan->view, (film::View{1500, 1100, 4000, 4000, 7, 1.0f}));

    // Factor 0.5 needs 4000 × 0.5 = 2000 pixels on the long side. A copy of 2048 has them; one of
    // 1800 doesn't, so the full photo must serve.
    v.zoom = 0.3f;
    auto half = detail_plan(v, PHOTO, params, 7, 2048);
    ASSERT_TRUE(half);
    EXPECT_FLOAT_EQ(half->factor, 0.5f);
    EXPECT_FALSE(half->from_full) << "the 2048 copy holds more than half of 4000";
    auto from_small_copy = detail_plan(v, PHOTO, params, 7, 1800);
    ASSERT_TRUE(from_small_copy);
    EXPECT_TRUE(from_small_copy->from_full) << "an 1800 copy holds less";
    v.zoom = 0.26f;
    // Lowering the fit to 0.1 lets the zoom of 0.2 further down count as zoomed in. 0.26 is still
    // above a quarter, so its factor stays 0.5.
    v.frame->fit_scale = 0.1f;
    auto quarter = detail_plan(v, PHOTO, params, 7, 2048);
    ASSERT_TRUE(quarter);
    EXPECT_FLOAT_EQ(quarter->factor, 0.5f);
    v.zoom = 0.2f;
    auto q = detail_plan(v, PHOTO, params, 7, 2048);
    ASSERT_TRUE(q);
    EXPECT_FLOAT_EQ(q->factor, 0.25f);
    EXPECT_FALSE(q->from_full) << "a quarter is served by the viewer copy";
    // The crop is in the pixels of the chosen source, so the region is scaled by 2048 / 4000 =
    // 0.512. The view's size is the long side at the factor, 4000 × 0.25 = 1000, while its full
    // size stays 4000.
    EXPECT_FLOAT_EQ(q->crop.min.x, q->region.min.x * 2048.0f / 4000.0f);
    EXPECT_EQ(q->view.size, 1000u);
    EXPECT_EQ(q->view.full, 4000u);
}

TEST(Detail, TheFilmsBlurMarginPadsTheRegionWithinThePhoto) {
    auto params = film::params::FilmParams::defaults_for(film::stock::Stock::Portra400);
    Viewer v = with_fit(0.25f, {1000, 800});
    v.installed(PHOTO);
    v.zoom = 1.0f;
    auto plan = detail_plan(v, PHOTO, params, 7, 2048);
    ASSERT_TRUE(plan);
    EXPECT_LT(plan->region.min.x, 1500.0f);
    EXPECT_GT(plan->region.max.x, 2500.0f);
    // The margin is read from the left edge and then expected on the right, so the test doesn't
    // depend on the width this film asks for.
    float m = 1500.0f - plan->region.min.x;
    EXPECT_FLOAT_EQ(plan->region.max.x, 2500.0f + m) << "the same margin each side";
    v.centre = {500, 400};  // the top left corner: padding stops at the photo
    // With empty input, navigate just applies the clamp. (500, 400) is the nearest centre to the
    // corner at zoom 1, so the view itself begins at (0, 0) and leaves no room for padding.
    v.navigate(NavInput{}, AREA, 1.0f, PHOTO, {});
    auto corner = detail_plan(v, PHOTO, params, 7, 2048);
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->region.min, (Vec2{0, 0}));
}

// O counts just while it is held without Ctrl, so a shortcut with Ctrl and O doesn't flash the
// original.
TEST(OriginalShown, OHeldAlone) {
    window::InputFrame f;
    f.keys_down[std::size_t(window::Key::O)] = true;
    EXPECT_TRUE(original_shown(f));
    f.modifiers.ctrl = true;
    EXPECT_FALSE(original_shown(f));
}

}  // namespace
}  // namespace app::viewer::navigation
