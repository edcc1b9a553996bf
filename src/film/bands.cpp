#include "film/bands.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <thread>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "film/adjacency.hpp"
#include "film/chain/cache.hpp"
#include "film/grain/apply.hpp"
#include "film/grain/buffer.hpp"
#include "film/grain/grain.hpp"
#include "film/halation/halation.hpp"
#include "film/params.hpp"
#include "film/profile.hpp"
#include "film/render_scratch.hpp"
#include "image_buf/image_buf.hpp"
#include "memory/memory.hpp"

namespace film::bands {

namespace {

// Pixels per band: rows = 3145728 / width, never fewer than 8 margins.
constexpr std::uint64_t BAND_PIXELS = 3145728;
constexpr std::size_t SOURCE_CELLS = 1024;
// The eight margins a band takes follow the width alone, and the margin
// grows with the long side: 2,480 rows of a 65,000-pixel-wide photo would be
// 161 MP, near 12 GB of planes. A band with its margins stays within this
// many pixels (the tallest square photo's bands are within it) while its
// margins leave room, so memory follows the pixel count, at the cost of
// recomputing more margin rows on very wide photos.
constexpr std::uint64_t MAX_BAND_AREA = 8 * BAND_PIXELS;
// Bytes a pixel of a band with its margins takes at the peak, for the check
// against the memory there is: its rows, the film stages' planes, the grain
// fields' and the colour pass's, some 19 floats for a colour film.
constexpr std::uint64_t BAND_BYTES_PER_PIXEL = 20 * sizeof(float);
// A streamed render holds only its band in floats, and a colour film's
// grain fields alone are six planes of it: half the pixels keep a 24 MP
// render near a third of a gigabyte. The values do not depend on the split.
constexpr std::uint64_t STREAMED_BAND_PIXELS = BAND_PIXELS / 2;
// When the output takes no memory of its own (the file's samples written over
// the photo's), a quarter more rows per band: fewer margins recomputed, at
// about the peak the separate output had.
constexpr std::uint64_t TALL_STREAMED_BAND_PIXELS = BAND_PIXELS / 8 * 5;
// A process's first render pays for every page its bands touch, which on a
// host that has taken the memory back outweighs their margins: 0.94× the
// time there, 1.045× where the pages are warm.
constexpr std::uint64_t FRESH_STREAMED_BAND_PIXELS = BAND_PIXELS / 8 * 3;
// Set once a streamed render has started: the heap then keeps its blocks.
std::atomic<bool> heap_used{false};

std::uint64_t grain_reach(const params::FilmParams& params, const View& view) {
    const Profile& profile = film::profile(params.stock);
    if (!grain::apply_plan(profile, *chain::cache::look(params), params)) return 0;
    return grain::field_reach(profile, params, view);
}

// Thrown out of the band loop when a streamed photo's rows cannot be had.
struct Missing {};

std::string out_of_memory(std::size_t w, std::size_t h) {
    return fmt::format("not enough memory to render a {} × {} photo", w, h);
}

}  // namespace

std::uint64_t margin(const params::FilmParams& params, const View& view) {
    return std::max(adjacency::view_margin(params, view), grain_reach(params, view));
}

namespace {

// Rows of `pixels` at this width, never fewer than 8 margins while such a
// band with its margins stays within MAX_BAND_AREA; past that, the rows the
// area leaves beside the margins, never fewer than one margin. At least 1.
std::uint64_t rows_of_pixels(std::uint64_t pixels, std::uint64_t width, std::uint64_t margin) {
    const std::uint64_t w = std::max<std::uint64_t>(width, 1);
    std::uint64_t least = 8 * margin;
    if ((least + 2 * margin) * w > MAX_BAND_AREA) {
        const std::uint64_t room = MAX_BAND_AREA / w;
        least = room > 3 * margin ? room - 2 * margin : margin;
    }
    return std::max<std::uint64_t>(std::max(pixels / w, least), 1);
}

}  // namespace

std::uint64_t band_rows(std::uint64_t width, std::uint64_t margin) { return rows_of_pixels(BAND_PIXELS, width, margin); }

namespace {

std::uint64_t streamed_pixels(Output output, Heap heap) {
    if (output == Output::OverSource) return heap == Heap::Fresh ? FRESH_STREAMED_BAND_PIXELS : TALL_STREAMED_BAND_PIXELS;
    return STREAMED_BAND_PIXELS;
}

}  // namespace

// The last band is not a short one: its margins and its start cost nearly
// a whole band's.
std::uint64_t streamed_band_rows(std::uint64_t width, std::uint64_t height, std::uint64_t margin, Output output,
                                 Heap heap) {
    const std::uint64_t rows = rows_of_pixels(streamed_pixels(output, heap), width, margin);
    if (height <= rows) return std::max<std::uint64_t>(height, 1);
    const std::uint64_t bands = height / rows;
    const std::uint64_t even = (height + bands - 1) / bands;
    return even <= rows + rows / 8 ? even : rows;
}

namespace {

// A photo little taller than one band with its margins is one band: no
// margin rows to render twice, for at most an eighth more rows at once.
std::uint64_t one_band_if_near(std::uint64_t rows, std::uint64_t height, std::uint64_t margin) {
    const std::uint64_t tall = rows + 2 * margin;
    return rows < height && height <= tall + tall / 8 ? height : rows;
}

// What a square photo of as many pixels as width × height takes: its band
// with its margins (the margin in proportion to its side), and 1.4 times
// its render's peak (its 8-bit samples and its band's planes).
struct Square {
    std::uint64_t band = 0;
    std::uint64_t room = 0;
};

Square square_of(std::uint64_t w, std::uint64_t h, std::uint64_t margin, std::uint64_t pixels) {
    const std::uint64_t side = std::max<std::uint64_t>(std::uint64_t(std::sqrt(double(w) * double(h))), 1);
    const std::uint64_t long_side = std::max(w, h);
    const std::uint64_t square_margin = (margin * side + long_side - 1) / long_side;
    Square s;
    s.band = std::min(rows_of_pixels(pixels, side, square_margin) + 2 * square_margin, side) * side;
    s.room = (3 * w * h + s.band * BAND_BYTES_PER_PIXEL) / 5 * 7;
    return s;
}

// Columns of a tile with its margins below which the grain fields' blurs,
// slow at a tile's edges, cost more than the margin rows of lower bands.
constexpr std::uint64_t WIDE_TILE = 8192;
// Bands a tiled plan is sought among, at most.
constexpr std::uint64_t MOST_BANDS = 512;

// Columns of a tile with its margins that the square photo's room leaves
// beside the photo's samples (and the band's rows across the whole width,
// when the tiles are cut from them) for a band `tall` rows high. Where the
// band's rows alone pass that room (a photo a few margins tall), wide tiles:
// narrow ones would save little for their slowness.
std::uint64_t across_in(const Square& square, std::uint64_t w, std::uint64_t h, std::uint64_t tall, TileRows from,
                        std::uint64_t samples) {
    const std::uint64_t held = samples * w * h + (from == TileRows::FromBand ? tall * w * 3 * sizeof(float) : 0);
    return square.room > held ? (square.room - held) / BAND_BYTES_PER_PIXEL / std::max<std::uint64_t>(tall, 1)
                              : WIDE_TILE;
}

// A tile's own columns within `across` with its margins, spread evenly over
// the width; the whole width when they cover it.
std::uint64_t own_columns(std::uint64_t w, std::uint64_t across, std::uint64_t margin) {
    const std::uint64_t own = across > 4 * margin ? across - 2 * margin : 2 * margin;
    if (own >= w) return w;
    const std::uint64_t tiles = (w + own - 1) / own;
    return (w + tiles - 1) / tiles;
}

// Pixels rendered along a side of n in pieces of `step` with `margin` on
// each side, cut at the ends.
std::uint64_t rendered_along(std::uint64_t n, std::uint64_t step, std::uint64_t margin) {
    std::uint64_t total = 0;
    for (std::uint64_t a = 0; a < n; a += step) total += std::min(a + step + margin, n) - (a >= margin ? a - margin : 0);
    return total;
}

// Whether a band of `rows` rows needs tiles: with its margins it holds more
// than 1.5 times the square photo's band.
bool needs_tiles(std::uint64_t w, std::uint64_t h, std::uint64_t rows, std::uint64_t margin, const Square& square) {
    return std::min(rows + 2 * margin, h) * w > square.band + square.band / 2;
}

}  // namespace

std::uint64_t tile_columns(std::uint64_t width, std::uint64_t height, std::uint64_t rows, std::uint64_t margin,
                           std::uint64_t pixels, TileRows from) {
    const std::uint64_t w = std::max<std::uint64_t>(width, 1), h = std::max<std::uint64_t>(height, 1);
    const Square square = square_of(w, h, margin, pixels);
    if (!needs_tiles(w, h, rows, margin, square)) return w;
    return own_columns(w, across_in(square, w, h, std::min(rows + 2 * margin, h), from, 3), margin);
}

namespace {

// The plan of a photo whose bands of `rows` rows need tiles: of every
// number of bands (none fewer rows than a margin, the photo's height aside),
// the one whose bands and tiles take the least work for their margins,
// at the tile widths the square photo's room leaves; a flat strip is one
// band of tiles as tall as the photo. A plan that passes the room is taken
// only when none keeps within it, the least of them. `samples` are the
// bytes a pixel the photo's samples and an output of its own take; the
// square photo's room is that of its bands of `square_pixels`.
Plan shared_out(std::uint64_t w, std::uint64_t h, std::uint64_t rows, std::uint64_t margin, std::uint64_t pixels,
                TileRows from, std::uint64_t samples, std::uint64_t square_pixels) {
    if (!needs_tiles(w, h, rows, margin, square_of(w, h, margin, pixels))) return {rows, w};
    const Square square = square_of(w, h, margin, square_pixels);
    const std::uint64_t held_band = from == TileRows::FromBand ? w * 3 * sizeof(float) : 0;
    Plan best{rows, own_columns(w, across_in(square, w, h, std::min(rows + 2 * margin, h), from, samples), margin)};
    std::uint64_t best_cost = UINT64_MAX, best_bytes = UINT64_MAX;
    bool best_fits = false;
    for (std::uint64_t bands = 1; bands <= MOST_BANDS; ++bands) {
        const std::uint64_t g = (h + bands - 1) / bands;
        if (bands > 1 && g < margin) break;
        if (bands > 1 && (h + g - 1) / g != bands) continue;  // the same bands as fewer
        const std::uint64_t tall = std::min(g + 2 * margin, h);
        const std::uint64_t columns = own_columns(w, across_in(square, w, h, tall, from, samples), margin);
        const std::uint64_t across = std::min(columns + 2 * margin, w);
        const std::uint64_t bytes =
            samples * w * h + tall * across * BAND_BYTES_PER_PIXEL + (columns < w ? tall * held_band : 0);
        const bool fits = bytes <= square.room;
        // A margin row runs the film stages only, a margin column the
        // colour, grain and encoding too, and a tile's edges cost about as
        // much again as its margins: measured on 65,000 × 3,000, the film
        // stages take some 3/5 of a pixel's time.
        const std::uint64_t tiles = (w + columns - 1) / columns;
        const std::uint64_t cost = (3 * rendered_along(h, g, margin) + 2 * h) *
                                   (rendered_along(w, columns, margin) + (tiles > 1 ? 2 * margin * tiles : 0));
        const bool better = fits ? (!best_fits || cost < best_cost) : (!best_fits && bytes < best_bytes);
        if (better) {
            best = {g, columns};
            best_cost = cost;
            best_bytes = bytes;
            best_fits = fits;
        }
    }
    return best;
}

// Over the source, a tile's output would land on the rows and columns the
// band's later tiles read: its tiles are cut from the band, read whole
// before its first output.
TileRows tile_rows_for(Output output, TileRows from) {
    return output == Output::OwnBuffer ? from : TileRows::FromBand;
}

}  // namespace

Plan streamed_plan(std::uint64_t width, std::uint64_t height, std::uint64_t margin, Output output, Heap heap,
                   TileRows from) {
    const std::uint64_t w = std::max<std::uint64_t>(width, 1), h = std::max<std::uint64_t>(height, 1);
    const std::uint64_t rows = one_band_if_near(streamed_band_rows(w, h, margin, output, heap), h, margin);
    // An output of its own is an 8-bit file's samples at least; the square
    // photo it is held to renders over its own.
    const std::uint64_t samples = output == Output::OwnBuffer ? 6 : 3;
    return shared_out(w, h, rows, margin, streamed_pixels(output, heap), tile_rows_for(output, from), samples,
                      streamed_pixels(Output::OverSource, heap));
}

namespace {

// Floats a pixel of a band (with its margins) faulted in ahead: a little
// under what its planes hold at once (its rows, the film stages', the grain
// fields' and the colour pass's: some 19 for a colour film), so that none
// is faulted in for nothing.
constexpr std::size_t PLANE_FLOATS = 16;
// Pool threads that fault the planes in ahead.
constexpr int FAULTING_TASKS = 3;

// Rows of the tallest band with its margins.
std::size_t tallest_band(std::size_t h, std::uint64_t m, std::uint64_t g) {
    return std::size_t(std::min<std::uint64_t>(g + 2 * m, h));
}

// Whether `bytes` more can be had; a render that needs more is refused
// before its first band instead of running into the kernel's killer.
bool can_take(std::uint64_t bytes) { return bytes <= ::memory::available(); }

// Columns of the widest tile with its margins.
std::size_t widest_tile(std::size_t w, std::uint64_t m, const Plan& plan) {
    return plan.columns >= w ? w : std::size_t(std::min<std::uint64_t>(plan.columns + 2 * m, w));
}

// What the bands take at their peak: the tile's planes, and in tiles cut
// from the band the band's rows across the whole width beside them.
std::uint64_t band_bytes(std::size_t w, std::size_t h, std::uint64_t m, const Plan& plan, TileRows from) {
    const std::uint64_t tall = tallest_band(h, m, plan.rows);
    std::uint64_t bytes = tall * widest_tile(w, m, plan) * BAND_BYTES_PER_PIXEL;
    if (plan.columns < w && from == TileRows::FromBand) bytes += tall * w * 3 * sizeof(float);
    return bytes;
}

bool halation_from_whole(const params::FilmParams& params, const View& view, std::size_t w, std::size_t h) {
    const bool whole = view.x == 0 && view.y == 0 && std::max<std::uint64_t>(w, h) == view.size;
    return params.stock != stock::Stock::None && params.halation / 100.0f > 0.0f && whole;
}

// Columns a..b of `rows` rows of an image `w` wide into `out`.
void copy_columns(const float* image, std::size_t w, std::size_t rows, std::size_t a, std::size_t b,
                  std::span<float> out) {
    const std::size_t across = b - a;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rows, 8), [&](const auto& r) {
        for (std::size_t y = r.begin(); y < r.end(); ++y) {
            const float* from = image + (y * w + a) * 3;
            std::copy(from, from + across * 3, out.data() + y * across * 3);
        }
    });
}

