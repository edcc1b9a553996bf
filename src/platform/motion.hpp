#pragma once
// Whether the desktop asks programs to reduce motion: the GNOME setting
// org.gnome.desktop.interface enable-animations, read through GSettings
// where that schema is installed (other desktops honour it too). Without
// the schema or the key, motion stays on. UI thread.
namespace platform {

// True when animations are turned off.
bool reduce_motion();

}  // namespace platform
