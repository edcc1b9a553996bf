#include "app/workers/render/processor.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "app/workers/display_image.hpp"
#include "film/grain/buffer.hpp"
#include "film/halation/halation.hpp"
#include "film/params.hpp"

namespace app::render {

namespace {

constexpr std::size_t PIXELS_PER_TASK = 32768;
// A colour film's view fields are made and dropped in about this many planes.
constexpr std::size_t VIEW_KEPT_BLOCKS = 16;

std::uint8_t to_byte(float v) {
    // NaN counts as black, as everywhere else an image meets the screen.
    const float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    // Rounded half up, as lround does for these values, without the library
    // call: r - whole is exact for r in 0..255.
    const float r = c * 255.0f;
    const int whole = int(r);
    return std::uint8_t(whole + (r - float(whole) >= 0.5f ? 1 : 0));
}

// n values as to_byte makes them, sixteen at a time in SSE2 registers where
// the machine has them: its max gives black for NaN as to_byte does, and the
// rounding is the same truncation and comparison.
void bytes_of(const float* in, std::uint8_t* out, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(255.0f),
                 half = _mm_set1_ps(0.5f);
    for (; i + 16 <= n; i += 16) {
        __m128i q[4];
        for (int k = 0; k < 4; ++k) {
            const __m128 c = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(in + i + 4 * k), zero), one);
            const __m128 r = _mm_mul_ps(c, scale);
            const __m128i whole = _mm_cvttps_epi32(r);
            const __m128 rest = _mm_sub_ps(r, _mm_cvtepi32_ps(whole));
            q[k] = _mm_sub_epi32(whole, _mm_castps_si128(_mm_cmpge_ps(rest, half)));
        }
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    }
#endif
    for (; i < n; ++i) out[i] = to_byte(in[i]);
}

#if defined(__SSE2__)
[[gnu::target("ssse3")]] std::size_t spread_ssse3(const std::uint8_t* bytes, std::uint8_t* px, std::size_t n) {
    const __m128i pick = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    std::size_t p = 0;
    for (; p + 4 <= n; p += 4) {
        const __m128i rgb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 3 * p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(px + 4 * p), _mm_or_si128(_mm_shuffle_epi8(rgb, pick), alpha));
    }
    return p;
}
#endif

// The first n pixels of RGB bytes spread over RGBA pixels with their alpha,
// four at a time with one byte shuffle where the processor has it (reading
// up to 4 bytes past the 3n); gives how many were spread.
std::size_t spread_fast(const std::uint8_t* bytes, std::uint8_t* px, std::size_t n) {
#if defined(__SSE2__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) return spread_ssse3(bytes, px, n);
#endif
    (void)bytes, (void)px, (void)n;
    return 0;
}

// `pixels` pixels of the render's values as opaque 8-bit RGBA: a run's
// values to bytes at once, then the bytes spread over the pixels with their
// alpha.
void rgba_of(const float* values, std::uint8_t* rgba, std::size_t pixels) {
    constexpr std::size_t RUN = 256;
    std::uint8_t bytes[RUN * 3 + 4];
    for (std::size_t p0 = 0; p0 < pixels; p0 += RUN) {
        const std::size_t n = std::min(RUN, pixels - p0);
        bytes_of(values + 3 * p0, bytes, 3 * n);
        std::uint8_t* px = rgba + 4 * p0;
        for (std::size_t p = spread_fast(bytes, px, n); p < n; ++p) {
            px[4 * p] = bytes[3 * p];
            px[4 * p + 1] = bytes[3 * p + 1];
            px[4 * p + 2] = bytes[3 * p + 2];
            px[4 * p + 3] = 255;
        }
    }
}

}  // namespace

window::ColorImage to_rgba(const std::vector<float>& values, std::uint32_t width, std::uint32_t height) {
    // Every byte is written below: a zero-fill first would be a serial pass
    // over fresh pages on each render.
    window::ColorImage out = window::ColorImage::unset(width, height);
    if (out.empty()) return out;
    const std::size_t grain = std::max<std::size_t>(1, PIXELS_PER_TASK / width);
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, height, grain), [&](const auto& rows) {
        for (std::uint32_t y = rows.begin(); y != rows.end(); ++y)
            rgba_of(values.data() + std::size_t(y) * width * 3, out.pixel(0, y), width);
    });
    return out;
}

Processor::Processor() { film::grain::buffer::keep_at_most(VIEW_KEPT_BLOCKS); }

void Processor::name_source(Slot& slot, const RenderTask& task) {
    const auto shown = slot.shown.lock();
    if (slot.cache.source_id != 0 && shown && shown == task.source && slot.shown_crop == task.crop) return;
    slot.shown = task.source;
    slot.shown_crop = task.crop;
    slot.cache.source_id = ++m_sources;
}

Processor::Slot& Processor::slot_of(Kind kind) {
    switch (kind) {
        case Kind::View:
        case Kind::Detail: return m_view;
        case Kind::Loupe: return m_loupe;
        case Kind::Cell:
        case Kind::Thumb: return m_tiles;
    }
    return m_tiles;
}

util::Result<Layers, std::string> Processor::render(const RenderTask& task) {
    try {
        image_buf::RgbImage cropped;
        const image_buf::RgbImage* source = task.source.get();
        if (task.crop) {
            const auto& c = *task.crop;
            cropped = source->region(std::uint32_t(c.out[0]), std::uint32_t(c.out[1]), c.rect[0], c.rect[1],
                                     c.rect[2], c.rect[3]);
            source = &cropped;
        }
        Slot& slot = slot_of(task.kind);
        const bool wants_halation = task.params.stock != film::stock::Stock::None && task.params.halation > 0.0f;
        if (wants_halation && task.whole && (!slot.sourced || slot.whole.lock() != task.whole)) {
            const std::size_t cells = of_view(task.kind) ? VIEW_HALATION_CELLS : TILES_HALATION_CELLS;
            slot.cache.halation->set_source(std::make_shared<const film::halation::source::Source>(
                film::halation::source::Source::of_size(*task.whole, cells)));
            slot.whole = task.whole;
            slot.sourced = true;
        } else if (wants_halation && !task.whole && slot.sourced) {
            // Another photo's source must not light this one: the render takes its own.
            slot.cache.halation->set_source(nullptr);
            slot.whole.reset();
            slot.sourced = false;
        }
        name_source(slot, task);
        // Each run of pixels goes to the screen's bytes as soon as the render
        // has made it, while its values are in cache: no pass of its own, and
        // no plane of the render's values.
        window::ColorImage film = window::ColorImage::unset(source->width, source->height);
        auto rendered = film::render_runs(*source, task.params, task.view, 0, source->height, slot.cache,
                                          [&](std::size_t p0, std::size_t p1, const float* values) {
                                              rgba_of(values, film.rgba.data() + 4 * p0, p1 - p0);
                                          });
        if (!rendered) return util::fail(std::move(rendered).error().message);
        Layers layers;
        layers.film = std::move(film);
        if (task.with_plain) layers.plain = to_color_image(*source);
        layers.region = task.region;
        layers.size = {source->width, source->height};
        layers.params = task.params;
        layers.with_plain = task.with_plain;
        return layers;
    } catch (const std::bad_alloc&) {
        return util::fail(std::string("not enough memory to render the photo"));
    }
}

void Processor::release_view() {
    m_view = Slot{};
    m_loupe = Slot{};
    film::grain::buffer::release_kept();
}

}  // namespace app::render
