/*
 * Paints built-in icons from PNG data compiled into the program. The first paint of an icon
 * decodes its PNG, loads it as a texture and stores the handle in the context's memory; later
 * paints find it there by an id made from the icon's name.
 */
#include "app/windows/icons.hpp"

#include <cstdio>
#include <cstdlib>
#include <span>

#include <fmt/format.h>
#include <imgui.h>

#include "app/theme/theme.hpp"
#include "util/embed.hpp"
#include "window/context.hpp"
#include "window/png.hpp"

// source() reads these symbols back by name, so a new icon needs an entry here as well as a case
// there.
KAVRIK_EMBED(kavrik_icon_magnifying_glass, KAVRIK_ICON_MAGNIFYING_GLASS)
KAVRIK_EMBED(kavrik_icon_gear_six, KAVRIK_ICON_GEAR_SIX)
KAVRIK_EMBED(kavrik_icon_film_strip, KAVRIK_ICON_FILM_STRIP)
KAVRIK_EMBED(kavrik_icon_sliders_horizontal, KAVRIK_ICON_SLIDERS_HORIZONTAL)

namespace app::icons {

namespace {

struct Source {
    const char* name;
    std::span<const std::uint8_t> png;
};

// The name serves as the memory key, the texture's name and the word in the error message, so it
// must differ between icons: two sharing one would share the first one's texture.
Source source(Icon icon) {
    switch (icon) {
        case Icon::MagnifyingGlass: return {"icon-magnifying-glass", KAVRIK_EMBEDDED(kavrik_icon_magnifying_glass)};
        case Icon::GearSix: return {"icon-gear-six", KAVRIK_EMBEDDED(kavrik_icon_gear_six)};
        case Icon::FilmStrip: return {"icon-film-strip", KAVRIK_EMBEDDED(kavrik_icon_film_strip)};
        case Icon::SlidersHorizontal: return {"icon-sliders-horizontal", KAVRIK_EMBEDDED(kavrik_icon_sliders_horizontal)};
    }
    return {"icon-magnifying-glass", KAVRIK_EMBEDDED(kavrik_icon_magnifying_glass)};
}

void* texture(window::Context& ctx, Icon icon) {
    const Source s = source(icon);
    const window::Id key = window::id_of(s.name);
    if (auto* kept = ctx.memory().get<window::TextureHandle>(key)) return (*kept)->imgui_id();
    // The icons are part of the program: one that does not decode or load
    // is a defect of the build.
    auto decoded = window::decode_png(s.png);
    if (!decoded) {
        std::fprintf(stderr, "kavrik: the built-in %s does not decode: %s\n", s.name, decoded.error().c_str());
        std::abort();
    }
    auto loaded = ctx.textures().load(s.name, *decoded, {window::TextureFilter::Linear, window::TextureFilter::Linear});
    if (!loaded) {
        std::fprintf(stderr, "kavrik: %s\n", loaded.error().c_str());
        std::abort();
    }
    // The id is taken before the handle is moved into the memory, as the local handle must not be
    // used after that.
    window::TextureHandle handle = std::move(loaded).value();
    void* id = handle->imgui_id();
    ctx.memory().insert(key, std::move(handle));
    return id;
}

}  // namespace

void paint(window::Context& ctx, ImDrawList& painter, Icon icon, const window::Rect& rect, window::Color32 tint) {
    painter.AddImage(texture(ctx, icon), {rect.min.x, rect.min.y}, {rect.max.x, rect.max.y}, {0, 0}, {1, 1},
                     theme::packed(tint));
}

}  // namespace app::icons