// One tile of a band: its columns with their margins copied out of the
// band's rows, rendered, and its own columns handed on. The tile is the
// render's own copy, so the film stages run on it in place.
struct Tile {
    grain::buffer::Buffer source;  // every value is copied in before it is read
    grain::buffer::Buffer out;     // every value is written by the render
};

// The band loop shared by both drivers. band_rows(first, last) gives the
// linear rows first..last of the photo as an image, read before the band's
// output is asked for; where tiles are read alone, tile_rows(first, last,
// x0, x1, out) gives those rows' columns x0..x1 instead; out_for(top, values)
// where the band's rendered rows go (empty when scratch.made takes each run);
// done(top, rows) is told once they are there. A band narrower than `columns`
// is rendered whole; a wider one in tiles of `columns` columns with the
// margin's columns on each side, which give the same values: every stage
// reads only its reach around a pixel, and the grain and halation are placed
// by the view's origin.
template <class BandRows, class TileRowsOf, class OutFor, class Done>
void each_band(std::size_t w, std::size_t h, std::uint64_t m, const Plan& plan, const params::FilmParams& params,
               const View& view, RenderCache& cache, RenderScratch& scratch, BandRows&& band_rows,
               TileRows from, TileRowsOf&& tile_rows, OutFor&& out_for, Done&& done) {
    const std::size_t g = plan.rows;
    const std::size_t t = std::max<std::size_t>(plan.columns, 1);
    const std::size_t bands = (h + g - 1) / g;
    Tile tile;
    const PixelsMade made = scratch.made;
    const std::span<float> own_source = scratch.own_source;
    for (std::size_t k = 0; k < bands; ++k) {
        const std::size_t top = k * g;
        const std::size_t bottom = std::min<std::size_t>((k + 1) * g, h);
        const std::size_t first = top >= m ? top - m : 0;
        const std::size_t last = std::min<std::size_t>(bottom + m, h);
        const bool alone = t < w && from == TileRows::Alone;
        const image_buf::RgbView band = alone ? image_buf::RgbView(nullptr, 0, 0) : band_rows(first, last);
        View band_view = view;
        band_view.y += first;
        const std::span<float> out = out_for(top, (bottom - top) * w * 3);
        if (t >= w) {
            render_rows(band, params, band_view, top - first, bottom - first, cache, scratch, out);
        } else {
            const std::size_t rows = last - first, own_rows = bottom - top;
            for (std::size_t x0 = 0; x0 < w; x0 += t) {
                const std::size_t x1 = std::min(x0 + t, w);
                const std::size_t a = x0 >= m ? x0 - m : 0;
                const std::size_t b = std::min<std::size_t>(x1 + m, w);
                const std::size_t across = b - a;
                tile.source.resize(rows * across * 3);
                if (alone) {
                    tile_rows(first, last, a, b, std::span<float>(tile.source));
                } else {
                    copy_columns(band.data, w, rows, a, b, std::span<float>(tile.source));
                }
                const image_buf::RgbView piece(tile.source.data(), std::uint32_t(across), std::uint32_t(rows));
                scratch.own_source = std::span<float>(tile.source);
                View tile_view = band_view;
                tile_view.x += a;
                std::span<float> tile_out;
                if (made) {
                    // Runs over the tile's rows, cut to its own columns and
                    // counted from the band's top row.
                    scratch.made = [&, x0, x1, a, across](std::size_t p0, std::size_t p1, const float* values) {
                        while (p0 < p1) {
                            const std::size_t y = p0 / across, c = p0 % across;
                            const std::size_t row_end = std::min(p1, (y + 1) * across);
                            const std::size_t from = std::max(c + a, x0), to = std::min(row_end - y * across + a, x1);
                            if (from < to) made(y * w + from, y * w + to, values + (from - a - c) * 3);
                            values += (row_end - p0) * 3;
                            p0 = row_end;
                        }
                    };
                } else {
                    tile.out.resize(own_rows * across * 3);
                    tile_out = std::span<float>(tile.out);
                }
                render_rows(piece, params, tile_view, top - first, bottom - first, cache, scratch, tile_out);
                if (!made) {
                    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, own_rows, 8), [&](const auto& r) {
                        for (std::size_t y = r.begin(); y < r.end(); ++y) {
                            const float* from = tile.out.data() + (y * across + (x0 - a)) * 3;
                            std::copy(from, from + (x1 - x0) * 3, out.data() + (y * w + x0) * 3);
                        }
                    });
                }
                cache.grain->clear();
            }
            scratch.made = made;
            scratch.own_source = own_source;
        }
        done(top, out);
        cache.grain->clear();
    }
}

}  // namespace

