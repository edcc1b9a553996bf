// GObject: releasing GIO's and GTK's objects.
#include "libraries/stubs.hpp"

#define KAVRIK_GOBJECT_CALLS(X) \
    X(g_object_unref)

#define KAVRIK_GOBJECT_STUB(name) KAVRIK_LIBRARY_STUB(gobject, name)
KAVRIK_LIBRARY_TABLE(gobject, "libgobject-2.0.so.0", KAVRIK_GOBJECT_CALLS, KAVRIK_GOBJECT_STUB)
