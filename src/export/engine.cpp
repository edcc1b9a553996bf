#include "export/engine.hpp"

#include <algorithm>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "diag/diag.hpp"
#include "film/bands.hpp"
#include "memory/memory.hpp"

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
            },
            [&photo](std::size_t first, std::size_t end, std::size_t x0, std::size_t x1, std::span<float> out) {
                if (!photo.wait(end)) return false;
                photo.columns(first, end, x0, x1, out);
                return true;
            }};
}

namespace {

// The file's samples, written into `out` band by band. Over the photo's own
// samples (`over_source`) the rows a later band still reads are held back
// until it has read them; every other row goes straight into place.
util::Result<void, std::string> stream_into(const film::bands::Rows& rows, const film::params::FilmParams& params,
                                            const film::View& view, const SampleMaker& maker, std::span<std::uint8_t> out,
                                            bool over_source, const film::PixelsMade& tap) {
    const std::size_t width = rows.width;
    const std::size_t bytes = std::size_t(maker.bits / 8);
    const std::size_t row_bytes = width * 3 * bytes;
    // The JPEG's stripes are compressed as their rows are made, beside the
    // bands below them; they read the samples, so they end before this does.
    EarlyStripes* early = maker.bits == 8 ? maker.early.get() : nullptr;
    struct Wait {
        EarlyStripes* early;
        ~Wait() {
            if (early) early->wait();
        }
    } wait{early};
    auto final_up_to = [&](std::size_t rows_done) {
        if (early) early->rows_final(out.data(), rows.width, rows.height, std::uint32_t(rows_done));
    };
    std::mutex failure;
    std::optional<std::string> failed;
    auto fail = [&](std::string why) {
        std::lock_guard lock(failure);
        if (!failed) failed = std::move(why);
    };
    // Rows finished but not yet in place: held_rows of them, the first
    // going to row held_top.
    decode::SampleVec<std::uint8_t> held;
    std::size_t held_top = 0, held_rows = 0;
    auto place_held = [&](std::size_t n) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 16), [&](const tbb::blocked_range<std::size_t>& r) {
            std::copy(held.begin() + std::ptrdiff_t(r.begin() * row_bytes), held.begin() + std::ptrdiff_t(r.end() * row_bytes),
                      out.begin() + std::ptrdiff_t((held_top + r.begin()) * row_bytes));
        });
    };

    // Each run of pixels becomes samples while it is still in cache:
    // straight into place above the rows a later band reads, into `held`
    // below them.
    std::size_t band_top = 0, split = 0;  // rows band_top..split go straight into place
    film::bands::BandRuns runs;
    runs.begin = [&](std::size_t top, std::size_t bottom, std::size_t kept_from) {
        // The band before's last rows: read for the last time by this band's fill.
        place_held(held_rows);
        final_up_to(top);
        band_top = top;
        split = over_source ? kept_from : bottom;
        held_top = split;
        held_rows = bottom - split;
        if (held.size() < held_rows * row_bytes) held.resize(held_rows * row_bytes);
    };
    runs.run = [&](std::size_t p0, std::size_t p1, const float* values) {
        if (tap) tap(band_top * width + p0, band_top * width + p1, values);
        const std::size_t direct_end = (split - band_top) * width;  // pixels of the band in place
        auto put = [&](std::size_t a, std::size_t b, std::uint8_t* to) {
            if (a >= b) return;
            auto done = maker.put_run(std::span<const float>(values + 3 * (a - p0), 3 * (b - a)),
                                      std::span<std::uint8_t>(to, 3 * (b - a) * bytes));
            if (!done) fail(std::move(done).error());
        };
        const std::size_t mid = std::clamp(direct_end, p0, p1);
        put(p0, mid, out.data() + (band_top * width + p0) * 3 * bytes);
        put(mid, p1, held.data() + (std::max(p0, direct_end) - direct_end) * 3 * bytes);
    };
    runs.end = [&](std::size_t, std::size_t) {
        final_up_to(split);
        maker.read_metadata();
    };
    auto rendered = film::bands::render_streamed(
        rows, params, view, runs, over_source ? film::bands::Output::OverSource : film::bands::Output::OwnBuffer);
    if (rendered && !failed) {
        place_held(held_rows);
        final_up_to(rows.height);
    }
    if (!rendered) return util::fail(std::move(rendered).error().message);
    if (failed) return util::fail(std::move(*failed));
    return {};
}

