#pragma once
// What a window of its own tells an X11 window manager. Apart from the rest
// of the shell because Xlib's macros (None, Bool, Status ...) clash with
// its names. Shell-internal.
struct GLFWwindow;

namespace window {

// Transient for `main` (kept above it), a dialog, and off the taskbar.
// Nothing happens off X11 or without Xlib. Before the window is shown.
void hint_window_manager(GLFWwindow* window, GLFWwindow* main);

}  // namespace window
