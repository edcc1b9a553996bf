// libjpeg: JPEG photos and exports, from the first one read or written.
#include "libraries/stubs.hpp"

// These are exported names, not header macros: jpeg_create_compress and jpeg_create_decompress
// expand to jpeg_CreateCompress and jpeg_CreateDecompress with the version and struct size added.
// The two ICC profile calls are required as well, so a libjpeg.so.62 without them cannot be
// opened.
#define KAVRIK_JPEG_CALLS(X) \
    X(jpeg_CreateCompress) \
    X(jpeg_CreateDecompress) \
    X(jpeg_abort_decompress) \
    X(jpeg_destroy_compress) \
    X(jpeg_destroy_decompress) \
    X(jpeg_finish_compress) \
    X(jpeg_mem_dest) \
    X(jpeg_mem_src) \
    X(jpeg_read_header) \
    X(jpeg_read_icc_profile) \
    X(jpeg_read_scanlines) \
    X(jpeg_save_markers) \
    X(jpeg_set_defaults) \
    X(jpeg_set_quality) \
    X(jpeg_start_compress) \
    X(jpeg_start_decompress) \
    X(jpeg_std_error) \
    X(jpeg_stdio_src) \
    X(jpeg_write_icc_profile) \
    X(jpeg_write_marker) \
    X(jpeg_write_scanlines)

#define KAVRIK_JPEG_STUB(name) KAVRIK_LIBRARY_STUB(jpeg, name)
KAVRIK_LIBRARY_TABLE(jpeg, "libjpeg.so.62", KAVRIK_JPEG_CALLS, KAVRIK_JPEG_STUB)
