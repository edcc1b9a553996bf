#pragma once
// The icon at the top of every alert: the program's icon, a 128 × 128 PNG
// compiled in, decoded once per window into a texture kept in the
// interface's temporary memory under "dialog-app-icon".
#include <cstdint>
#include <span>

namespace window {
class Context;
}

namespace app::dialog {

// The PNG's bytes.
std::span<const std::uint8_t> app_icon_png();

// The icon's texture, as the toolkit names textures: made at the first call
// in a window and the same one afterwards. UI thread only.
void* app_icon(::window::Context& ctx);

}  // namespace app::dialog
