#include "export/engine.hpp"

#include <stdexcept>

#include "diag/diag.hpp"
#include "film/bands.hpp"

namespace export_::engine {

Renderer Renderer::with_gpu() {
    Renderer r;
    r.gpu = gpu::Gpu::headless();
    if (!r.gpu) diag::log("export: no GPU adapter, rendering on the CPU");
    return r;
}

std::vector<float> Renderer::render(const image_buf::SharedImage& image, const film::params::FilmParams& params,
                                    const film::View& view) {
    m_last_on_gpu = false;
    if (gpu) {
        auto result = gpu->render_bands(image, params, view);
        if (result) {
            m_last_on_gpu = true;
            return std::move(*result);
        }
        const auto& fault = result.error();
        switch (fault.kind) {
            case gpu::Fault::Kind::Error:
                diag::log("export: GPU error (" + fault.text + "); this photo renders on the CPU");
                gpu->forget();
                break;
            case gpu::Fault::Kind::Lost:
                diag::log("export: GPU device lost (" + fault.text + "); rendering on the CPU from here");
                gpu.reset();
                break;
            case gpu::Fault::Kind::Crash:
                diag::log("export: GPU render panicked (" + fault.text + "); rendering on the CPU from here");
                gpu.reset();
                break;
        }
    }
    auto pixels = film::bands::render_bands(*image, params, view);
    // Out of memory: thrown, so the stage guard fails this one photo.
    if (!pixels) throw std::runtime_error(pixels.error().message);
    return std::move(*pixels);
}

}  // namespace export_::engine
