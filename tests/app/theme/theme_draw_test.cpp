// The theme inside a running toolkit (headless window).
#include <gtest/gtest.h>
#include <imgui.h>

#include "app/theme/theme.hpp"
#include "window/headless.hpp"

namespace app::theme {
namespace {

// Runs real frames so that the style colours, the merged fonts and the drawn vertices can be read
// back from the toolkit.
TEST(ThemeInToolkit, PaletteAndGlyphFallback) {
    window::Headless h;
    install_fonts(h.ctx().fonts());
    ImFont* bold = nullptr;
    h.frame([&](window::Context& c) {
        install_style();
        bold = c.fonts().get(BOLD, 13.0f);
    });
    // Asks again in a second frame and overwrites the pointer, so the checks below use the font
    // answered last.
    h.frame([&](window::Context& c) { bold = c.fonts().get(BOLD, 13.0f); });
    ASSERT_NE(bold, nullptr);
    // ⌘ is missing from Inter SemiBold and Inter: it comes from the default fonts.
    EXPECT_NE(bold->FindGlyphNoFallback(0x2318), nullptr);
    EXPECT_NE(bold->FindGlyphNoFallback(U'é'), nullptr);
    EXPECT_NE(bold->FindGlyphNoFallback(0x2212), nullptr) << "the minus sign of read-outs";
    const ImVec4& window_bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    // The toolkit keeps colours as floats from 0 to 1, so they are scaled by 255 and compared with
    // a small tolerance: level 36 is stored as about 0.141.
    EXPECT_NEAR(window_bg.x * 255.0f, 36.0f, 0.01f);
    const ImVec4& weak = ImGui::GetStyle().Colors[ImGuiCol_TextDisabled];
    EXPECT_NEAR(weak.x * 255.0f, 143.0f, 0.01f);

    ImDrawList* list = nullptr;
    h.frame([&](window::Context&) {
        ImGui::Begin("chevron");
        list = ImGui::GetWindowDrawList();
        // Both icons go into the same window's list, so a change in its vertex count shows whether
        // a call painted something.
        int before = list->VtxBuffer.Size;
        combo_icon(*list, window::Rect{{10, 10}, {20, 20}}, {0, 0, 0, 0});
        EXPECT_EQ(list->VtxBuffer.Size, before) << "a transparent foreground paints nothing";
        combo_icon(*list, window::Rect{{10, 10}, {20, 20}}, {200, 200, 200, 255});
        EXPECT_GT(list->VtxBuffer.Size, before);
        ImGui::End();
    });
}

}  // namespace
}  // namespace app::theme
