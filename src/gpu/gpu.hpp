#pragma once
// The GPU renderer as the export side sees it: a renderer on a device of its
// own, its banded render of one photo and the dropping of cached state after
// a fault. Until a device layer exists, headless() finds no device and every
// export renders on the processor; a renderer can also be made over any
// backend (tests use fakes that err, lose the device or throw).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace image_buf {
struct RgbImage;
}
namespace film {
struct View;
}
namespace film::params {
struct FilmParams;
}

namespace gpu {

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

// Developed pixels: interleaved RGB floats, sRGB-encoded like the
// processor render, not clamped.
using Pixels = std::vector<float>;

class Gpu {
public:
    // What a device layer supplies.
    struct Backend {
        std::function<util::Result<Pixels, Fault>(const image_buf::RgbImage&, const film::params::FilmParams&,
                                                  const film::View&)>
            render;
        std::function<void()> forget;
    };

    explicit Gpu(Backend backend) : m_backend(std::move(backend)) {}

    // A renderer on a high-performance device of its own, with no window, or
    // null when no adapter or device can be had (always, for now).
    static std::unique_ptr<Gpu> headless();

    // The whole photo developed on the GPU, or a fault; an exception thrown
    // inside is caught and becomes a Crash fault with its message.
    util::Result<Pixels, Fault> render_bands(const image_buf::RgbImage& source,
                                             const film::params::FilmParams& params, const film::View& view);

    // Drops all cached GPU state so the next render starts clean.
    void forget();

private:
    Backend m_backend;
};

}  // namespace gpu
