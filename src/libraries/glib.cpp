// GLib: text and bookmark helpers, base64, the log handler, the values of bus calls.
#include "libraries/stubs.hpp"

// GIO and GObject stand on this same library, and the loader maps it once per process. Memory that
// GIO allocates with GLib can thus be released through g_free or g_error_free here, although each
// library has a table and an opening of its own.
#define KAVRIK_GLIB_CALLS(X) \
    X(g_ascii_tolower) \
    X(g_ascii_toupper) \
    X(g_base64_encode) \
    X(g_bookmark_file_add_application) \
    X(g_bookmark_file_free) \
    X(g_bookmark_file_load_from_file) \
    X(g_bookmark_file_new) \
    X(g_bookmark_file_set_mime_type) \
    X(g_bookmark_file_to_file) \
    X(g_error_free) \
    X(g_error_matches) \
    X(g_file_error_quark) \
    X(g_filename_to_uri) \
    X(g_free) \
    X(g_get_user_data_dir) \
    X(g_log_default_handler) \
    X(g_log_set_default_handler) \
    X(g_slist_free) \
    X(g_variant_new_string) \
    X(g_variant_new_strv) \
    X(g_variant_new_tuple) \
    X(g_variant_unref)

#define KAVRIK_GLIB_STUB(name) KAVRIK_LIBRARY_STUB(glib, name)
KAVRIK_LIBRARY_TABLE(glib, "libglib-2.0.so.0", KAVRIK_GLIB_CALLS, KAVRIK_GLIB_STUB)
