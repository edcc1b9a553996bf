// The secondary windows floating in the main one: where they stand when
// they grow or the main window shrinks, and when they take a new height.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/widgets/window.hpp"
#include "window/headless.hpp"

namespace app::widgets::window {
namespace {

using ::window::Rect;
using ::window::Vec2;

TEST(SecondaryWindow, KeptInsideTheMainWindow) {
    const Rect area{{0, 20}, {1400, 900}};
    struct Case {
        const char* what;
        Vec2 pos;
        Vec2 size;
        Vec2 kept;
    };
    const Case cases[] = {
        {"inside: stays", {300, 100}, {754, 640}, {300, 100}},
        {"grown past the bottom: moved up", {323, 130}, {754, 806}, {323, 94}},
        {"dragged past the right", {1000, 100}, {460, 360}, {940, 100}},
        {"above the menu bar", {300, 0}, {460, 360}, {300, 20}},
        {"left of the window", {-50, 100}, {460, 360}, {0, 100}},
        {"taller than the window: its top in", {300, 300}, {754, 1200}, {300, 20}},
        {"wider than the window: its left in", {300, 300}, {1600, 300}, {0, 300}},
    };
    for (const Case& c : cases) EXPECT_EQ(kept_inside(c.pos, c.size, area), c.kept) << c.what;
}

TEST(SecondaryWindow, ANewHeightOnlyPastHalfAPoint) {
    EXPECT_FALSE(needs_resize(360.0f, 360.5f));
    EXPECT_FALSE(needs_resize(360.0f, 359.5f));
    EXPECT_TRUE(needs_resize(360.0f, 360.6f));
    EXPECT_TRUE(needs_resize(360.0f, 412.0f)) << "a form taller than the kept height";
}

// A window that opened centred and then grew (the Help window measuring a
// long guide) ends inside the main window, its bottom at the window's.
TEST(SecondaryWindow, AWindowThatGrowsStaysOnScreen) {
    ::window::Headless h(Vec2{1400.0f, 900.0f});
    float height = 400.0f;
    Rect placed;
    auto frame = [&] {
        h.frame([&](::window::Context& ctx) {
            secondary_window(ctx, "kavrik_help", "Help", {754.0f, height}, Inside::Panel, false, true,
                             [] { ImGui::TextUnformatted("Films"); });
            if (ImGuiWindow* w = ImGui::FindWindowByName("Help###kavrik_help"))
                placed = Rect::from_min_size({w->Pos.x, w->Pos.y}, {w->Size.x, w->Size.y});
        });
    };
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_NEAR(placed.center().y, 450.0f, 1.0f) << "opens centred";
    height = 840.0f;
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_LE(placed.max.y, 900.0f);
    EXPECT_GE(placed.min.y, 0.0f);
    EXPECT_GT(placed.height(), 840.0f) << "at its new height, with its title bar";
}

}  // namespace
}  // namespace app::widgets::window
