#include "platform/motion.hpp"

#include <gio/gio.h>

#include "libraries/libraries.hpp"

namespace platform {

namespace {

constexpr const char* SCHEMA = "org.gnome.desktop.interface";
constexpr const char* KEY = "enable-animations";

// The settings object, made once: none without GIO, the schema or the key.
// GSettings keeps its value current itself.
GSettings* interface_settings() {
    static GSettings* settings = []() -> GSettings* {
        if (!libraries::open(libraries::Library::gio)) return nullptr;
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (source == nullptr) return nullptr;
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, SCHEMA, TRUE);
        if (schema == nullptr) return nullptr;
        const bool has_key = g_settings_schema_has_key(schema, KEY);
        g_settings_schema_unref(schema);
        return has_key ? g_settings_new(SCHEMA) : nullptr;
    }();
    return settings;
}

}  // namespace

bool reduce_motion() {
    GSettings* settings = interface_settings();
    return settings != nullptr && !g_settings_get_boolean(settings, KEY);
}

}  // namespace platform