Plan plan(std::uint64_t width, std::uint64_t height, std::uint64_t margin) {
    const std::uint64_t w = std::max<std::uint64_t>(width, 1), h = std::max<std::uint64_t>(height, 1);
    const std::uint64_t rows = one_band_if_near(band_rows(w, margin), h, margin);
    // The photo is in memory: a tile is copied from its rows.
    return shared_out(w, h, rows, margin, BAND_PIXELS, TileRows::Alone, 3, BAND_PIXELS);
}

util::Result<std::vector<float>, RenderError> render_bands(const image_buf::RgbImage& source,
                                                           const params::FilmParams& params, const View& view) {
    return render_bands(source, params, view, plan(source.width, source.height, margin(params, view)));
}

util::Result<std::vector<float>, RenderError> render_bands(const image_buf::RgbImage& source,
                                                           const params::FilmParams& params, const View& view,
                                                           const Plan& plan) {
    const std::size_t w = source.width, h = source.height;
    try {
        const std::uint64_t m = margin(params, view);
        const std::uint64_t g = std::max<std::uint64_t>(plan.rows, 1);
        if (!can_take(band_bytes(w, h, m, plan, TileRows::Alone) + std::uint64_t(w) * h * 3 * sizeof(float)))
            return util::fail(RenderError{RenderError::Kind::OutOfMemory, out_of_memory(w, h)});
        RenderCache cache;
        if (g >= h && plan.columns >= w) return render_part(source, params, view, 0, h, cache);
        // The output's first touch (zeros and fresh pages, serial in the
        // vector) runs on a pool thread while the halation source and the
        // first band are made.
        std::vector<float> out;
        tbb::task_group sizing;
        sizing.run([&] { out.assign(w * h * 3, 0.0f); });
        if (halation_from_whole(params, view, w, h)) {
            cache.halation->set_source(
                std::make_shared<const halation::source::Source>(halation::source::Source::of_size(source, SOURCE_CELLS)));
        }
        bool sized = false;
        std::vector<float> first_rows;
        RenderScratch scratch;
        // Sized once for the tallest band, so later bands do not fault in a new one.
        scratch.working.reserve(tallest_band(h, m, g) * widest_tile(w, m, plan) * 3);
        each_band(
            w, h, m, {g, plan.columns}, params, view, cache, scratch,
            [&](std::size_t first, std::size_t last) {
                return image_buf::RgbView(source.row(std::uint32_t(first)), source.width, std::uint32_t(last - first));
            },
            TileRows::FromBand, [](std::size_t, std::size_t, std::size_t, std::size_t, std::span<float>) {},
            [&](std::size_t top, std::size_t values) {
                // Straight into the output's rows once it is sized; the first
                // band waits in its own buffer.
                if (sized) return std::span<float>(out.data() + top * w * 3, values);
                first_rows.resize(values);
                return std::span<float>(first_rows);
            },
            [&](std::size_t top, std::span<float> rows) {
                if (sized) return;
                sizing.wait();
                sized = true;
                copy_values(rows.data(), out.data() + top * w * 3, rows.size());
                first_rows = std::vector<float>();
            });
        return out;
    } catch (const std::bad_alloc&) {
        return util::fail(RenderError{RenderError::Kind::OutOfMemory, out_of_memory(w, h)});
    }
}

