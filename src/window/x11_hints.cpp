/*
 * Marks one GLFW window, through Xlib, as a dialog belonging to the main one, and gives up
 * silently if Xlib, the display or either window id is missing.
 */
#include "window/x11_hints.hpp"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>

#include "libraries/libraries.hpp"

namespace window {

void hint_window_manager(GLFWwindow* window, GLFWwindow* main) {
    if (!libraries::open(libraries::Library::x11)) return;
    Display* display = glfwGetX11Display();
    if (display == nullptr) return;
    const ::Window own = glfwGetX11Window(window);
    const ::Window parent = glfwGetX11Window(main);
    if (own == 0 || parent == 0) return;
    XSetTransientForHint(display, own, parent);
    Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    // Xlib takes format 32 data as an array of C longs, which matches Atom even where long has 64
    // bits.
    XChangeProperty(display, own, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dialog), 1);
    Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    Atom skip = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
    // A window manager reads this property when the window is mapped; a change after that needs a
    // client message.
    XChangeProperty(display, own, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&skip), 1);
    XFlush(display);
}

}  // namespace window
