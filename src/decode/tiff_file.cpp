/*
 * Opens TIFFs through libtiff, from a path or from a block of memory, and delivers their samples
 * as interleaved rows, either whole or in bands. A Handle owns the open TIFF and holds the first
 * error text and, for memory, the read position; libtiff keeps its address for the callbacks, so
 * it lives on the heap and does not move. describe checks the header and produces the Layout that
 * read_into and read_bands size their copies by, so it has to run first. read_samples joins
 * describe and read_into, while read_bands hands each band to a callback that can stop the
 * reading.
 */
#include "decode/tiff_file.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <new>

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include "decode/decode.hpp"
#include "file/file.hpp"
#include "libraries/libraries.hpp"

namespace decode::tiff_file {
namespace {

// Keeps the first message only, since later ones are often consequences of it; error_or passes it
// on. Text beyond 511 characters is cut off by vsnprintf.
int on_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* handle = static_cast<Handle*>(user);
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    if (handle && handle->error.empty())
        handle->error = (module && *module) ? std::string(module) + ": " + text : std::string(text);
    return 1;  // handled: nothing reaches stderr
}

// Warnings are dropped; returning 1 tells libtiff they are handled, so its default handler prints
// nothing.
int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Reads like a file: short near the end, then 0. With size 100 and pos 90, a request for 20 bytes
// copies 10. A seek may leave pos beyond size, so that is tested before the subtraction, which
// would otherwise wrap.
tmsize_t mem_read(thandle_t user, void* out, tmsize_t n) {
    auto* h = static_cast<Handle*>(user);
    if (n <= 0 || h->pos >= h->size) return 0;
    std::uint64_t left = h->size - h->pos;
    std::uint64_t take = std::min<std::uint64_t>(left, static_cast<std::uint64_t>(n));
    std::memcpy(out, h->memory + h->pos, take);
    h->pos += take;
    return static_cast<tmsize_t>(take);
}
tmsize_t mem_write(thandle_t, void*, tmsize_t) { return 0; }
// A position past the end is accepted here, as with a file, and mem_read then returns 0. A failed
// seek leaves pos unchanged.
toff_t mem_seek(thandle_t user, toff_t off, int whence) {
    auto* h = static_cast<Handle*>(user);
    std::uint64_t base = whence == SEEK_CUR ? h->pos : whence == SEEK_END ? h->size : 0;
    // toff_t is unsigned; a negative relative offset arrives wrapped around.
    std::uint64_t target = base + off;
    // Values in the upper half of the range count as negative. From pos 100, an offset of 2^64 -
    // 10 gives back = 10 and target = 90; going back more than 100 would pass the start and fails.
    if (whence != SEEK_SET && off > (UINT64_MAX >> 1)) {
        std::uint64_t back = UINT64_MAX - off + 1;
        if (back > base) return static_cast<toff_t>(-1);
        target = base - back;
    } else if (target < base) {
        // A forward move that overflows 64 bits wraps to a smaller number, which is how it is
        // noticed.
        return static_cast<toff_t>(-1);
    }
    h->pos = target;
    return target;
}
// The bytes belong to the caller of open_memory, so closing frees nothing.
int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t user) { return static_cast<Handle*>(user)->size; }
// Returning 0 declines mapping, so libtiff fetches everything through mem_read.
int mem_map(thandle_t, void**, toff_t*) { return 0; }
void mem_unmap(thandle_t, void*, toff_t) {}

// Owns the libtiff open options for the length of one open call; libtiff takes over the settings
// it needs, so they can be freed while the TIFF stays open.
struct Options {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    ~Options() { TIFFOpenOptionsFree(opts); }
};

Options make_options(Handle* handle, std::uint64_t alloc_cap) {
    Options o;
    TIFFOpenOptionsSetErrorHandlerExtR(o.opts, on_error, handle);
    TIFFOpenOptionsSetWarningHandlerExtR(o.opts, on_warning, handle);
    // The cap limits each single allocation inside libtiff, not their total.
    TIFFOpenOptionsSetMaxSingleMemAlloc(o.opts, static_cast<tmsize_t>(alloc_cap));
    return o;
}

}  // namespace