Rows rows_of(const image_buf::RgbImage& image) {
    return {image.width, image.height,
            [&image](std::size_t first, std::size_t end, std::span<float> out) {
                copy_values(image.row(std::uint32_t(first)), out.data(), (end - first) * image.width * 3);
                return true;
            },
            [&image](std::size_t first, std::size_t end, std::size_t x0, std::size_t x1, std::span<float> out) {
                copy_columns(image.row(std::uint32_t(first)), image.width, end - first, x0, x1, out);
                return true;
            }};
}

namespace {

// Both forms of the streamed render: `runs` set hands each band over a run of
// pixels at a time, else `sink` takes each band's rows.
util::Result<void, RenderError> stream(const Rows& rows, const params::FilmParams& params, const View& view,
                                       const RowSink& sink, const BandRuns* runs, Output output,
                                       const std::optional<Plan>& forced) {
    const std::size_t w = rows.width, h = rows.height;
    try {
        const std::uint64_t m = margin(params, view);
        const Heap heap = heap_used.exchange(true) ? Heap::Warm : Heap::Fresh;
        const TileRows from = tile_rows_for(output, rows.fill_columns ? TileRows::Alone : TileRows::FromBand);
        const Plan plan = forced ? *forced : streamed_plan(w, h, m, output, heap, from);
        const std::uint64_t g = std::max<std::uint64_t>(plan.rows, 1);
        const bool tiled = plan.columns < w;
        // A sink takes whole rows: a tiled band's are gathered across the width.
        const std::uint64_t gathered = runs || !tiled ? 0 : std::min<std::uint64_t>(g, h) * w * 3 * sizeof(float);
        if (!can_take(band_bytes(w, h, m, plan, from) + gathered))
            return util::fail(RenderError{RenderError::Kind::OutOfMemory, out_of_memory(w, h)});
        RenderCache cache;
        RenderScratch scratch;
        // Only this render reads a band's linear rows, so the film stages run
        // on them in place. The grain fields go beside the film stages, on the
        // cores those leave idle, when the output takes no memory of its own
        // (a 16-bit file's samples are twice the photo's).
        scratch.fields_alongside = output == Output::OverSource;
        // A working copy is made only when the halation reads the rows as they were.
        if (params.halation / 100.0f > 0.0f) scratch.working.reserve(tallest_band(h, m, g) * widest_tile(w, m, plan) * 3);
        // The band's planes, faulted in ahead on a few pool threads while the
        // first rows are still to come: the first band would fault them in
        // itself, each block's first page on the thread that asks for it
        // while the others wait.
        tbb::task_group faulting;
        std::atomic<std::size_t> next_piece{0};
        const std::span<std::byte> room =
            ::memory::heap_room(tallest_band(h, m, g) * widest_tile(w, m, plan) * PLANE_FLOATS * sizeof(float));
        constexpr std::size_t PIECE = std::size_t(2) << 20;
        const std::size_t pieces = (room.size() + PIECE - 1) / PIECE;
        for (int t = 0; t < FAULTING_TASKS && pieces > 0; ++t)
            faulting.run([&] {
                for (std::size_t k; (k = next_piece.fetch_add(1)) < pieces;)
                    ::memory::fault_in(room.subspan(k * PIECE, std::min(PIECE, room.size() - k * PIECE)));
            });
        struct Join {
            tbb::task_group& group;
            std::atomic<std::size_t>& next;
            std::size_t pieces;
            ~Join() {
                next.store(pieces);  // no more pieces taken
                group.wait();
            }
        } join{faulting, next_piece, pieces};
        // Rows across the whole width: a band's, or in tiles read alone only
        // the halation pass's, as few as a tile holds.
        const std::size_t pass_rows =
            tiled && from == TileRows::Alone
                ? std::clamp<std::size_t>(tallest_band(h, m, g) * widest_tile(w, m, plan) / w, 1, std::size_t(g))
                : std::size_t(g);
        grain::buffer::Buffer linear;  // every value is filled before it is read
        linear.reserve((tiled && from == TileRows::Alone ? pass_rows : tallest_band(h, m, g)) * w * 3);
        auto fill = [&](std::size_t first, std::size_t last) {
            linear.resize((last - first) * w * 3);
            if (!rows.fill(first, last, linear)) throw Missing{};
            scratch.own_source = std::span<float>(linear);
            return image_buf::RgbView(linear.data(), rows.width, std::uint32_t(last - first));
        };
        auto tile_rows = [&](std::size_t first, std::size_t last, std::size_t a, std::size_t b, std::span<float> to) {
            if (!rows.fill_columns(first, last, a, b, to)) throw Missing{};
        };
        // The halation source needs the whole photo before the first band:
        // a pass of its own over the rows, in bands, keeping only the cells.
        if (halation_from_whole(params, view, w, h)) {
            halation::source::SourceBuilder builder(w, h, SOURCE_CELLS);
            for (std::size_t top = 0; top < h; top += pass_rows)
                builder.add(fill(top, std::min<std::size_t>(top + pass_rows, h)));
            cache.halation->set_source(std::make_shared<const halation::source::Source>(std::move(builder).finish()));
            if (tiled && from == TileRows::Alone) linear = grain::buffer::Buffer();
        }
        grain::buffer::Buffer out;  // every value is written by the render
        if (runs) {
            scratch.made = runs->run;
        } else {
            out.reserve(std::min<std::size_t>(g, h) * w * 3);
        }
        each_band(
            w, h, m, {g, plan.columns}, params, view, cache, scratch, fill, from, tile_rows,
            [&](std::size_t top, std::size_t values) {
                if (!runs) {
                    out.resize(values);
                    return std::span<float>(out);
                }
                // The next band starts m rows above this one's end.
                const std::size_t bottom = top + values / (w * 3);
                const std::size_t kept = bottom >= h ? h : std::max<std::size_t>(top, bottom - std::min<std::size_t>(m, bottom));
                runs->begin(top, bottom, kept);
                return std::span<float>();
            },
            [&](std::size_t top, std::span<float> done) {
                if (runs) {
                    runs->end(top, std::min<std::size_t>(top + g, h));
                } else {
                    sink(top, done);
                }
            });
        return {};
    } catch (const std::bad_alloc&) {
        return util::fail(RenderError{RenderError::Kind::OutOfMemory, out_of_memory(w, h)});
    } catch (const Missing&) {
        return util::fail(RenderError{RenderError::Kind::RowsMissing, "the photo's rows could not be read"});
    }
}

}  // namespace

