// The alert icon, compiled in from src/window/icon/kavrik-128.png (drawn from
// the same kavrik.svg as the window's icon; see src/CMakeLists.txt).
#include "app/widgets/dialog_icon.hpp"

#include <cstdio>
#include <cstdlib>

#include "util/embed.hpp"
#include "window/context.hpp"
#include "window/png.hpp"

KAVRIK_EMBED(kavrik_dialog_icon_png, KAVRIK_DIALOG_ICON_PNG)

namespace app::dialog {

namespace {

constexpr const char* ICON_NAME = "dialog-app-icon";

}  // namespace

std::span<const std::uint8_t> app_icon_png() { return KAVRIK_EMBEDDED(kavrik_dialog_icon_png); }

void* app_icon(::window::Context& ctx) {
    const ::window::Id key = ::window::id_of(ICON_NAME);
    if (auto* kept = ctx.memory().get<::window::TextureHandle>(key)) return (*kept)->imgui_id();
    util::Result<::window::ColorImage, std::string> decoded = ::window::decode_png(app_icon_png());
    if (!decoded) {
        std::fprintf(stderr, "kavrik: the images it decodes are compiled into the app (%s)\n", decoded.error().c_str());
        std::abort();
    }
    const ::window::ColorImage image = std::move(decoded).value();
    auto texture = ctx.textures().load(ICON_NAME, image, {::window::TextureFilter::Linear, ::window::TextureFilter::Linear});
    if (!texture) {
        // 128 × 128 pixels fit every GPU that can open the window.
        std::fprintf(stderr, "kavrik: %s\n", texture.error().c_str());
        std::abort();
    }
    ::window::TextureHandle handle = std::move(texture).value();
    void* id = handle->imgui_id();
    ctx.memory().insert(key, std::move(handle));
    return id;
}

}  // namespace app::dialog
