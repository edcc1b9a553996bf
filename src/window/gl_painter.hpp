#pragma once
// Paints the toolkit's draw data with OpenGL 3 into the window, or into an
// offscreen framebuffer for a screenshot (so a window partly off the screen
// still gives every pixel). Shell-internal; needs the window's GL context.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "util/result.hpp"
#include "window/color_image.hpp"

struct ImDrawData;

namespace window {

class GlPainter {
public:
    // Starts the toolkit's OpenGL 3 painter for a context of that GLSL version
    // line ("#version 330 core").
    static util::Result<std::unique_ptr<GlPainter>, std::string> start(const char* glsl_version);
    // The same for a further window whose context shares the first one's
    // objects and whose toolkit context shares its font atlas: the atlas's
    // texture stays the first painter's.
    static util::Result<std::unique_ptr<GlPainter>, std::string> start_shared(const char* glsl_version);
    ~GlPainter();

    // The GL renderer's name ("llvmpipe (LLVM 15.0.6, 256 bits)").
    static std::string renderer();

    // Uploads the toolkit's font atlas again after it was rebuilt.
    void fonts_changed();

    // Clears the bound framebuffer of `width` × `height` pixels with the
    // colour and paints the draw data over it.
    void paint(ImDrawData* data, std::array<std::uint8_t, 4> clear, int width, int height);

    // The same painted offscreen and read back, top row first.
    util::Result<ColorImage, std::string> capture(ImDrawData* data, std::array<std::uint8_t, 4> clear, int width,
                                                  int height);

private:
    GlPainter() = default;
};

}  // namespace window
