/*
 * Runs an application's frames through FrameRunner with a clock that moves only by the given dt,
 * so time is in the caller's hands. Each frame takes a copy of `next`, adds the events and the
 * time, runs the application and ends the context's frame.
 */
#include "window/headless.hpp"

#include <imgui.h>

namespace window {

namespace {

class FnApp : public App {
public:
    explicit FnApp(const std::function<void(Context&)>& ui) : m_ui(ui) {}
    void ui(Context& ctx) override { m_ui(ctx); }

private:
    // A reference, not a copy: the function must outlive this object, which holds here because
    // FnApp lives only within one frame call.
    const std::function<void(Context&)>& m_ui;
};

}  // namespace

Headless::Headless(Vec2 screen, float pixels_per_point, Storage* storage)
    : m_runner(Textures::Backend::Headless, std::make_shared<RepaintState>(nullptr), storage, pixels_per_point) {
    next.screen = Rect{{0.0f, 0.0f}, screen};
}

Headless::~Headless() = default;

ImDrawData* Headless::frame(App& app, std::vector<Event> events, double dt) {
    m_time += dt;
    // Screen, scale and focus stay in `next` for later frames, while dropped files and the close
    // request count once. Events and time set in `next` are overwritten.
    RawInput raw = next;
    next.dropped_files.clear();
    next.close_requested = false;
    raw.events = std::move(events);
    raw.time = m_time;
    ImDrawData* data = m_runner.frame(app, std::move(raw), [] {
        // No GPU: the atlas only needs a name.
        unsigned char* pixels = nullptr;
        int w = 0;
        int h = 0;
        // Asking for the pixels builds the atlas, which ImGui needs before a frame can start.
        ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
        ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t(1)));
    });
    m_runner.ctx().end_frame();
    return data;
}

ImDrawData* Headless::frame(const std::function<void(Context&)>& ui, std::vector<Event> events, double dt) {
    FnApp app(ui);
    return frame(app, std::move(events), dt);
}

}  // namespace window