// TIFFClose runs while the members still exist, so callbacks made during closing can still use the
// handle. It also closes the descriptor of a TIFF opened from a path.
Handle::~Handle() {
    if (tif) TIFFClose(tif);
}

util::Result<std::unique_ptr<Handle>, std::string> open(const std::filesystem::path& path,
                                                        std::uint64_t alloc_cap) {
    // Opened by us first so that a missing file reports the OS text and a
    // pipe never blocks; libtiff closes the descriptor from then on.
    auto fd = file::open_regular(path);
    if (!fd) return util::fail(std::move(fd.error().message));
    // libtiff has not been given the descriptor yet, so this exit has to close it.
    if (auto tiff = libraries::open(libraries::Library::tiff); !tiff) {
        ::close(*fd);
        return util::fail(tiff.error());
    }
    auto handle = std::make_unique<Handle>();
    struct stat st {};
    // A size of 0 stands for unknown and switches off the file-size comparison in describe.
    handle->size = ::fstat(*fd, &st) == 0 ? std::uint64_t(st.st_size) : 0;
    Options o = make_options(handle.get(), alloc_cap);
    // "m": no memory mapping, so a file truncated under us gives a read error, not a bus error.
    handle->tif = TIFFFdOpenExt(*fd, path.c_str(), "rm", o.opts);
    // A failed open leaves the descriptor with us, so it is closed here; after a successful one
    // TIFFClose does that, and closing it here as well would be a double close.
    if (!handle->tif) {
        ::close(*fd);
        return util::fail(error_or(*handle, "not a TIFF file"));
    }
    return handle;
}

// The bytes are not copied: they must stay valid and unchanged until the handle is destroyed.
util::Result<std::unique_ptr<Handle>, std::string> open_memory(const std::uint8_t* bytes, std::size_t size,
                                                               std::uint64_t alloc_cap) {
    if (auto tiff = libraries::open(libraries::Library::tiff); !tiff) return util::fail(tiff.error());
    auto handle = std::make_unique<Handle>();
    // Memory and size are set before the open call because libtiff reads the header through the
    // callbacks during it.
    handle->memory = bytes;
    handle->size = size;
    Options o = make_options(handle.get(), alloc_cap);
    handle->tif = TIFFClientOpenExt("memory", "rm", handle.get(), mem_read, mem_write, mem_seek, mem_close,
                                    mem_size, mem_map, mem_unmap, o.opts);
    if (!handle->tif) return util::fail(error_or(*handle, "not a TIFF file"));
    return handle;
}

