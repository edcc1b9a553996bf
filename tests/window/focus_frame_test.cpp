// The keyboard focus from frame to frame: kept while its widget is drawn,
// dropped when the widget goes or a click lands elsewhere; the toolkit's own
// Tab move stays out of the way.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "window/headless.hpp"

namespace window {
namespace {

// Each test feeds a UI callback to Headless one frame at a time, with that frame's input events,
// and checks the state after the frame has run. The first two share this id: their callback
// requests the focus in frame 0 and registers interest on each frame the widget counts as drawn.
// The third draws a toolkit text field instead and samples the Tab key from inside the callback.
constexpr Id WIDGET = 42;

PointerButtonEvent primary(Vec2 pos, bool pressed) { return PointerButtonEvent{pos, PointerButton::Primary, pressed, {}}; }

TEST(FocusFrame, TheFocusLastsWhileItsWidgetIsDrawnAndGoesWithIt) {
    Headless h({400, 300});
    bool drawn = true;
    auto ui = [&](Context& c) {
        // Asked for once only, so that in the second frame nothing but the registered interest
        // below can be holding the focus.
        if (h.ctx().frame_nr() == 0) c.memory().request_focus(WIDGET);
        if (drawn) c.memory().interested_in_focus(WIDGET);
    };
    h.frame(ui);
    h.frame(ui);
    EXPECT_TRUE(h.ctx().memory().has_focus(WIDGET));
    drawn = false;
    h.frame(ui);
    EXPECT_FALSE(h.ctx().memory().focused());
}

TEST(FocusFrame, AClickThatNoWidgetTakesDropsTheFocusAndItsArrowLock) {
    Headless h({400, 300});
    bool take_click = false;
    auto ui = [&](Context& c) {
        if (h.ctx().frame_nr() == 0) {
            c.memory().request_focus(WIDGET);
            c.memory().lock_arrows(WIDGET);
        }
        c.memory().interested_in_focus(WIDGET);
        // The request falls in the same frame as the press. With take_click off, an identical
        // press goes unclaimed.
        if (take_click && c.input().button_pressed(PointerButton::Primary)) c.memory().request_focus(WIDGET);
    };
    h.frame(ui);
    EXPECT_TRUE(h.ctx().memory().arrows_locked());
    take_click = true;
    h.frame(ui, {primary({10, 10}, true)});
    h.frame(ui, {primary({10, 10}, false)});
    EXPECT_TRUE(h.ctx().memory().has_focus(WIDGET)) << "a click on the widget itself keeps the focus";
    take_click = false;
    h.frame(ui, {primary({10, 10}, true)});
    EXPECT_FALSE(h.ctx().memory().focused());
    EXPECT_FALSE(h.ctx().memory().arrows_locked());
}

TEST(FocusFrame, TheToolkitSeesTabOnlyWhileItsTextFieldHasTheKeyboard) {
    Headless h({400, 300});
    bool tab_seen = false;
    char text[16] = "";
    auto ui = [&](Context&) {
        // Read before InputText runs, so this is the key state the frame began with.
        tab_seen = ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Tab));
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({400, 300});
        ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::SetCursorScreenPos({20, 20});
        ImGui::SetNextItemWidth(200);
        ImGui::InputText("##field", text, sizeof text);
        ImGui::End();
    };
    // The pointer at (300, 200) is clear of the field, which starts at (20, 20) and is 200 wide.
    h.frame(ui, {PointerMoved{{300, 200}}, KeyEvent{Key::Tab, true, false, {}}});
    EXPECT_FALSE(tab_seen);
    h.frame(ui, {KeyEvent{Key::Tab, false, false, {}}, PointerMoved{{60, 28}}});
    h.frame(ui, {primary({60, 28}, true)});
    h.frame(ui, {primary({60, 28}, false)});
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    h.frame(ui, {KeyEvent{Key::Tab, true, false, {}}});
    EXPECT_TRUE(tab_seen);
}

}  // namespace
}  // namespace window
