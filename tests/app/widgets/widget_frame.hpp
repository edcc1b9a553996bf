#pragma once
// A headless window for the widget tests: each frame draws the widget under
// test at a known place in one window of 400 × 300 points.
#include <functional>
#include <vector>

#include <imgui.h>

#include "window/headless.hpp"

namespace widgets_testing {

inline window::KeyEvent press(window::Key k, window::Modifiers m = {}) { return window::KeyEvent{k, true, false, m}; }
inline window::KeyEvent release(window::Key k) { return window::KeyEvent{k, false, false, {}}; }
inline window::PointerButtonEvent button(window::Vec2 at, bool down) {
    return window::PointerButtonEvent{at, window::PointerButton::Primary, down, {}};
}

struct WidgetFrame {
    window::Headless h{window::Vec2{400.0f, 300.0f}};
    std::function<void(window::Context&)> draw;

    void frame(std::vector<window::Event> events = {}, double dt = 1.0 / 60.0) {
        h.frame(
            [&](window::Context& ctx) {
                ImGui::SetNextWindowPos({0, 0});
                ImGui::SetNextWindowSize({400, 300});
                ImGui::Begin("widgets", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
                ImGui::SetCursorScreenPos({20, 20});
                ImGui::PushItemWidth(250);
                draw(ctx);
                ImGui::PopItemWidth();
                ImGui::End();
            },
            std::move(events), dt);
    }
    // A click at `at`: move there, press, release, over three frames.
    void click(window::Vec2 at) {
        frame({window::PointerMoved{at}});
        frame({button(at, true)});
        frame({button(at, false)});
    }
    window::Memory& memory() { return h.ctx().memory(); }
};

}  // namespace widgets_testing