// Opens the file twice, because the allocation cap is fixed at opening but the right cap depends
// on the image size in the header. The inner scope closes the first handle before the second open.
util::Result<std::unique_ptr<Handle>, std::string> open_for_pixels(const std::filesystem::path& path) {
    std::uint64_t cap = header_alloc_cap;
    {
        auto first = open(path);
        if (!first) return first;
        std::uint32_t w = 0, h = 0;
        std::uint16_t spp = 1, bits = 8;
        TIFFGetField((*first)->tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField((*first)->tif, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetFieldDefaulted((*first)->tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetFieldDefaulted((*first)->tif, TIFFTAG_BITSPERSAMPLE, &bits);
        // The decoded size, with bits rounded up to bytes: 4,000 × 3,000 with three 16-bit samples
        // is 72,000,000 bytes. A size outside the limits counts as 0, which leaves the header cap;
        // describe then refuses the image.
        const std::uint64_t bytes = within_limits(w, h) ? std::uint64_t(w) * h * spp * ((bits + 7) / 8) : 0;
        // Twice the image size leaves room for large strips and tiles, held between the header cap
        // and the overall maximum.
        cap = std::min(max_alloc_bytes, std::max(header_alloc_cap, bytes * 2));
    }
    return open(path, cap);
}

// The fallback serves failures found by our own checks, where libtiff may have reported nothing.
std::string error_or(const Handle& handle, const char* fallback) {
    return handle.error.empty() ? std::string(fallback) : handle.error;
}

// Gathers the size and sample layout of the current directory and refuses what the readers cannot
// copy. It looks at neither sample format nor colour interpretation, and it decodes no pixels.
util::Result<Layout, std::string> describe(Handle& handle) {
    TIFF* t = handle.tif;
    Layout out;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    // Width and height have no default in TIFF, so their absence is an error. The tags below fall
    // back to the standard's defaults: one sample, one bit, interleaved.
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &out.width) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &out.height))
        return util::fail(std::string("TIFF without a size"));
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &out.spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &out.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    if (out.width == 0 || out.height == 0 || out.spp == 0) return util::fail(std::string("TIFF with an empty image"));
    if (!within_limits(out.width, out.height)) return util::fail(std::string("TIFF above the size limits"));
    // From 8 bits up these depths are whole bytes, so the readers can copy samples with memcpy;
    // the smaller ones pack evenly into a byte.
    switch (out.bits) {
        case 1: case 2: case 4: case 8: case 16: case 32: case 64: break;
        default: return util::fail("TIFF with " + std::to_string(out.bits) + "-bit samples");
    }
    // With one sample per pixel both arrangements are the same, so such files take the simpler
    // interleaved route.
    out.separate = planar == PLANARCONFIG_SEPARATE && out.spp > 1;
    // Planes are merged one sample at a time in whole bytes, which cannot be done for samples that
    // share a byte.
    if (out.separate && out.bits < 8) return util::fail(std::string("TIFF with separate planes of sub-byte samples"));

    // Rows start on a byte boundary, so the bits are rounded up: 10 one-bit pixels take 2 bytes.
    out.row_bytes = (std::uint64_t(out.width) * out.spp * out.bits + 7) / 8;
    const std::uint64_t total = out.row_bytes * out.height;
    if (total > max_alloc_bytes) return util::fail(std::string("TIFF above the size limits"));
    // Uncompressed samples cannot be larger than the file that holds them: a
    // header claiming more is damaged, refused before the image is allocated.
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    // Compressed data can rightly be smaller than the image, so the comparison is made for
    // uncompressed files only, and only when the file size is known.
    if (compression == COMPRESSION_NONE && handle.size > 0 && total > handle.size)
        return util::fail(std::string("TIFF samples run past the end of the file"));
    return out;
}

