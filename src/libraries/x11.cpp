// Xlib: the hints a secondary window gives the window manager (transient
// for the main window, a dialog, no taskbar entry). GLFW has it open already.
#include "libraries/stubs.hpp"

#define KAVRIK_X11_CALLS(X) \
    X(XChangeProperty) \
    X(XFlush) \
    X(XInternAtom) \
    X(XSetTransientForHint)

#define KAVRIK_X11_STUB(name) KAVRIK_LIBRARY_STUB(x11, name)
KAVRIK_LIBRARY_TABLE(x11, "libX11.so.6", KAVRIK_X11_CALLS, KAVRIK_X11_STUB)
