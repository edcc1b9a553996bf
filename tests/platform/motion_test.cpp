/*
 * Checks that reduce_motion() follows the desktop's animation switch while the process runs, using
 * a settings backend chosen before GSettings is first used.
 */
#include "platform/motion.hpp"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <cstdlib>

namespace {

// GSettings in memory only: the desktop's real settings are never touched.
TEST(ReduceMotion, FollowsTheDesktopsAnimationSetting) {
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source != nullptr ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr;
    // The schema is looked up first because g_settings_new ends the process when the schema is not
    // installed.
    if (schema == nullptr) {
        EXPECT_FALSE(platform::reduce_motion()) << "without the schema motion stays on";
        return;
    }
    // The lookup returned a reference of its own, which must be given back.
    g_settings_schema_unref(schema);
    EXPECT_FALSE(platform::reduce_motion());  // animations on by default
    GSettings* settings = g_settings_new("org.gnome.desktop.interface");
    g_settings_set_boolean(settings, "enable-animations", FALSE);
    EXPECT_TRUE(platform::reduce_motion());
    g_settings_set_boolean(settings, "enable-animations", TRUE);
    EXPECT_FALSE(platform::reduce_motion());
    g_object_unref(settings);
}

}  // namespace
