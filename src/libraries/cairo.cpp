// cairo: the pixel surfaces librsvg draws the icons into.
#include "libraries/stubs.hpp"

// Nine names give nine eight-byte slots, 72 bytes in all; the name string and the count come from
// this same list.
#define KAVRIK_CAIRO_CALLS(X) \
    X(cairo_create) \
    X(cairo_destroy) \
    X(cairo_image_surface_create) \
    X(cairo_image_surface_get_data) \
    X(cairo_image_surface_get_stride) \
    X(cairo_status) \
    X(cairo_surface_destroy) \
    X(cairo_surface_flush) \
    X(cairo_surface_status)

// The call list passes on only a name, so this adds the library's key, which must match the one
// given to the table below.
#define KAVRIK_CAIRO_STUB(name) KAVRIK_LIBRARY_STUB(cairo, name)
KAVRIK_LIBRARY_TABLE(cairo, "libcairo.so.2", KAVRIK_CAIRO_CALLS, KAVRIK_CAIRO_STUB)
