/*
 * Embeds the icon's PNG in the program and decodes it on first use.
 */
#include "window/icon.hpp"

#include <cstdio>
#include <cstdlib>

#include "util/embed.hpp"
#include "window/png.hpp"

KAVRIK_EMBED(kavrik_icon_png, KAVRIK_ICON_PNG)

namespace window {

std::span<const std::uint8_t> app_icon_png() { return KAVRIK_EMBEDDED(kavrik_icon_png); }

const ColorImage& app_icon() {
    // Decoded once, on the first call; later calls return the same image, so the reference stays
    // valid until the program exits.
    static const ColorImage icon = [] {
        auto decoded = decode_png(app_icon_png());
        if (!decoded) {
            std::fprintf(stderr, "kavrik: the built-in icon does not decode: %s\n", decoded.error().c_str());
            std::abort();
        }
        return std::move(decoded).value();
    }();
    return icon;
}

}  // namespace window
