// librsvg: the window's small icons, drawn from their SVG files.
#include "libraries/stubs.hpp"

#define KAVRIK_RSVG_CALLS(X) \
    X(rsvg_handle_new_from_data) \
    X(rsvg_handle_render_document)

#define KAVRIK_RSVG_STUB(name) KAVRIK_LIBRARY_STUB(rsvg, name)
KAVRIK_LIBRARY_TABLE(rsvg, "librsvg-2.so.2", KAVRIK_RSVG_CALLS, KAVRIK_RSVG_STUB)
