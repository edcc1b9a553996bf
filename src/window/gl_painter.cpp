/*
 * Runs Dear ImGui's OpenGL 3 backend: starts it, uploads its font atlas, paints draw data and
 * reads a painted frame back as pixels. A painter object exists only after the backend has
 * started, and destroying it shuts the backend down. capture binds a framebuffer of its own and
 * then goes through paint, so a screenshot is drawn by the same steps as the window. The calls
 * work on whichever GL context and ImGui context are current, so the window's own pair must be
 * current first, also for the destructor.
 */
#include "window/gl_painter.hpp"

// Must stand before the GL headers: glext.h declares the framebuffer functions used in capture
// only when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include <fmt/format.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

namespace window {

util::Result<std::unique_ptr<GlPainter>, std::string> GlPainter::start(const char* glsl_version) {
    if (!ImGui_ImplOpenGL3_Init(glsl_version)) return util::fail(std::string("the OpenGL 3 painter did not start"));
    // Screens and textures hold sRGB bytes as they are; nothing may convert or dither them.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_DITHER);
    return std::unique_ptr<GlPainter>(new GlPainter());
}

util::Result<std::unique_ptr<GlPainter>, std::string> GlPainter::start_shared(const char* glsl_version) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // Read before the painter starts, because its first frame writes the id of its own font
    // texture into the atlas.
    const ImTextureID shared = atlas->TexID;
    auto painter = start(glsl_version);
    if (!painter) return painter;
    // The painter makes its objects, a font texture of its own among them, at
    // its first frame: made now and that texture dropped, the atlas keeps
    // the texture every window paints with (and this painter, ended, leaves
    // it alone).
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    // Comes last, since dropping the font texture also clears the atlas's id.
    atlas->SetTexID(shared);
    return painter;
}

GlPainter::~GlPainter() { ImGui_ImplOpenGL3_Shutdown(); }

std::string GlPainter::renderer() {
    // GL answers null on an error, and building a std::string from null is undefined.
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name != nullptr ? std::string(name) : std::string();
}

void GlPainter::fonts_changed() {
    // The old texture goes first: the backend keeps one handle, and creating over it would leak
    // the old one.
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
}

void GlPainter::paint(ImDrawData* data, std::array<std::uint8_t, 4> clear, int width, int height) {
    ImGui_ImplOpenGL3_NewFrame();
    glViewport(0, 0, width, height);
    glClearColor(clear[0] / 255.0f, clear[1] / 255.0f, clear[2] / 255.0f, clear[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Without draw data the frame is just the clear colour.
    if (data != nullptr) ImGui_ImplOpenGL3_RenderDrawData(data);
}

util::Result<ColorImage, std::string> GlPainter::capture(ImDrawData* data, std::array<std::uint8_t, 4> clear,
                                                          int width, int height) {
    if (width <= 0 || height <= 0) return util::fail(std::string("the window has no pixels"));
    GLint before = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &before);
    GLuint fbo = 0;
    GLuint colour = 0;
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    // Starts as the failure, so an incomplete framebuffer skips the painting and still reaches the
    // cleanup at the end.
    util::Result<ColorImage, std::string> out = util::fail(std::string("the offscreen framebuffer is incomplete"));
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        paint(data, clear, width, height);
        ColorImage image{std::uint32_t(width), std::uint32_t(height)};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
        // GL rows run bottom to top.
        std::size_t row = std::size_t(width) * 4;
        std::vector<std::uint8_t> swap(row);
        // Swaps rows from both ends towards the middle. With 5 rows, 0 swaps with 4 and 1 with 3,
        // and row 2 stays where it is.
        for (int y = 0; y < height / 2; ++y) {
            std::uint8_t* a = image.rgba.data() + std::size_t(y) * row;
            std::uint8_t* b = image.rgba.data() + std::size_t(height - 1 - y) * row;
            std::memcpy(swap.data(), a, row);
            std::memcpy(a, b, row);
            std::memcpy(b, swap.data(), row);
        }
        // Covers the painting as well as the reading, as GL keeps an error until it is asked for.
        if (GLenum error = glGetError(); error != GL_NO_ERROR) {
            out = util::fail(fmt::format("reading the frame back failed (GL error {:#x})", error));
        } else {
            out = std::move(image);
        }
    }
    // Deleting a bound framebuffer makes GL fall back to the default one, so the caller's binding
    // is put back first.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(before));
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &colour);
    return out;
}

}  // namespace window
