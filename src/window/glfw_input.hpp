#pragma once
// GLFW's callbacks turned into the window's events. Shell-internal: only
// run.cpp includes it (with GLFW).
#include <array>
#include <vector>

#include <cstdint>

#include "window/input.hpp"

struct GLFWwindow;
struct GLFWcursor;

namespace window {

// What the callbacks collect between two frames.
struct Collected {
    std::vector<Event> events;
    std::vector<DroppedFile> dropped;
    bool close_requested = false;
    bool focused = true;
    bool needs_frame = true;         // something happened that the next frame must show
    bool scale_changed = false;      // the monitor's content scale changed
    float pixels_per_point = 1.0f;   // points from physical pixels
    float pixels_per_screen = 1.0f;  // physical pixels per GLFW screen coordinate
    Modifiers modifiers;
};

enum class Cursor : std::uint8_t;

// The pointer shapes, shared by every window; each window keeps the shape
// it shows.
class Cursors {
public:
    Cursors();
    ~Cursors();
    Cursors(const Cursors&) = delete;
    Cursors& operator=(const Cursors&) = delete;
    void show(GLFWwindow* window, Cursor c, Cursor& current);

private:
    std::array<GLFWcursor*, 9> m_shapes{};
};

// Installs the callbacks on `window`; its user pointer must be `collected`.
void install_callbacks(GLFWwindow* window, bool drops);

// The GLFW key and scan code as our key (the layout's letter for printable keys).
Key translate_key(int glfw_key, int scancode);

}  // namespace window