// `dest` must hold row_bytes × height bytes, and `out` must be describe's result for this handle.
// After an error `dest` may be partly written, so its contents are not to be used.
util::Result<void, std::string> read_into(Handle& handle, const Layout& out, std::uint8_t* dest) {
    TIFF* t = handle.tif;
    const bool separate = out.separate;
    const std::uint64_t bps = out.bits / 8;  // bytes per sample (0 for sub-byte)
    const std::uint16_t planes = separate ? out.spp : 1;
    // A chunk of a separate plane carries one sample per pixel, an interleaved chunk carries all
    // of them; the strides and chunk sizes below follow from this.
    const std::uint16_t plane_spp = separate ? 1 : out.spp;
    // Bytes of one row of one plane, as a chunk stores it.
    auto chunk_row_bytes = [&](std::uint64_t pixels) { return (pixels * plane_spp * out.bits + 7) / 8; };

    // Copies `rows` rows of `cols` pixels of one plane from a chunk to (x, y) of the image.
    auto place = [&](const std::uint8_t* chunk, std::uint64_t chunk_stride, std::uint32_t x, std::uint32_t y,
                     std::uint32_t cols, std::uint32_t rows, std::uint16_t plane) {
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint8_t* src = chunk + chunk_stride * r;
            std::uint8_t* dst = dest + out.row_bytes * (y + r);
            if (!separate) {
                if (out.bits >= 8) {
                    std::memcpy(dst + std::uint64_t(x) * out.spp * bps, src, std::uint64_t(cols) * out.spp * bps);
                } else {
                    // Sub-byte samples: x is 0 for strips; tiles of sub-byte samples
                    // start on byte boundaries because tile widths are multiples of 16.
                    std::uint64_t start = (std::uint64_t(x) * out.spp * out.bits) / 8;
                    // The minimum keeps the copy inside the row. In a 20-pixel one-bit image (3
                    // bytes a row), a tile at x = 16 starts at byte 2 and copies 1 byte.
                    std::uint64_t n = std::min(chunk_row_bytes(cols), out.row_bytes - start);
                    std::memcpy(dst + start, src, n);
                }
            } else {
                // Every sample moves to its place within the interleaved pixel: with three 16-bit
                // samples, pixel 2 of plane 1 lands at byte (2 × 3 + 1) × 2 = 14.
                for (std::uint32_t c = 0; c < cols; ++c)
                    std::memcpy(dst + (std::uint64_t(x + c) * out.spp + plane) * bps, src + c * bps, bps);
            }
        }
    };

    if (TIFFIsTiled(t)) {
        std::uint32_t tw = 0, th = 0;
        if (!TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw) || !TIFFGetField(t, TIFFTAG_TILELENGTH, &th) || tw == 0 ||
            th == 0)
            return util::fail(std::string("TIFF tiles without a size"));
        // A tile may overhang a small image, but never by more than this.
        const std::uint64_t tile_px = std::uint64_t(tw) * th;
        // The lower bound of 4,194,304 pixels lets a small image use ordinary tiles: a 100 × 100
        // image may have tiles of up to 2,048 × 2,048. Anything larger is refused before the tile
        // buffer is allocated.
        if (tile_px > std::max<std::uint64_t>(std::uint64_t(out.width) * out.height * 4, 1u << 22))
            return util::fail(std::string("TIFF tiles larger than the image"));
        const std::uint64_t stride = chunk_row_bytes(tw);
        const std::uint64_t want = stride * th;
        tmsize_t tile_size = TIFFTileSize(t);
        // libtiff's own tile size must cover the rows that place() reads, or the copy would run
        // past the buffer. More than twice that size means the layout is not the one computed
        // here.
        if (tile_size <= 0 || static_cast<std::uint64_t>(tile_size) < want || static_cast<std::uint64_t>(tile_size) > want * 2)
            return util::fail(error_or(handle, "TIFF with an unexpected tile layout"));
        std::vector<std::uint8_t> buf;
        try {
            buf.assign(static_cast<std::size_t>(tile_size), 0);
        } catch (const std::bad_alloc&) {
            return util::fail(std::string("TIFF too large for memory"));
        }
        for (std::uint16_t p = 0; p < planes; ++p)
            for (std::uint32_t y = 0; y < out.height; y += th)
                for (std::uint32_t x = 0; x < out.width; x += tw) {
                    ttile_t idx = TIFFComputeTile(t, x, y, 0, p);
                    if (TIFFReadEncodedTile(t, idx, buf.data(), tile_size) < 0)
                        return util::fail(error_or(handle, "TIFF tile unreadable"));
                    // Edge tiles are stored at full size but only their inner part is copied: at
                    // width 1,000 with 256-pixel tiles, the tile at x = 768 gives 232 columns. The
                    // stride stays that of the full tile.
                    place(buf.data(), stride, x, y, std::min(tw, out.width - x), std::min(th, out.height - y), p);
                }
        return {};
    }

    std::uint32_t rps = 0;
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rps);
    // A missing tag defaults to a huge number, meaning one strip for the whole image; it is cut to
    // the height so that the buffer sizes stay real.
    if (rps == 0 || rps > out.height) rps = out.height;
    const std::uint64_t stride = chunk_row_bytes(out.width);
    const std::uint64_t want = stride * rps;
    tmsize_t strip_size = TIFFStripSize(t);
    // The same test as for tiles: a strip smaller than computed would be read past its end by
    // place().
    if (strip_size <= 0 || static_cast<std::uint64_t>(strip_size) < want || static_cast<std::uint64_t>(strip_size) > want * 2)
        return util::fail(error_or(handle, "TIFF with an unexpected strip layout"));
    // Interleaved strips of whole bytes are laid out as the image rows are:
    // decoded straight into place, without a copy through the strip buffer.
    // libtiff reports a strip that decodes short; the count is checked as well,
    // since `dest` is not cleared beforehand.
    if (!separate && out.bits >= 8 && stride == out.row_bytes) {
        for (std::uint32_t y = 0; y < out.height; y += rps) {
            const std::uint32_t rows = std::min(rps, out.height - y);
            // The last strip may be shorter, and only its own rows are requested: 100 rows in
            // strips of 32 leave 4, so nothing is written past the end of `dest`.
            const tmsize_t want_bytes = static_cast<tmsize_t>(stride * rows);
            if (TIFFReadEncodedStrip(t, TIFFComputeStrip(t, y, 0), dest + out.row_bytes * y, want_bytes) != want_bytes)
                return util::fail(error_or(handle, "TIFF strip unreadable"));
        }
        return {};
    }
    // Separate planes and sub-byte samples arrive here. They go through a strip buffer so that
    // place() can spread them over the rows.
    std::vector<std::uint8_t> buf;
    try {
        buf.assign(static_cast<std::size_t>(strip_size), 0);
    } catch (const std::bad_alloc&) {
        return util::fail(std::string("TIFF too large for memory"));
    }
    for (std::uint16_t p = 0; p < planes; ++p)
        for (std::uint32_t y = 0; y < out.height; y += rps) {
            tstrip_t idx = TIFFComputeStrip(t, y, p);
            std::uint32_t rows = std::min(rps, out.height - y);
            // Cleared each time, so a strip that decodes short leaves zeros instead of samples of
            // the strip before it.
            std::fill(buf.begin(), buf.end(), 0);
            if (TIFFReadEncodedStrip(t, idx, buf.data(), static_cast<tmsize_t>(stride * rows)) < 0)
                return util::fail(error_or(handle, "TIFF strip unreadable"));
            place(buf.data(), stride, 0, y, out.width, rows, p);
        }
    return {};
}