std::uint64_t streamed_bytes(std::uint32_t width, std::uint32_t height, const params::FilmParams& params,
                             const View& view, Output output, TileRows from) {
    const std::uint64_t m = margin(params, view);
    const Heap heap = heap_used.load() ? Heap::Warm : Heap::Fresh;
    return band_bytes(width, height, m, streamed_plan(width, height, m, output, heap, from), tile_rows_for(output, from));
}

Output output_for(std::uint64_t width, std::uint64_t height, std::uint64_t margin, Heap heap) {
    const Plan over = streamed_plan(width, height, margin, Output::OverSource, heap, TileRows::Alone);
    if (over.columns >= width) return Output::OverSource;
    const Plan own = streamed_plan(width, height, margin, Output::OwnBuffer, heap, TileRows::Alone);
    const std::uint64_t over_bytes = band_bytes(width, height, margin, over, TileRows::FromBand);
    const std::uint64_t own_bytes = 3 * width * height + band_bytes(width, height, margin, own, TileRows::Alone);
    return own_bytes < over_bytes ? Output::OwnBuffer : Output::OverSource;
}

Output output_for(std::uint32_t width, std::uint32_t height, const params::FilmParams& params, const View& view) {
    return output_for(width, height, margin(params, view), heap_used.load() ? Heap::Warm : Heap::Fresh);
}

