#pragma once
// Window textures: 8-bit RGBA pictures uploaded to the GPU on the UI thread
// and drawn by the toolkit (ImGui::Image(handle->imgui_id(), ...)). A
// texture lives as long as a handle to it: the last handle dropped, on any
// thread, queues its deletion, which the UI thread carries out before the
// next frame (after the frame that may still draw it).
//
//   auto tex = ctx.textures().load("original", to_color_image(copy));
//   if (tex) ImGui::Image((*tex)->imgui_id(), size);
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "util/result.hpp"
#include "window/color_image.hpp"

namespace window {

enum class TextureFilter : std::uint8_t {
    Linear,   // blend neighbouring pixels when scaled
    Nearest,  // show pixels as squares when magnified
};

struct TextureOptions {
    TextureFilter magnification = TextureFilter::Linear;
    TextureFilter minification = TextureFilter::Linear;
};

// Where dropped textures wait for the UI thread.
struct TextureGraveyard {
    std::mutex mutex;
    std::vector<std::uint32_t> ids;
};

class Texture {
public:
    Texture(std::uint32_t id, std::uint32_t width, std::uint32_t height, std::string name,
            std::shared_ptr<TextureGraveyard> graveyard)
        : m_id(id), m_width(width), m_height(height), m_name(std::move(name)), m_graveyard(std::move(graveyard)) {}
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    std::uint32_t id() const { return m_id; }
    // The toolkit's name for it.
    void* imgui_id() const { return reinterpret_cast<void*>(std::uintptr_t(m_id)); }
    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }
    const std::string& name() const { return m_name; }

private:
    friend class Textures;
    std::uint32_t m_id;
    std::uint32_t m_width;
    std::uint32_t m_height;
    std::string m_name;
    std::shared_ptr<TextureGraveyard> m_graveyard;
};

using TextureHandle = std::shared_ptr<Texture>;

class Textures {
public:
    enum class Backend : std::uint8_t {
        OpenGL,    // real textures in the window's GL context
        Headless,  // numbered stand-ins for tests without a window
    };
    explicit Textures(Backend backend);
    ~Textures();

    // Uploads the picture. UI thread only. Fails on an empty picture, one
    // whose byte count does not match its size, or one larger than the
    // GPU's limit ("texture {name}: {w} × {h} is larger than the GPU allows
    // ({max})").
    util::Result<TextureHandle, std::string> load(std::string name, const ColorImage& image,
                                                  TextureOptions options = {});
    // Replaces the pixels of a texture (its size may change). UI thread only.
    util::Result<void, std::string> set(const TextureHandle& texture, const ColorImage& image,
                                        TextureOptions options = {});

    // Deletes the textures whose last handle is gone. The shell calls it
    // before each frame.
    void collect();

    // Textures alive now (for tests and leak checks).
    std::size_t alive() const { return m_made - m_deleted; }

private:
    util::Result<void, std::string> upload(std::uint32_t id, const std::string& name, const ColorImage& image,
                                           TextureOptions options);

    Backend m_backend;
    std::shared_ptr<TextureGraveyard> m_graveyard;
    std::uint32_t m_next_headless_id = 1;
    std::size_t m_made = 0;
    std::size_t m_deleted = 0;
};

}  // namespace window