// describe has to succeed before the buffer is sized. On any later failure the partly filled
// buffer is dropped and only the message is returned.
util::Result<Samples, std::string> read_samples(Handle& handle) {
    auto layout = describe(handle);
    if (!layout) return util::fail(std::move(layout.error()));
    Samples out;
    static_cast<Layout&>(out) = *layout;
    try {
        out.bytes.resize(layout->row_bytes * layout->height);  // every byte is written by read_into
    } catch (const std::bad_alloc&) {
        return util::fail(std::string("TIFF too large for memory"));
    }
    auto read = read_into(handle, *layout, out.bytes.data());
    if (!read) return util::fail(std::move(read.error()));
    return out;
}

namespace {

// A strip of one plane above this many times a band's bytes is read whole:
// the band would hold it (a photo of one strip a plane).
constexpr std::uint64_t LARGEST_STRIP_IN_BANDS = 4;

// Samples of separate planes a band at a time, gathered into interleaved
// rows: tiles a row of tiles at a time, strips a whole number of strips at a
// time, every plane's chunks of the band read and placed before it is handed on.
util::Result<bool, std::string> separate_bands(Handle& handle, const Layout& layout, std::uint32_t rows,
                                               const BandBytes& take) {
    TIFF* t = handle.tif;
    const std::uint64_t bps = layout.bits / 8;  // whole bytes: describe refuses sub-byte planes
    const bool tiled = TIFFIsTiled(t);
    std::uint32_t cw = layout.width, ch = 0;  // a chunk's columns and rows
    if (tiled) {
        if (!TIFFGetField(t, TIFFTAG_TILEWIDTH, &cw) || !TIFFGetField(t, TIFFTAG_TILELENGTH, &ch) || cw == 0 || ch == 0)
            return util::fail(std::string("TIFF tiles without a size"));
        // The same limit as in read_into, checked before the chunk buffer is allocated.
        if (std::uint64_t(cw) * ch > std::max<std::uint64_t>(std::uint64_t(layout.width) * layout.height * 4, 1u << 22))
            return util::fail(std::string("TIFF tiles larger than the image"));
    } else {
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &ch);
        // Also handles a missing tag, whose default is far above any height: each plane is then
        // one strip.
        if (ch == 0 || ch > layout.height) ch = layout.height;
    }
    const std::uint64_t stride = std::uint64_t(cw) * bps;
    const tmsize_t chunk_size = tiled ? TIFFTileSize(t) : TIFFStripSize(t);
    // The gathering loop reads stride × ch bytes from the chunk buffer, so a smaller chunk is
    // refused.
    if (chunk_size <= 0 || static_cast<std::uint64_t>(chunk_size) < stride * ch ||
        static_cast<std::uint64_t>(chunk_size) > stride * ch * 2)
        return util::fail(error_or(handle, tiled ? "TIFF with an unexpected tile layout" : "TIFF with an unexpected strip layout"));
    // The band height is rounded down to whole chunks but is at least one, so no chunk is decoded
    // for two bands. With chunks of 32 rows, a request for 100 gives 96 and a request for 20 gives
    // 32.
    const std::uint32_t tall = std::max(ch, std::max<std::uint32_t>(rows, 1) / ch * ch);
    // At 4,000 pixels of three 8-bit samples and 256 rows, the limit is 12,288,000 bytes: a plane
    // strip of 4,000 rows holds 16,000,000 and is refused. The empty error text sets this case
    // apart from a damaged file.
    if (!tiled && std::uint64_t(chunk_size) > LARGEST_STRIP_IN_BANDS * layout.row_bytes * std::max<std::uint32_t>(rows, 1))
        return util::fail(std::string());
    std::vector<std::uint8_t> chunk, bytes;
    try {
        chunk.assign(static_cast<std::size_t>(chunk_size), 0);
        bytes.resize(std::size_t(layout.row_bytes) * std::min(tall, layout.height));
    } catch (const std::bad_alloc&) {
        return util::fail(std::string("TIFF too large for memory"));
    }
    // The copy handed to the callback differs from the layout in height only. Its `separate` flag
    // still describes the file, although the rows passed along are interleaved.
    Layout band = layout;
    for (std::uint32_t y0 = 0; y0 < layout.height; y0 += tall) {
        const std::uint32_t count = std::min(tall, layout.height - y0);
        // All planes of the band are placed before the callback runs; a row is complete only after
        // its last plane.
        for (std::uint16_t p = 0; p < layout.spp; ++p)
            for (std::uint32_t y = y0; y < y0 + count; y += ch)
                for (std::uint32_t x = 0; x < layout.width; x += cw) {
                    // Chunks at the right and bottom edges are clipped to the image and to the
                    // rows of this band, so the writes stay inside `bytes`.
                    const std::uint32_t cols = std::min(cw, layout.width - x), n = std::min(ch, y0 + count - y);
                    const bool read = tiled ? TIFFReadEncodedTile(t, TIFFComputeTile(t, x, y, 0, p), chunk.data(), chunk_size) >= 0
                                            : TIFFReadEncodedStrip(t, TIFFComputeStrip(t, y, p), chunk.data(),
                                                                   static_cast<tmsize_t>(stride * n)) >= 0;
                    if (!read) return util::fail(error_or(handle, tiled ? "TIFF tile unreadable" : "TIFF strip unreadable"));
                    for (std::uint32_t r = 0; r < n; ++r) {
                        const std::uint8_t* src = chunk.data() + stride * r;
                        std::uint8_t* dst = bytes.data() + layout.row_bytes * (y - y0 + r);
                        for (std::uint32_t c = 0; c < cols; ++c)
                            std::memcpy(dst + (std::uint64_t(x + c) * layout.spp + p) * bps, src + c * bps, bps);
                    }
                }
        band.height = count;
        // The next band reuses the same buffer, so the callback must finish with the bytes or copy
        // them before it returns. Its refusal is a successful result of false, not an error.
        if (!take(y0, band, bytes.data())) return false;
    }
    return true;
}

}  // namespace

