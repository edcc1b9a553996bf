// libpng (and zlib under it): PNG photos and the window's icon.
#include "libraries/stubs.hpp"

// Two ways of reading share this list: the png_image calls of the simplified interface, and the
// row calls that need a read struct and an info struct. png_set_longjmp_fn is here because the
// png_jmpbuf macro expands to it; setjmp itself runs in the caller's frame, which the stubs leave
// alone.
#define KAVRIK_PNG_CALLS(X) \
    X(png_create_info_struct) \
    X(png_create_read_struct) \
    X(png_destroy_read_struct) \
    X(png_error) \
    X(png_get_bit_depth) \
    X(png_get_channels) \
    X(png_get_eXIf_1) \
    X(png_get_error_ptr) \
    X(png_get_iCCP) \
    X(png_get_image_height) \
    X(png_get_image_width) \
    X(png_get_interlace_type) \
    X(png_get_io_ptr) \
    X(png_get_rowbytes) \
    X(png_image_begin_read_from_memory) \
    X(png_image_finish_read) \
    X(png_image_free) \
    X(png_longjmp) \
    X(png_read_image) \
    X(png_read_info) \
    X(png_read_rows) \
    X(png_read_update_info) \
    X(png_set_chunk_malloc_max) \
    X(png_set_expand) \
    X(png_set_interlace_handling) \
    X(png_set_longjmp_fn) \
    X(png_set_read_fn) \
    X(png_set_swap) \
    X(png_set_user_limits)

#define KAVRIK_PNG_STUB(name) KAVRIK_LIBRARY_STUB(png, name)
KAVRIK_LIBRARY_TABLE(png, "libpng16.so.16", KAVRIK_PNG_CALLS, KAVRIK_PNG_STUB)
