#pragma once
// The banded render of a whole image: horizontal bands of about 3 megapixels,
// each with enough margin rows for the blurs and grain (and on a very wide
// photo cut in tiles of columns with as many margin columns), rendered
// through film::render_part and stitched. The result equals one render_part
// call over all rows, to the bit: grain fields are keyed by the band's origin
// and the halation field comes from the whole photo.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "film/film.hpp"

namespace film::bands {

// Rows of overlap a band needs above and below: the larger of the blurs'
// reach (film blur, adjacency, print) and the grain fields' reach.
std::uint64_t margin(const params::FilmParams& params, const View& view);

// Rows per band for an image of this width at this margin:
// max(3145728 / max(width, 1), 8 * margin), at least 1; but where a band of
// 8 margins with its own two would pass 8 × 3145728 pixels (a very wide
// photo), the rows that area leaves beside the margins, never fewer than one
// margin, take the place of the 8 margins.
std::uint64_t band_rows(std::uint64_t width, std::uint64_t margin);

// How a render splits a photo: bands of `rows` rows, each rendered whole
// when `columns` is at least the width, else in tiles of `columns` columns;
// every band and tile with the margin's rows and columns around it. Any
// plan gives the same values, to the bit.
struct Plan {
    std::uint64_t rows = 1;
    std::uint64_t columns = 1;
};

// Where the rows of a band's tiles come from: cut out of the band's rows
// read across the whole width (which are then held beside the tile), or read
// for the tile's own columns alone.
enum class TileRows : std::uint8_t { FromBand, Alone };

// Columns per tile of a width × height photo in bands of `rows` rows, for a
// driver of `pixels` pixels a band: the whole width, unless the band with its
// margins would hold more than 1.5 times the band of a square photo of as
// many pixels (a very wide photo, where the margins follow the width); then
// tiles as wide as the memory leaves (beside the band's rows across the whole
// width, when the tiles are cut from them), keeping the render within 1.4
// times that square photo's peak (its 8-bit samples and its band), of even
// widths and never fewer than 2 margins of columns of their own.
std::uint64_t tile_columns(std::uint64_t width, std::uint64_t height, std::uint64_t rows, std::uint64_t margin,
                           std::uint64_t pixels, TileRows from);

// render_bands' plan: band_rows (all the rows where the photo is at most an
// eighth taller than such a band with its margins), and tile_columns of them.
// A photo that must be cut in tiles has its rows and columns shared out
// within the square photo's memory so that the fewest margin pixels are
// rendered twice: a flat strip is one band of narrow tiles.
Plan plan(std::uint64_t width, std::uint64_t height, std::uint64_t margin);

// The whole image, width * height * 3 values, as render_part gives it for all
// rows. Fails only when memory runs out, or when the machine has too little
// for it before it starts (the message says so).
util::Result<std::vector<float>, RenderError> render_bands(const image_buf::RgbImage& source,
                                                           const params::FilmParams& params,
                                                           const View& view);
// render_bands with a plan of the caller's (the same values for any plan).
util::Result<std::vector<float>, RenderError> render_bands(const image_buf::RgbImage& source,
                                                           const params::FilmParams& params, const View& view,
                                                           const Plan& plan);

// A photo read a few rows at a time, for a render that never holds it whole
// in floats: `fill` writes rows first..end (end exclusive) of linear light,
// width × 3 values a row, into `out`. Rows are asked for top to bottom, some
// more than once (the bands' margins, and a first pass for the halation
// source); every call must give the same values for the same rows. A call
// may wait for its rows (a photo still being decoded) and answers false when
// they cannot be had: the render then stops (RenderError::Kind::RowsMissing).
struct Rows {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::function<bool(std::size_t first, std::size_t end, std::span<float> out)> fill;
    // The same rows cut to columns x0..x1 (exclusive), (x1 − x0) × 3 values
    // a row, or unset. With it a band cut in tiles reads each tile's columns
    // alone and its rows across the whole width never exist in floats.
    std::function<bool(std::size_t first, std::size_t end, std::size_t x0, std::size_t x1, std::span<float> out)>
        fill_columns;
};

// Takes each band's finished rows in order: the index of the first one and
// the rows' values (as render_bands would give them there). Throws
// std::bad_alloc when memory runs out; any other exception ends the render
// and passes to the caller.
using RowSink = std::function<void(std::size_t first_row, std::span<const float> values)>;

// The rows of an image held in memory, copied out as they are asked for.
Rows rows_of(const image_buf::RgbImage& image);

// render_bands over rows that come from `rows`, band by band into `sink`:
// the same values as render_bands of the whole photo, while only a band and
// its margins exist in floats at a time. Fails when memory runs out or the
// rows cannot be had. Once the sink has had a band, no later fill starts
// above the one before it: rows above the last fill's first are never read
// again, so a caller may write over them.
// Where the sink puts the rows: whether they need memory of their own (the
// bands are then kept smaller), or go over the photo's own samples.
enum class Output : std::uint8_t { OwnBuffer, OverSource };

// Whether the heap's blocks have been used by a render before in this
// process (Warm) or every page a render touches is fresh (Fresh). A fresh page
// costs a fault and its zeroing, and on a virtual machine whose host has taken
// freed memory back, some 2 to 3.5 ms a huge page besides.
enum class Heap : std::uint8_t { Warm, Fresh };

// Rows per band of a streamed render of a width × height photo: half of
// band_rows' pixels (over the source five eighths, or three eighths on a fresh
// heap: fewer fresh pages for a little more margin work), never fewer than 8
// margins (or band_rows' fewer on a very wide photo), spread over the bands so
// the last is not short unless each would be an eighth taller; at most the
// height, at least 1.
std::uint64_t streamed_band_rows(std::uint64_t width, std::uint64_t height, std::uint64_t margin, Output output,
                                 Heap heap);

// A streamed render's plan: streamed_band_rows (all the rows as in plan()),
// and tile_columns of them; rows and columns shared out as in plan() where
// the photo must be cut in tiles.
Plan streamed_plan(std::uint64_t width, std::uint64_t height, std::uint64_t margin, Output output, Heap heap,
                   TileRows from);

util::Result<void, RenderError> render_streamed(const Rows& rows, const params::FilmParams& params,
                                                const View& view, const RowSink& sink,
                                                Output output = Output::OwnBuffer);

// About the most memory a streamed render of a width × height photo takes
// for its bands (the photo's rows and the caller's output aside). The
// streamed render refuses to start ("not enough memory") when the machine
// has less; a caller that allocates an output of its own first adds it.
std::uint64_t streamed_bytes(std::uint32_t width, std::uint32_t height, const params::FilmParams& params,
                             const View& view, Output output, TileRows from);

// Where a streamed render whose output could go over the photo's own
// samples (8 bits of each) had better put it: over them, unless the photo is
// cut in tiles whose rows would then be cut from its bands read across the
// whole width (a flat strip: all of its rows), where an output of its own
// and tiles read alone take less memory (the output's samples counted).
Output output_for(std::uint64_t width, std::uint64_t height, std::uint64_t margin, Heap heap);
Output output_for(std::uint32_t width, std::uint32_t height, const params::FilmParams& params, const View& view);

// A streamed render's bands handed over a run of pixels at a time, each
// while its values are still in cache, so that no band of final values is
// ever written out.
struct BandRuns {
    // Before a band's runs: its rows top..bottom, and the first row a later
    // band still reads (never above top; the photo's height after the last
    // band). Rows above it may be written over once this is told.
    std::function<void(std::size_t top, std::size_t bottom, std::size_t kept_from)> begin;
    // Pixels p0..p1 of the band, counted from its top row's first pixel, with
    // their 3 × (p1 − p0) values, which live only during the call. Called
    // from several threads at once; an exception ends the render.
    PixelsMade run;
    // Once every run of the band has been handed over.
    std::function<void(std::size_t top, std::size_t bottom)> end;
};

// render_streamed with the bands' pixels handed to `runs`: the same values.
util::Result<void, RenderError> render_streamed(const Rows& rows, const params::FilmParams& params,
                                                const View& view, const BandRuns& runs,
                                                Output output = Output::OwnBuffer);

// Both with a plan of the caller's (the same values for any plan).
util::Result<void, RenderError> render_streamed(const Rows& rows, const params::FilmParams& params,
                                                const View& view, const RowSink& sink, Output output,
                                                const Plan& plan);
util::Result<void, RenderError> render_streamed(const Rows& rows, const params::FilmParams& params,
                                                const View& view, const BandRuns& runs, Output output,
                                                const Plan& plan);

// Starts the task pool's threads now, on the pool's own time, for a process
// about to render one photo. A thread's stack is mapped under the memory
// map's lock, which faulting in the decoded rows and the band's planes holds
// a few milliseconds at a time; threads the pool starts once that is under way
// wait on it, tens of milliseconds in all on a host slow to back fresh memory.
void start_pool();

}  // namespace film::bands
