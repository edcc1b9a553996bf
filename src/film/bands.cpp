#include "film/bands.hpp"

#include <algorithm>
#include <new>

#include <fmt/format.h>
#include <tbb/task_group.h>

#include "film/adjacency.hpp"
#include "film/chain/cache.hpp"
#include "film/grain/apply.hpp"
#include "film/grain/grain.hpp"
#include "film/halation/halation.hpp"
#include "film/params.hpp"
#include "film/profile.hpp"
#include "film/render_scratch.hpp"
#include "image_buf/image_buf.hpp"

namespace film::bands {

namespace {

// Pixels per band: rows = 3145728 / width, never fewer than 8 margins.
constexpr std::uint64_t BAND_PIXELS = 3145728;
constexpr std::size_t SOURCE_CELLS = 1024;

std::uint64_t grain_reach(const params::FilmParams& params, const View& view) {
    const Profile& profile = film::profile(params.stock);
    if (!grain::apply_plan(profile, *chain::cache::look(params), params)) return 0;
    return grain::field_reach(profile, params, view);
}

std::string out_of_memory(std::size_t w, std::size_t h) {
    return fmt::format("not enough memory to render a {} × {} photo", w, h);
}

}  // namespace

std::uint64_t margin(const params::FilmParams& params, const View& view) {
    return std::max(adjacency::view_margin(params, view), grain_reach(params, view));
}

std::uint64_t band_rows(std::uint64_t width, std::uint64_t margin) {
    return std::max<std::uint64_t>(std::max(BAND_PIXELS / std::max<std::uint64_t>(width, 1), 8 * margin), 1);
}

util::Result<std::vector<float>, RenderError> render_bands(const image_buf::RgbImage& source,
                                                           const params::FilmParams& params, const View& view) {
    const std::size_t w = source.width, h = source.height;
    try {
        const std::uint64_t m = margin(params, view);
        const std::uint64_t g = band_rows(w, m);
        RenderCache cache;
        if (g >= h) return render_part(source, params, view, 0, h, cache);
        // The output's first touch (zeros and fresh pages, serial in the
        // vector) runs on a pool thread while the halation source and the
        // first band are made.
        std::vector<float> out;
        tbb::task_group sizing;
        sizing.run([&] { out.assign(w * h * 3, 0.0f); });
        const bool whole = view.x == 0 && view.y == 0 && std::max<std::uint64_t>(w, h) == view.size;
        if (params.stock != stock::Stock::None && params.halation / 100.0f > 0.0f && whole) {
            cache.halation->set_source(
                std::make_shared<const halation::source::Source>(halation::source::Source::of_size(source, SOURCE_CELLS)));
        }
        bool sized = false;
        const std::size_t bands = (h + g - 1) / g;
        RenderScratch scratch;
        // Sized once for the tallest band, so later bands do not fault in a new one.
        scratch.working.reserve(std::min<std::size_t>(g + 2 * m, h) * w * 3);
        for (std::size_t k = 0; k < bands; ++k) {
            const std::size_t top = k * g;
            const std::size_t bottom = std::min<std::size_t>((k + 1) * g, h);
            const std::size_t first = top >= m ? top - m : 0;
            const std::size_t last = std::min<std::size_t>(bottom + m, h);
            const image_buf::RgbView band(source.row(std::uint32_t(first)), source.width, std::uint32_t(last - first));
            View band_view = view;
            band_view.y += first;
            const std::size_t values = (bottom - top) * w * 3;
            if (sized) {
                // Straight into the output's rows: no band-sized copy.
                render_rows(band, params, band_view, top - first, bottom - first, cache, scratch,
                            std::span<float>(out.data() + top * w * 3, values));
            } else {
                // The output is still being sized: the first band waits in its own buffer.
                std::vector<float> rows(values);
                render_rows(band, params, band_view, top - first, bottom - first, cache, scratch, rows);
                sizing.wait();
                sized = true;
                copy_values(rows.data(), out.data() + top * w * 3, values);
            }
            cache.grain->clear();
        }
        return out;
    } catch (const std::bad_alloc&) {
        return util::fail(RenderError{RenderError::Kind::OutOfMemory, out_of_memory(w, h)});
    }
}

}  // namespace film::bands
