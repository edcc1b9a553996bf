// GIO: the trash, opening files and addresses with the desktop's handler, content types, the desktop's settings,
// the session bus (the file manager's interface).
#include "libraries/stubs.hpp"

#define KAVRIK_GIO_CALLS(X) \
    X(g_app_info_launch_default_for_uri) \
    X(g_content_type_get_mime_type) \
    X(g_content_type_guess) \
    X(g_dbus_address_get_for_bus_sync) \
    X(g_dbus_connection_call_sync) \
    X(g_dbus_connection_close_sync) \
    X(g_dbus_connection_new_for_address_sync) \
    X(g_file_new_for_path) \
    X(g_file_trash) \
    X(g_settings_get_boolean) \
    X(g_settings_new) \
    X(g_settings_schema_has_key) \
    X(g_settings_schema_source_get_default) \
    X(g_settings_schema_source_lookup) \
    X(g_settings_schema_unref)

#define KAVRIK_GIO_STUB(name) KAVRIK_LIBRARY_STUB(gio, name)
KAVRIK_LIBRARY_TABLE(gio, "libgio-2.0.so.0", KAVRIK_GIO_CALLS, KAVRIK_GIO_STUB)
