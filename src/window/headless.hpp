#pragma once
// A window without a window: the toolkit, the context and the frame of an
// application, driven by hand. Tests draw panels with it, feed them events
// and check the state, with no display and no GPU (textures are numbered
// stand-ins).
//
//   window::Headless h;
//   h.frame(app, {window::PointerMoved{{10, 10}}});
//   h.frame(app, {window::PointerButtonEvent{{10, 10}, PointerButton::Primary, true}});
#include <functional>
#include <memory>
#include <vector>

#include "window/app.hpp"
#include "window/frame.hpp"

namespace window {

class Headless {
public:
    explicit Headless(Vec2 screen = {1400.0f, 900.0f}, float pixels_per_point = 1.0f, Storage* storage = nullptr);
    ~Headless();

    Context& ctx() { return m_runner.ctx(); }

    // One frame of `app` with these events, `dt` seconds after the last one.
    // Returns the frame's draw data.
    ImDrawData* frame(App& app, std::vector<Event> events = {}, double dt = 1.0 / 60.0);
    // One frame drawn by `ui` alone.
    ImDrawData* frame(const std::function<void(Context&)>& ui, std::vector<Event> events = {},
                      double dt = 1.0 / 60.0);

    // The input the next frame gets besides its events.
    RawInput next;

private:
    FrameRunner m_runner;
    double m_time = 0.0;
};

}  // namespace window
