#pragma once
// The export renderer: develops a photo on the GPU when it has one and on
// the processor otherwise. A GPU error falls back to the processor for that
// photo (the GPU's cached state is dropped and it is tried again next time);
// a lost device or a crash drops the GPU for the rest of the run. Every
// fall-back is one log line.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decode/decode.hpp"
#include "export/writer.hpp"
#include "film/bands.hpp"
#include "film/film.hpp"
#include "film/params.hpp"
#include "gpu/gpu.hpp"
#include "image_buf/image_buf.hpp"

namespace export_::engine {

struct Renderer {
    std::unique_ptr<gpu::Gpu> gpu;  // null: develop on the processor

    // A renderer on a headless GPU when one can be had; otherwise logs
    // "export: no GPU adapter, rendering on the CPU" and has none.
    static Renderer with_gpu();
    // A renderer without a GPU.
    static Renderer cpu() { return Renderer{}; }

    // The developed pixels of the image (width * height * 3 sRGB-encoded
    // floats, not clamped). GPU faults fall back to the processor; the
    // processor running out of memory throws std::runtime_error with its
    // message (the pipeline's stage guard fails that one photo).
    std::vector<float> render(const image_buf::SharedImage& image, const film::params::FilmParams& params,
                              const film::View& view);

    // Whether the last render() came from the GPU: false before the first
    // one, and false for a photo that fell back to the processor after a
    // GPU fault, so a report can name the device that really rendered it.
    bool last_on_gpu() const { return m_last_on_gpu; }

private:
    bool m_last_on_gpu = false;  // set by every render()
};

// The rows of a photo kept as decoded, made linear as they are asked for.
film::bands::Rows rows_of(const decode::Banded& photo);

// The processor's render of a whole photo band by band into a file's
// samples (see film::bands::render_streamed): no developed float plane is
// made. Fails with the render's text (out of memory, rows that could not be
// read: a photo still decoding then says why in Banded::decoded) or the
// maker's error. `tap`, when set, sees every pixel's values too, a run at a
// time as the render makes them (counted from the photo's first pixel, in no
// set order, from several threads at once), before they become samples: a
// preview reduced from the passing runs, with no band's values held whole.
util::Result<decode::SampleVec<std::uint8_t>, std::string> stream_samples(const film::bands::Rows& rows,
                                                                    const film::params::FilmParams& params,
                                                                    const film::View& view,
                                                                    const SampleMaker& maker,
                                                                    const film::PixelsMade& tap = {});

// stream_samples of a photo kept as decoded. When the file's samples are laid
// out as the photo's (8-bit RGB in and out), each band's are written over the
// photo's own rows once no later band reads them, and the photo hands its
// samples over: no second buffer of the photo's size is made. The photo is
// then empty (its decoding has ended) and must not be read again. A flat
// strip takes samples apart instead (see stream_samples_over), tapped or not.
util::Result<decode::SampleVec<std::uint8_t>, std::string> stream_samples(decode::Banded& photo,
                                                                    const film::params::FilmParams& params,
                                                                    const film::View& view,
                                                                    const SampleMaker& maker,
                                                                    const film::PixelsMade& tap = {});

// stream_samples of a photo whose rows are `rows` and whose own 8-bit RGB
// samples `own` (width × height × 3) are laid out as the file's: written over
// them (the result then holds none) unless samples apart take less memory (a
// flat strip, whose tiles then read their own columns alone), in the result.
util::Result<std::optional<decode::SampleVec<std::uint8_t>>, std::string> stream_samples_over(
    const film::bands::Rows& rows, std::span<std::uint8_t> own, const film::params::FilmParams& params,
    const film::View& view, const SampleMaker& maker, const film::PixelsMade& tap = {});

}  // namespace export_::engine
