// The Loupe section in a headless window, as the side panel's strip holds
// it: open at first, it sets the loupe's size each frame it draws the loupe
// area (in physical pixels), folds and opens on a request, and turns the
// loupe off once it is folded.
#include "app/viewer/loupe_section.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "app/shell/state.hpp"
#include "app/theme/theme.hpp"
#include <imgui.h>

#include "window/headless.hpp"

namespace {

using app::loupe::SectionRequest;

// The strip of a 340-point side panel: 316 points inside its margins.
struct Strip {
    window::Headless h;

    explicit Strip(float pixels_per_point) : h({1400.0f, 900.0f}, pixels_per_point) {
        app::theme::install_fonts(h.ctx().fonts());
    }
    void frame(app::State& state) {
        h.frame([&](window::Context& ctx) {
            ImGui::SetNextWindowPos({1060, 20});
            ImGui::SetNextWindowSize({340, 880});
            ImGui::Begin("controls", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            ImGui::SetCursorScreenPos({1072, 100});
            ImGui::PushItemWidth(316);
            ImGui::BeginChild("strip", {316, 400});
            app::loupe::loupe_section(state, ctx);
            ImGui::EndChild();
            ImGui::PopItemWidth();
            ImGui::End();
        });
    }
};

TEST(LoupeSection, OpenAtFirstFoldsOnRequestAndTurnsTheLoupeOffWhenFolded) {
    app::State state;
    Strip s(2.0f);
    s.frame(state);
    ASSERT_TRUE(state.viewer.loupe.on()) << "open when nothing is stored";
    // The loupe is the strip's 316 points and two thirds of that high (0.3
    // of the 900-point window allows 270), at 2 pixels a point.
    EXPECT_FLOAT_EQ((*state.viewer.loupe.size)[0], 632.0f);
    EXPECT_FLOAT_EQ((*state.viewer.loupe.size)[1], std::round(316.0f * 2.0f / 3.0f * 2.0f));

    state.viewer.loupe.request = SectionRequest::Close;
    s.frame(state);
    EXPECT_FALSE(state.viewer.loupe.request) << "the request is taken";
    EXPECT_FALSE(state.viewer.loupe.on()) << "a folded section turns the loupe off";
    s.frame(state);
    EXPECT_FALSE(state.viewer.loupe.on()) << "and it stays folded";

    state.viewer.loupe.request = SectionRequest::Open;
    s.frame(state);
    EXPECT_TRUE(state.viewer.loupe.on());
}

}  // namespace
