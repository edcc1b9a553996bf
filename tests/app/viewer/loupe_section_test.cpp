// The Loupe section in a headless window, held by its strip: it opens on a
// request, sets the loupe's size each frame it draws the loupe area (in
// physical pixels), and turns the loupe off once it is closed or the panel
// it stands for is hidden.
#include "app/viewer/loupe_section.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "app/shell/state.hpp"
#include "app/theme/theme.hpp"
#include "window/headless.hpp"

namespace {

using app::loupe::SectionRequest;

struct Strip {
    window::Headless h;
    float width = 0.0f;

    explicit Strip(float pixels_per_point) : h({1400.0f, 900.0f}, pixels_per_point) {
        app::theme::install_fonts(h.ctx().fonts());
    }
    void frame(app::State& state) {
        h.frame([&](window::Context& ctx) {
            width = app::loupe::loupe_strip(state, ctx, window::Rect{{0, 20}, {1400, 900}});
        });
    }
};

TEST(LoupeSection, OpensOnRequestAndTurnsTheLoupeOffWhenClosed) {
    app::State state;
    Strip s(2.0f);
    s.frame(state);
    EXPECT_EQ(s.width, 0.0f) << "closed at start while the strip stands in for the side panel";
    EXPECT_FALSE(state.viewer.loupe.on());

    state.viewer.loupe.request = SectionRequest::Open;
    s.frame(state);
    EXPECT_FALSE(state.viewer.loupe.request) << "the request is taken";
    EXPECT_EQ(s.width, app::loupe::STRIP_WIDTH);
    ASSERT_TRUE(state.viewer.loupe.on());
    // The loupe is the strip's 316 points (340 less its margins) and two
    // thirds of that high (0.3 of the 900-point window allows 270), at 2
    // pixels a point.
    EXPECT_FLOAT_EQ((*state.viewer.loupe.size)[0], 632.0f);
    EXPECT_FLOAT_EQ((*state.viewer.loupe.size)[1], std::round(316.0f * 2.0f / 3.0f * 2.0f));

    state.viewer.loupe.request = SectionRequest::Close;
    s.frame(state);
    EXPECT_FALSE(state.viewer.loupe.on()) << "a closed section turns the loupe off";
    EXPECT_EQ(s.width, 0.0f);

    state.viewer.loupe.request = SectionRequest::Open;
    s.frame(state);
    ASSERT_TRUE(state.viewer.loupe.on());
    state.panel.shown = false;  // the panel it stands for is hidden
    s.frame(state);
    EXPECT_FALSE(state.viewer.loupe.on());
    state.panel.shown = true;
    state.panel.export_tab = true;
    s.frame(state);
    EXPECT_FALSE(state.viewer.loupe.on()) << "the export tab has no loupe";
}

}  // namespace
