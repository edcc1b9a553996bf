// OpenGL: the window's drawing and screenshots.
#include "libraries/stubs.hpp"

// The framebuffer and renderbuffer calls are looked up by name in libGL itself, like the older
// ones, and not through a GLX address query. A libGL that does not export one of them is refused
// as a whole.
#define KAVRIK_GL_CALLS(X) \
    X(glBindFramebuffer) \
    X(glBindRenderbuffer) \
    X(glBindTexture) \
    X(glCheckFramebufferStatus) \
    X(glClear) \
    X(glClearColor) \
    X(glDeleteFramebuffers) \
    X(glDeleteRenderbuffers) \
    X(glDeleteTextures) \
    X(glDisable) \
    X(glFramebufferRenderbuffer) \
    X(glGenFramebuffers) \
    X(glGenRenderbuffers) \
    X(glGenTextures) \
    X(glGetError) \
    X(glGetIntegerv) \
    X(glGetString) \
    X(glPixelStorei) \
    X(glReadPixels) \
    X(glRenderbufferStorage) \
    X(glTexImage2D) \
    X(glTexParameteri) \
    X(glViewport)

#define KAVRIK_GL_STUB(name) KAVRIK_LIBRARY_STUB(gl, name)
KAVRIK_LIBRARY_TABLE(gl, "libGL.so.1", KAVRIK_GL_CALLS, KAVRIK_GL_STUB)
