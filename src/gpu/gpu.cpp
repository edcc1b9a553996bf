#include "gpu/gpu.hpp"

#include "diag/diag.hpp"

namespace gpu {

std::unique_ptr<Gpu> Gpu::headless() {
    // No device layer yet: there is no adapter to be had.
    return nullptr;
}

util::Result<Pixels, Fault> Gpu::render_bands(const image_buf::RgbImage& source, const film::params::FilmParams& params,
                                              const film::View& view) {
    if (!m_backend.render) return util::fail(Fault{Fault::Kind::Lost, "no device"});
    try {
        return m_backend.render(source, params, view);
    } catch (...) {
        return util::fail(Fault{Fault::Kind::Crash, diag::panic_message(std::current_exception())});
    }
}

void Gpu::forget() {
    if (m_backend.forget) m_backend.forget();
}

}  // namespace gpu
