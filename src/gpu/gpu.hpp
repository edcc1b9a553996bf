#pragma once
// The GPU renderer: the film chain as Vulkan compute passes on a device of
// its own, matching the processor render (film::render_part) to within one
// 8-bit step, with the processor as everyone's fall-back.
//
//   Gpu::headless() -> render_bands (export), render_to_vec (GPU check),
//                      render (window textures) -> faults are values
//
// A render reports what went wrong on the device as a Fault: Error (the
// render failed; the device is still usable: forget() and try again later),
// Lost (the device is gone; drop the renderer) or Crash (the render threw).
// One thread at a time uses a Gpu. The device-side pieces are in
// gpu/renderer.hpp (device, passes, caches), which only src/gpu/ and its
// tests include.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/result.hpp"
#include "util/uninit.hpp"

namespace image_buf {
struct RgbImage;
using SharedImage = std::shared_ptr<const RgbImage>;
}  // namespace image_buf
namespace film {
struct View;
}
namespace film::params {
struct FilmParams;
}

namespace gpu {

namespace device {
struct Texture;
}
namespace shaders {
struct Module;
}
namespace faults {
class Faults;
}
class Renderer;

// Why a GPU render gave no pixels.
struct Fault {
    enum class Kind : std::uint8_t {
        Error,  // the render failed; the device is still usable
        Lost,   // the device is gone
        Crash,  // the render crashed; text is the crash message
    };
    Kind kind = Kind::Error;
    std::string text;
};

// The fault as a report prints it: Error("...") with the text quoted and
// escaped.
std::string debug_text(const Fault& fault);

// Developed pixels: interleaved RGB floats, sRGB-encoded like the
// processor render, not clamped.
using Pixels = std::vector<float>;

// What a render is for; it chooses the caches the render fills.
enum class Purpose : std::uint8_t {
    Main = 0,   // the view and its detail
    Loupe = 1,  // the loupe
    Tiles = 2,  // grid cells and list thumbnails
    Band = 3,   // an export band
};

// The part of the source a window render shows, resampled to its output size.
struct Crop {
    std::uint64_t width = 0;   // output size, px
    std::uint64_t height = 0;
    float x = 0, y = 0, w = 0, h = 0;  // source rectangle, source pixels
};

// A window render's results: 8-bit sRGB textures (rgba8unorm) on the GPU.
struct Textures {
    std::shared_ptr<device::Texture> film;    // the developed photo
    std::shared_ptr<device::Texture> source;  // the photo without film, when asked
};

// How a renderer is made; the defaults are what the program uses.
struct Options {
    // Load the Khronos validation layer and collect what it reports (tests
    // fail on any message); without the layer installed it is not loaded.
    bool validation = false;
    // A lower limit than the device's on the bytes of one buffer binding
    // (0: the device's own).
    std::uint64_t binding_limit = 0;
    // Shader modules to build instead of the embedded ones.
    const std::vector<shaders::Module>* shaders = nullptr;
    // Passes encoded before making grain tiles submits what it has and goes
    // on in a new command buffer (0: 700).
    std::uint64_t passes_per_submit = 0;
};

class Gpu {
public:
    // A renderer on a device of its own, with no window: a discrete GPU,
    // else an integrated one, else a virtual one; Mesa's processor device
    // counts only with KAVRIK_GPU_SOFTWARE=1. Null when there is no device
    // or it cannot be opened (nothing is logged).
    static std::unique_ptr<Gpu> headless(const Options& options = {});

    explicit Gpu(std::unique_ptr<Renderer> renderer);
    ~Gpu();
    Gpu(const Gpu&) = delete;
    Gpu& operator=(const Gpu&) = delete;

    // The whole photo developed on the GPU in horizontal bands of about a
    // megapixel, read back band by band (width × height × 3 values), or a
    // fault. Leaves nothing of the photo on the GPU but its halation field.
    util::Result<Pixels, Fault> render_bands(const image_buf::SharedImage& source,
                                             const film::params::FilmParams& params, const film::View& view);

    // The whole image developed and read back in one piece.
    util::Result<Pixels, Fault> render_to_vec(const image_buf::SharedImage& source,
                                              const film::params::FilmParams& params, const film::View& view);

    // A window render, submitted but not waited for; faults are asked with
    // take_fault() before and after. `crop` resamples part of the source
    // first; `keep` is the whole photo when `source` is a reduced copy or a
    // crop of it (it keys the halation field).
    Textures render(const image_buf::SharedImage& source, const std::optional<Crop>& crop,
                    const film::params::FilmParams& params, const film::View& view, bool with_source, Purpose purpose,
                    const image_buf::SharedImage& keep);

    // The texture's pixels, RGBA row by row (the window uploads them).
    util::Result<util::UninitVector<std::uint8_t>, Fault> read_texture(const device::Texture& texture);

    // Waits until every submitted render has finished; a fault when the wait fails.
    std::optional<Fault> wait_idle();

    // The fault noted since the last call (a lost device every time), or none.
    std::optional<Fault> take_fault();
    const faults::Faults& faults() const;

    // Bytes of every buffer the renderer keeps.
    std::uint64_t held_bytes() const;
    // Lets go of what belongs to the photo in view, except the upload of
    // `keep`, and logs "GPU memory: {} MB held for the photo in view, {} MB
    // after letting it go" (the window calls it when the photo changes).
    void release_view(const image_buf::SharedImage& keep);
    // Drops all cached GPU state so the next render starts clean.
    void forget();

    // The device's own name, for reports.
    std::string device_name() const;
    // What the validation layer reported (empty without it).
    std::vector<std::string> validation_messages() const;

    Renderer& renderer() { return *m_renderer; }

private:
    std::unique_ptr<Renderer> m_renderer;
};

}  // namespace gpu
