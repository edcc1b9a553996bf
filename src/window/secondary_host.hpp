#pragma once
// The event loop's side of the windows of their own (secondary.hpp): their
// making, input, painting and closing. Shell-internal: only run.cpp and
// secondary.cpp include it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window/secondary.hpp"

struct GLFWwindow;

namespace window {

struct Collected;
class Cursors;

struct HostSetup {
    GLFWwindow* main = nullptr;    // shares its GL objects; its input takes passed-on shortcuts
    Collected* main_input = nullptr;
    Cursors* cursors = nullptr;
    int gl_major = 3;              // the main context's version, asked for again
    int gl_minor = 3;
    bool core = true;
    const char* glsl = nullptr;
    std::string app_name;          // the windows' class name
    bool access_file = false;      // the accessibility record is written to a file: note the windows in it
};

class SecondaryHost {
public:
    // The host of the running loop (the one secondary() draws with) from
    // now until it is destroyed.
    explicit SecondaryHost(HostSetup setup);
    ~SecondaryHost();
    SecondaryHost(const SecondaryHost&) = delete;
    SecondaryHost& operator=(const SecondaryHost&) = delete;

    // Whether a window had input or held some back for the next frame.
    bool needs_frame() const;
    // Whether a window had events in the last frame.
    bool had_events() const;
    // After a frame of the main window: the windows it did not draw close.
    void end_frame();

    std::optional<SecondaryShown> draw(Context& ctx, const SecondaryLook& look, const std::function<void()>& contents);

    struct Window;

private:
    Window* open(const SecondaryLook& look, float pixels_per_point);
    void close(Window& w);

    HostSetup m_setup;
    std::vector<std::unique_ptr<Window>> m_windows;
};

}  // namespace window
