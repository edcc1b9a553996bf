// GLFW: the window, its input and clipboard. Only the window opens it.
#include "libraries/stubs.hpp"

// The list is expanded three times: into the stubs with their slots, into the name string and into
// the count. The nth slot therefore belongs to the nth name whatever the order, and
// glfwGetX11Display may stand ahead of glfwGetWindowSize. glfwGetX11Display and glfwGetX11Window
// exist only in a GLFW built with X11 support; without them the whole library fails to open.
#define KAVRIK_GLFW_CALLS(X) \
    X(glfwCreateStandardCursor) \
    X(glfwCreateWindow) \
    X(glfwDestroyCursor) \
    X(glfwDestroyWindow) \
    X(glfwFocusWindow) \
    X(glfwGetClipboardString) \
    X(glfwGetCurrentContext) \
    X(glfwGetCursorPos) \
    X(glfwGetFramebufferSize) \
    X(glfwGetKeyName) \
    X(glfwGetMonitorContentScale) \
    X(glfwGetMonitorWorkarea) \
    X(glfwGetPrimaryMonitor) \
    X(glfwGetVideoMode) \
    X(glfwGetWindowAttrib) \
    X(glfwGetWindowContentScale) \
    X(glfwGetWindowFrameSize) \
    X(glfwGetWindowMonitor) \
    X(glfwGetWindowPos) \
    X(glfwGetX11Display) \
    X(glfwGetX11Window) \
    X(glfwGetWindowSize) \
    X(glfwGetWindowUserPointer) \
    X(glfwIconifyWindow) \
    X(glfwInit) \
    X(glfwMakeContextCurrent) \
    X(glfwMaximizeWindow) \
    X(glfwPollEvents) \
    X(glfwPostEmptyEvent) \
    X(glfwRestoreWindow) \
    X(glfwSetCharCallback) \
    X(glfwSetClipboardString) \
    X(glfwSetCursor) \
    X(glfwSetCursorEnterCallback) \
    X(glfwSetCursorPosCallback) \
    X(glfwSetDropCallback) \
    X(glfwSetErrorCallback) \
    X(glfwSetFramebufferSizeCallback) \
    X(glfwSetKeyCallback) \
    X(glfwSetMouseButtonCallback) \
    X(glfwSetScrollCallback) \
    X(glfwSetWindowCloseCallback) \
    X(glfwSetWindowContentScaleCallback) \
    X(glfwSetWindowFocusCallback) \
    X(glfwSetWindowIcon) \
    X(glfwSetWindowMonitor) \
    X(glfwSetWindowPos) \
    X(glfwSetWindowRefreshCallback) \
    X(glfwSetWindowShouldClose) \
    X(glfwSetWindowSize) \
    X(glfwSetWindowSizeLimits) \
    X(glfwSetWindowTitle) \
    X(glfwSetWindowUserPointer) \
    X(glfwShowWindow) \
    X(glfwSwapBuffers) \
    X(glfwSwapInterval) \
    X(glfwTerminate) \
    X(glfwWaitEvents) \
    X(glfwWaitEventsTimeout) \
    X(glfwWindowHint) \
    X(glfwWindowHintString)

#define KAVRIK_GLFW_STUB(name) KAVRIK_LIBRARY_STUB(glfw, name)
// The key glfw is pasted into glfw_table() and kavrik_slots_glfw, so renaming it means changing
// the declaration and the case in libraries.cpp too.
KAVRIK_LIBRARY_TABLE(glfw, "libglfw.so.3", KAVRIK_GLFW_CALLS, KAVRIK_GLFW_STUB)
