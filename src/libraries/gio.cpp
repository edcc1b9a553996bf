// GIO: the trash, opening files and addresses with the desktop's handler, content types.
#include "libraries/stubs.hpp"

#define KAVRIK_GIO_CALLS(X) \
    X(g_app_info_launch_default_for_uri) \
    X(g_content_type_get_mime_type) \
    X(g_content_type_guess) \
    X(g_file_new_for_path) \
    X(g_file_trash)

#define KAVRIK_GIO_STUB(name) KAVRIK_LIBRARY_STUB(gio, name)
KAVRIK_LIBRARY_TABLE(gio, "libgio-2.0.so.0", KAVRIK_GIO_CALLS, KAVRIK_GIO_STUB)
