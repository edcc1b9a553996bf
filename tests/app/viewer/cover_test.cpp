/*
 * Checks the empty viewer's cover: decoding of the built-in icon, and the drop area's answers to
 * the pointer. The drop area runs in a headless window over several frames, each fed its own
 * events, and the latest response is kept for the checks.
 */
#include "app/viewer/cover.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "window/headless.hpp"
#include "window/icon.hpp"

namespace app::cover {
namespace {

TEST(Cover, DecodesTheProgramsPictures) {
    window::ColorImage icon = decode(window::app_icon_png(), Format::Png);
    EXPECT_EQ(icon.width, 512u);
    // Compares whole images, so size and pixels must both match the icon the window code supplies.
    EXPECT_EQ(icon, window::app_icon());
}

TEST(Cover, TheDropAreaAnswersTheWholeRectangle) {
    window::Headless h({400, 300});
    Response last;
    auto ui = [&](window::Context& ctx) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("viewer", nullptr, ImGuiWindowFlags_NoDecoration);
        last = open_area(ctx, window::Rect{{20, 20}, {380, 280}}, "Drag photos or a folder here");
        paint_corners(*ImGui::GetWindowDrawList(), window::Rect{{40, 40}, {360, 260}}, {108, 108, 108, 255}, 1.0f);
        ImGui::End();
    };
    // This point is inside the area, which ends at (380, 280), but outside the corner marks, which
    // end at (360, 260), so the space around the marks has to answer too.
    h.frame(ui, {window::PointerMoved{{370, 270}}});
    h.frame(ui);  // the toolkit finds the hovered window from the frame before
    EXPECT_TRUE(last.hovered);
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
    // The click is reported in the frame of the press; the release that follows must not report a
    // second one.
    h.frame(ui, {window::PointerButtonEvent{{370, 270}, window::PointerButton::Primary, true, {}}});
    EXPECT_TRUE(last.clicked);
    h.frame(ui, {window::PointerButtonEvent{{370, 270}, window::PointerButton::Primary, false, {}}});
    EXPECT_FALSE(last.clicked);
    // Still inside the toolkit window but outside the area, which starts at (20, 20).
    h.frame(ui, {window::PointerMoved{{10, 10}}});
    EXPECT_FALSE(last.hovered);
}

}  // namespace
}  // namespace app::cover
