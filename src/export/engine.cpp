#include "export/engine.hpp"

#include <new>
#include <optional>
#include <span>
#include <stdexcept>

#include <fmt/format.h>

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

film::bands::Rows rows_of(const decode::Banded& photo) {
    return {photo.width(), photo.height(),
            [&photo](std::size_t first, std::size_t end, std::span<float> out) {
                if (!photo.wait(end)) return false;
                photo.rows(first, end, out);
                return true;
            }};
}

util::Result<decode::SampleVec<std::uint8_t>, std::string> stream_samples(const film::bands::Rows& rows,
                                                                    const film::params::FilmParams& params,
                                                                    const film::View& view,
                                                                    const SampleMaker& maker) {
    const std::size_t bytes_per_value = std::size_t(maker.bits / 8);
    // Every byte is written by a band, on its first touch.
    decode::SampleVec<std::uint8_t> samples;
    std::optional<std::string> failed;
    // The JPEG's stripes are compressed as their rows are made, beside the
    // bands below them; they read the samples, so they end before this does.
    EarlyStripes* early = maker.bits == 8 ? maker.early.get() : nullptr;
    struct Wait {
        EarlyStripes* early;
        ~Wait() {
            if (early) early->wait();
        }
    } wait{early};
    try {
        samples.resize(std::size_t(rows.width) * rows.height * 3 * bytes_per_value);
        auto rendered = film::bands::render_streamed(rows, params, view, [&](std::size_t top, std::span<const float> values) {
            if (failed) return;
            const std::size_t at = top * rows.width * 3 * bytes_per_value;
            auto put = maker.put(values, std::span<std::uint8_t>(samples).subspan(at, values.size() * bytes_per_value));
            if (!put) failed = std::move(put).error();
            if (!failed && early) {
                const std::size_t done = top + values.size() / (std::size_t(rows.width) * 3);
                early->rows_final(samples.data(), rows.width, rows.height, std::uint32_t(done));
            }
        });
        if (!rendered) return util::fail(std::move(rendered).error().message);
    } catch (const std::bad_alloc&) {
        return util::fail(fmt::format("not enough memory to render a {} × {} photo", rows.width, rows.height));
    }
    if (failed) return util::fail(std::move(*failed));
    return samples;
}

}  // namespace export_::engine
