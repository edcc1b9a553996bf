#include "export/engine.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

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

namespace {

// The file's samples, written into `out` band by band. Over the photo's own
// samples (`over_source`) a band's rows are held back until a fill starts
// below them: bands ask for their rows top to bottom, so no later band reads
// those rows again.
util::Result<void, std::string> stream_into(const film::bands::Rows& rows, const film::params::FilmParams& params,
                                            const film::View& view, const SampleMaker& maker, std::span<std::uint8_t> out,
                                            bool over_source, const film::bands::RowSink& tap) {
    const std::size_t row_bytes = std::size_t(rows.width) * 3 * std::size_t(maker.bits / 8);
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
    std::size_t placed = 0;  // rows 0..placed are in `out`
    auto placed_up_to = [&](std::size_t end) {
        placed = end;
        if (early) early->rows_final(out.data(), rows.width, rows.height, std::uint32_t(placed));
    };
    // Rows placed..placed + held rows, finished but not yet in place.
    decode::SampleVec<std::uint8_t> held;
    std::size_t held_rows = 0;
    auto place = [&](std::size_t below) {
        const std::size_t n = std::min(held_rows, below > placed ? below - placed : 0);
        if (n == 0) return;
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 16), [&](const tbb::blocked_range<std::size_t>& r) {
            std::copy(held.begin() + std::ptrdiff_t(r.begin() * row_bytes), held.begin() + std::ptrdiff_t(r.end() * row_bytes),
                      out.begin() + std::ptrdiff_t((placed + r.begin()) * row_bytes));
        });
        std::copy(held.begin() + std::ptrdiff_t(n * row_bytes), held.begin() + std::ptrdiff_t(held_rows * row_bytes), held.begin());
        held_rows -= n;
        placed_up_to(placed + n);
    };
    film::bands::Rows source = rows;
    if (over_source) {
        source.fill = [&](std::size_t first, std::size_t end, std::span<float> values) {
            place(first);
            return rows.fill(first, end, values);
        };
    }
    auto rendered = film::bands::render_streamed(source, params, view, [&](std::size_t top, std::span<const float> values) {
        if (failed) return;
        if (tap) tap(top, values);
        const std::size_t count = values.size() / (std::size_t(rows.width) * 3);
        std::span<std::uint8_t> to;
        if (over_source) {
            // Sized once: the rows held are a band and at most its margin,
            // which is never more than an eighth of a band (the first is the
            // tallest); growing would copy and fault it in on this one thread.
            if (held.capacity() == 0) held.reserve((count + count / 8 + 1) * row_bytes);
            held.resize((held_rows + count) * row_bytes);
            to = std::span<std::uint8_t>(held).subspan(held_rows * row_bytes, count * row_bytes);
        } else {
            to = out.subspan(top * row_bytes, count * row_bytes);
        }
        if (auto put = maker.put(values, to); !put) {
            failed = std::move(put).error();
            return;
        }
        if (over_source) {
            held_rows += count;
        } else {
            placed_up_to(top + count);
        }
    }, over_source ? film::bands::Output::OverSource : film::bands::Output::OwnBuffer);
    if (!rendered) return util::fail(std::move(rendered).error().message);
    if (failed) return util::fail(std::move(*failed));
    place(rows.height);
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
                                                                    const film::bands::RowSink& tap) {
    // Every byte is written by a band, on its first touch.
    decode::SampleVec<std::uint8_t> samples;
    try {
        samples.resize(std::size_t(rows.width) * rows.height * 3 * std::size_t(maker.bits / 8));
        if (auto done = stream_into(rows, params, view, maker, samples, false, tap); !done)
            return util::fail(done.error());
    } catch (const std::bad_alloc&) {
        return util::fail(out_of_memory(rows));
    }
    return samples;
}

util::Result<decode::SampleVec<std::uint8_t>, std::string> stream_samples(decode::Banded& photo,
                                                                    const film::params::FilmParams& params,
                                                                    const film::View& view,
                                                                    const SampleMaker& maker,
                                                                    const film::bands::RowSink& tap) {
    const film::bands::Rows rows = rows_of(photo);
    auto* own = std::get_if<decode::SampleVec<std::uint8_t>>(&photo.pixels.samples);
    const bool fits = maker.bits == 8 && photo.pixels.channels == decode::Channels::rgb && own &&
                      own->size() == std::size_t(rows.width) * rows.height * 3;
    if (!fits) return stream_samples(rows, params, view, maker, tap);
    try {
        if (auto done = stream_into(rows, params, view, maker, *own, true, tap); !done) return util::fail(done.error());
    } catch (const std::bad_alloc&) {
        return util::fail(out_of_memory(rows));
    }
    // The decoder may still be ending (its rows are all there): it must be
    // done before its buffer moves.
    (void)photo.decoded();
    decode::SampleVec<std::uint8_t> samples = std::move(*own);
    *own = decode::SampleVec<std::uint8_t>();
    return samples;
}

}  // namespace export_::engine
