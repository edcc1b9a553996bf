/*
 * Uploads RGBA pictures as textures and hands them out as shared handles. When the last handle to
 * a texture goes, its id is only queued in a graveyard shared with Textures; collect() deletes the
 * queued ids at the start of each load() and on destruction. With the OpenGL backend those calls
 * therefore need a current GL context, while dropping a handle does not. The headless backend
 * makes no GL calls and numbers its textures itself.
 */
#include "window/textures.hpp"

#include <GL/gl.h>

#include <fmt/format.h>

namespace window {

namespace {

GLint gl_filter(TextureFilter f) { return f == TextureFilter::Nearest ? GL_NEAREST : GL_LINEAR; }

}  // namespace

// Makes no GL call, so the last handle may be dropped on a thread without a context; the mutex
// covers that case.
Texture::~Texture() {
    if (!m_graveyard) return;
    std::lock_guard lock(m_graveyard->mutex);
    m_graveyard->ids.push_back(m_id);
}

Textures::Textures(Backend backend) : m_backend(backend), m_graveyard(std::make_shared<TextureGraveyard>()) {}

Textures::~Textures() {
    collect();
    // Handles still held elsewhere must not reach a graveyard nobody empties.
    std::lock_guard lock(m_graveyard->mutex);
    m_graveyard->ids.clear();
}

util::Result<void, std::string> Textures::upload(std::uint32_t id, const std::string& name, const ColorImage& image,
                                                 TextureOptions options) {
    if (image.empty()) return util::fail(fmt::format("texture {}: the picture is empty", name));
    // glTexImage2D reads width × height × 4 bytes from a bare pointer, so a shorter buffer would
    // be read past its end: 2 × 2 pixels need exactly 16 bytes.
    if (image.rgba.size() != image.pixel_count() * 4) {
        return util::fail(fmt::format("texture {}: {} bytes for {} × {} pixels", name, image.rgba.size(), image.width,
                                      image.height));
    }
    if (m_backend == Backend::Headless) return {};
    GLint max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    if (max > 0 && (image.width > std::uint32_t(max) || image.height > std::uint32_t(max))) {
        return util::fail(fmt::format("texture {}: {} × {} is larger than the GPU allows ({})", name, image.width,
                                      image.height, max));
    }
    glBindTexture(GL_TEXTURE_2D, id);
    // Only level 0 is uploaded, and GL's default minifying filter expects mipmaps, without which
    // the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, gl_filter(options.minification));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, gl_filter(options.magnification));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rows are tightly packed: at an alignment of 8, a picture 3 pixels wide (12 bytes a row)
    // would be read as 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(image.width), GLsizei(image.height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, image.rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    if (GLenum error = glGetError(); error != GL_NO_ERROR) {
        return util::fail(fmt::format("texture {}: the GPU refused the upload (GL error {:#x})", name, error));
    }
    return {};
}

util::Result<TextureHandle, std::string> Textures::load(std::string name, const ColorImage& image,
                                                        TextureOptions options) {
    collect();
    std::uint32_t id = 0;
    if (m_backend == Backend::OpenGL) {
        GLuint gl_id = 0;
        glGenTextures(1, &gl_id);
        id = gl_id;
    } else {
        id = m_next_headless_id++;
    }
    auto uploaded = upload(id, name, image, options);
    if (!uploaded) {
        // No Texture owns the id yet, so nothing would queue it for collect().
        if (m_backend == Backend::OpenGL) {
            GLuint gl_id = id;
            glDeleteTextures(1, &gl_id);
        }
        return util::fail(std::move(uploaded).error());
    }
    ++m_made;
    return std::make_shared<Texture>(id, image.width, image.height, std::move(name), m_graveyard);
}

util::Result<void, std::string> Textures::set(const TextureHandle& texture, const ColorImage& image,
                                              TextureOptions options) {
    // The id stays the same, so everyone holding the handle sees the new picture, which may differ
    // in size. The recorded size changes only after a successful upload.
    auto uploaded = upload(texture->m_id, texture->m_name, image, options);
    if (!uploaded) return uploaded;
    texture->m_width = image.width;
    texture->m_height = image.height;
    return {};
}

void Textures::collect() {
    std::vector<std::uint32_t> ids;
    {
        std::lock_guard lock(m_graveyard->mutex);
        // Taking the whole list keeps the lock short, with the GL call made outside it.
        ids.swap(m_graveyard->ids);
    }
    if (ids.empty()) return;
    if (m_backend == Backend::OpenGL) glDeleteTextures(GLsizei(ids.size()), ids.data());
    m_deleted += ids.size();
}

}  // namespace window