void start_pool() {
    const int workers = tbb::this_task_arena::max_concurrency() - 1;
    if (workers <= 0) return;
    // One task per worker, each waiting (asleep, a little at most) for the
    // others: a task the first worker ended at once would let the pool start
    // the rest one by one, as later work asks.
    constexpr auto WAIT = std::chrono::milliseconds(20);
    struct Gate {
        std::mutex mutex;
        std::condition_variable all_in;
        int arrived = 0;
    };
    try {
        auto gate = std::make_shared<Gate>();
        const auto until = std::chrono::steady_clock::now() + WAIT;
        const std::thread::id caller = std::this_thread::get_id();
        for (int i = 0; i < workers; ++i)
            tbb::this_task_arena::enqueue([gate, workers, until, caller] {
                std::unique_lock lock(gate->mutex);
                if (++gate->arrived == workers) {
                    gate->all_in.notify_all();
                    return;
                }
                // The caller may take one while it waits on work of its own: it goes on.
                if (std::this_thread::get_id() == caller) return;
                gate->all_in.wait_until(lock, until, [&] { return gate->arrived == workers; });
            });
    } catch (const std::exception&) {  // no memory or thread to spare: the pool starts as work asks
    }
}

util::Result<void, RenderError> render_streamed(const Rows& rows, const params::FilmParams& params,
                                                const View& view, const RowSink& sink, Output output) {
    return stream(rows, params, view, sink, nullptr, output, std::nullopt);
}

util::Result<void, RenderError> render_streamed(const Rows& rows, const params::FilmParams& params,
                                                const View& view, const BandRuns& runs, Output output) {
    return stream(rows, params, view, {}, &runs, output, std::nullopt);
}

util::Result<void, RenderError> render_streamed(const Rows& rows, const params::FilmParams& params,
                                                const View& view, const RowSink& sink, Output output,
                                                const Plan& plan) {
    return stream(rows, params, view, sink, nullptr, output, plan);
}

util::Result<void, RenderError> render_streamed(const Rows& rows, const params::FilmParams& params,
                                                const View& view, const BandRuns& runs, Output output,
                                                const Plan& plan) {
    return stream(rows, params, view, {}, &runs, output, plan);
}

}  // namespace film::bands
