#pragma once
// One frame of a window, without the window system: the toolkit context,
// the input of the frame (trickled, shown to the raw-input hook, given to
// the toolkit), fonts, and the application's logic and drawing. The GLFW
// event loop and the headless runner both drive it. Shell-internal.
#include <functional>
#include <memory>
#include <vector>

#include "window/app.hpp"
#include "window/context.hpp"
#include "window/input.hpp"

struct ImGuiContext;
struct ImGuiIO;
struct ImDrawData;

namespace window {

class FrameRunner {
public:
    FrameRunner(Textures::Backend backend, std::shared_ptr<RepaintState> repaint, Storage* storage,
                float pixels_per_point);
    ~FrameRunner();
    FrameRunner(const FrameRunner&) = delete;
    FrameRunner& operator=(const FrameRunner&) = delete;

    Context& ctx() { return m_ctx; }
    ImGuiContext* imgui() { return m_imgui; }

    // Runs one frame of `app` on `raw` (its events after any that waited
    // from the last frame) and returns what to paint, valid until the next
    // frame. `fonts_rebuilt` is called when the font atlas changed, so the
    // painter can upload it again.
    ImDrawData* frame(App& app, RawInput raw, const std::function<void()>& fonts_rebuilt);

    // Events held back for the next frame by the trickle rule.
    bool has_deferred() const { return !m_deferred.empty(); }
    // Whether the last frame had any event.
    bool last_had_events() const { return m_last_had_events; }

    // The toolkit's saved window state, and restoring it.
    std::string toolkit_settings();
    void restore_toolkit_settings(const std::string& text);

private:
    ImGuiContext* m_imgui = nullptr;
    Context m_ctx;
    InputFrame m_previous;
    std::vector<Event> m_deferred;
    bool m_last_had_events = false;
};

// A new toolkit context's settings, as every window of the program has them.
void configure_toolkit(ImGuiIO& io);

// Gives the frame's input to the toolkit; the keys a menu of the toolkit's
// own takes while it is open are consumed from `input`. `held_back`: the
// frame's events were all held back from an earlier frame's batch.
void feed_toolkit(ImGuiIO& io, InputFrame& input, bool held_back = false);

// The toolkit's pointer shape this frame, as the shell's Cursor.
Cursor toolkit_cursor();

}  // namespace window