std::string out_of_memory(const film::bands::Rows& rows) {
    return fmt::format("not enough memory to render a {} × {} photo", rows.width, rows.height);
}

}  // namespace

util::Result<decode::SampleVec<std::uint8_t>, std::string> stream_samples(const film::bands::Rows& rows,
                                                                    const film::params::FilmParams& params,
                                                                    const film::View& view,
                                                                    const SampleMaker& maker,
                                                                    const film::PixelsMade& tap) {
    // Every byte is written by a band, on its first touch.
    decode::SampleVec<std::uint8_t> samples;
    const std::size_t bytes = std::size_t(rows.width) * rows.height * 3 * std::size_t(maker.bits / 8);
    // Untouched, the samples are not yet memory the machine misses: the
    // render's check must count them.
    if (bytes + film::bands::streamed_bytes(rows.width, rows.height, params, view, film::bands::Output::OwnBuffer,
                                            rows.fill_columns ? film::bands::TileRows::Alone
                                                              : film::bands::TileRows::FromBand) >
        ::memory::available())
        return util::fail(out_of_memory(rows));
    try {
        samples.resize(bytes);
        if (auto done = stream_into(rows, params, view, maker, samples, false, tap); !done)
            return util::fail(done.error());
    } catch (const std::bad_alloc&) {
        return util::fail(out_of_memory(rows));
    }
    return samples;
}

util::Result<std::optional<decode::SampleVec<std::uint8_t>>, std::string> stream_samples_over(
    const film::bands::Rows& rows, std::span<std::uint8_t> own, const film::params::FilmParams& params,
    const film::View& view, const SampleMaker& maker, const film::PixelsMade& tap) {
    using Samples = std::optional<decode::SampleVec<std::uint8_t>>;
    // A flat strip over its own samples would hold its bands' rows across
    // the whole width: it takes less with the file's samples apart.
    const bool apart =
        film::bands::output_for(rows.width, rows.height, params, view) == film::bands::Output::OwnBuffer;
    if (apart) {
        auto samples = stream_samples(rows, params, view, maker, tap);
        if (!samples) return util::fail(std::move(samples.error()));
        return Samples(std::move(*samples));
    }
    try {
        if (auto done = stream_into(rows, params, view, maker, own, true, tap); !done) return util::fail(done.error());
    } catch (const std::bad_alloc&) {
        return util::fail(out_of_memory(rows));
    }
    return Samples();
}

util::Result<decode::SampleVec<std::uint8_t>, std::string> stream_samples(decode::Banded& photo,
                                                                    const film::params::FilmParams& params,
                                                                    const film::View& view,
                                                                    const SampleMaker& maker,
                                                                    const film::PixelsMade& tap) {
    const film::bands::Rows rows = rows_of(photo);
    auto* own = std::get_if<decode::SampleVec<std::uint8_t>>(&photo.pixels.samples);
    const bool fits = maker.bits == 8 && photo.pixels.channels == decode::Channels::rgb && own &&
                      own->size() == std::size_t(rows.width) * rows.height * 3;
    if (!fits) return stream_samples(rows, params, view, maker, tap);
    auto apart = stream_samples_over(rows, *own, params, view, maker, tap);
    if (!apart) return util::fail(std::move(apart.error()));
    if (*apart) return std::move(**apart);
    // The decoder may still be ending (its rows are all there): it must be
    // done before its buffer moves.
    (void)photo.decoded();
    decode::SampleVec<std::uint8_t> samples = std::move(*own);
    *own = decode::SampleVec<std::uint8_t>();
    return samples;
}

}  // namespace export_::engine