// Hands over the image from top to bottom with the first row of each band, and returns true once
// every band was taken. `layout` must come from describe on this handle. The band height can
// differ from `rows`, so a callback should go by the height in the layout it receives.
util::Result<bool, std::string> read_bands(Handle& handle, const Layout& layout, std::uint32_t rows,
                                           const BandBytes& take) {
    TIFF* t = handle.tif;
    if (layout.separate) return separate_bands(handle, layout, rows, take);
    Layout band = layout;
    std::vector<std::uint8_t> bytes;
    if (TIFFIsTiled(t)) {
        std::uint32_t tw = 0, th = 0;
        if (!TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw) || !TIFFGetField(t, TIFFTAG_TILELENGTH, &th) || tw == 0 ||
            th == 0)
            return util::fail(std::string("TIFF tiles without a size"));
        // The copying below counts in whole bytes per pixel. Tiles of packed samples are turned
        // down with an empty text, as separate_bands does for oversized strips.
        if (layout.bits < 8) return util::fail(std::string());
        const std::uint64_t tile_px = std::uint64_t(tw) * th;
        if (tile_px > std::max<std::uint64_t>(std::uint64_t(layout.width) * layout.height * 4, 1u << 22))
            return util::fail(std::string("TIFF tiles larger than the image"));
        const std::uint64_t pixel_bytes = std::uint64_t(layout.spp) * (layout.bits / 8);
        const std::uint64_t stride = tw * pixel_bytes;
        const tmsize_t tile_size = TIFFTileSize(t);
        if (tile_size <= 0 || static_cast<std::uint64_t>(tile_size) < stride * th ||
            static_cast<std::uint64_t>(tile_size) > stride * th * 2)
            return util::fail(error_or(handle, "TIFF with an unexpected tile layout"));
        // Whole rows of tiles, at least one: with 256-row tiles, a request for 600 rows gives
        // bands of 512.
        const std::uint32_t tall = std::max(th, rows / th * th);
        std::vector<std::uint8_t> tile;
        try {
            tile.assign(static_cast<std::size_t>(tile_size), 0);
            bytes.resize(std::size_t(layout.row_bytes) * std::min(tall, layout.height));
        } catch (const std::bad_alloc&) {
            return util::fail(std::string("TIFF too large for memory"));
        }
        for (std::uint32_t y0 = 0; y0 < layout.height; y0 += tall) {
            const std::uint32_t count = std::min(tall, layout.height - y0);
            for (std::uint32_t y = y0; y < y0 + count; y += th)
                for (std::uint32_t x = 0; x < layout.width; x += tw) {
                    if (TIFFReadEncodedTile(t, TIFFComputeTile(t, x, y, 0, 0), tile.data(), tile_size) < 0)
                        return util::fail(error_or(handle, "TIFF tile unreadable"));
                    // The tile is cut at the image's right edge and at the band's last row;
                    // without this the copy would spill into the next row or past the buffer.
                    const std::uint32_t cols = std::min(tw, layout.width - x), n = std::min(th, y0 + count - y);
                    for (std::uint32_t r = 0; r < n; ++r)
                        std::memcpy(bytes.data() + layout.row_bytes * (y - y0 + r) + x * pixel_bytes,
                                    tile.data() + stride * r, cols * pixel_bytes);
                }
            band.height = count;
            if (!take(y0, band, bytes.data())) return false;
        }
        return true;
    }
    // TIFFReadScanline writes a full scanline at the address it is given, so a scanline longer
    // than row_bytes would overrun the band's last row.
    if (static_cast<std::uint64_t>(TIFFScanlineSize64(t)) != layout.row_bytes)
        return util::fail(error_or(handle, "TIFF with an unexpected strip layout"));
    // Scanlines are read one by one, so a band need not match the strips; a request for 0 rows
    // still moves forward by one.
    const std::uint32_t tall = std::max<std::uint32_t>(1, std::min(rows, layout.height));
    try {
        bytes.resize(std::size_t(layout.row_bytes) * tall);
    } catch (const std::bad_alloc&) {
        return util::fail(std::string("TIFF too large for memory"));
    }
    for (std::uint32_t y0 = 0; y0 < layout.height; y0 += tall) {
        const std::uint32_t count = std::min(tall, layout.height - y0);
        // Rows are requested in rising order, which compressed strips need: libtiff decodes a
        // strip from its start, and going back would mean decoding it again.
        for (std::uint32_t r = 0; r < count; ++r)
            if (TIFFReadScanline(t, bytes.data() + layout.row_bytes * r, y0 + r, 0) < 0)
                return util::fail(error_or(handle, "TIFF strip unreadable"));
        band.height = count;
        if (!take(y0, band, bytes.data())) return false;
    }
    return true;
}

}  // namespace decode::tiff_file
