// PNG reading through libpng. Errors go through png_set_error_fn into the
// state's message and longjmp back; warnings are dropped. As for JPEG, all
// that must survive a longjmp lives in the heap-allocated PngState.
#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <variant>

#include <png.h>

#include "decode/codec.hpp"

namespace decode::codec {

struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::FILE* file = nullptr;
    std::vector<std::uint8_t> memory;
    std::size_t pos = 0;
    std::string message;
    SampleVec<std::uint8_t> out;
    SampleVec<std::uint16_t> out16;
    std::vector<png_bytep> rows;
    int channels = 0;
    int depth = 0;

    ~PngState() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file) std::fclose(file);
    }
};

namespace {

void on_error(png_structp png, png_const_charp text) {
    auto* s = static_cast<PngState*>(png_get_error_ptr(png));
    if (s) s->message = text ? text : "error";
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void read_bytes(png_structp png, png_bytep out, png_size_t n) {
    auto* s = static_cast<PngState*>(png_get_io_ptr(png));
    if (s->file) {
        if (std::fread(out, 1, n, s->file) != n) png_error(png, "unexpected end of file");
        return;
    }
    if (n > s->memory.size() - s->pos) png_error(png, "unexpected end of file");
    std::memcpy(out, s->memory.data() + s->pos, n);
    s->pos += n;
}

CodecError damaged(const PngState& s) {
    return CodecError{CodecErrorKind::invalid_data, "PNG: " + s.message};
}

// Reads n bytes at an offset of the file or memory; false past its end.
bool read_at(PngState& s, std::uint64_t at, std::uint8_t* out, std::size_t n) {
    if (s.file) {
        return ::fseeko(s.file, static_cast<off_t>(at), SEEK_SET) == 0 && std::fread(out, 1, n, s.file) == n;
    }
    if (at > s.memory.size() || n > s.memory.size() - at) return false;
    std::memcpy(out, s.memory.data() + at, n);
    return true;
}

std::uint64_t size_of(PngState& s) {
    if (!s.file) return s.memory.size();
    if (::fseeko(s.file, 0, SEEK_END) != 0) return 0;
    const off_t end = ::ftello(s.file);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

// libpng takes an eXIf chunk's stated length from the memory allocator before
// it reads the chunk (its chunk allocation limit does not cover eXIf), so a
// file of a few bytes could make it ask for gigabytes. Every chunk before the
// image data must fit in the file; the file is left at its start.
bool header_chunks_fit(PngState& s) {
    const std::uint64_t size = size_of(s);
    std::uint64_t at = 8;  // after the signature
    bool fit = true;
    for (std::uint8_t head[8]; at + 8 <= size && read_at(s, at, head, 8);) {
        if (std::memcmp(head + 4, "IDAT", 4) == 0) break;
        const std::uint64_t length = std::uint64_t(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3];
        if (length > size - at - 8) {
            fit = false;
            break;
        }
        at += 12 + length;  // length, type, data, CRC
    }
    if (s.file && ::fseeko(s.file, 0, SEEK_SET) != 0) return false;
    return fit;
}

}  // namespace

namespace {

// The header read proper. libpng longjmps back here from a damaged file, so
// this frame holds nothing with a destructor; false means damaged.
bool read_png_header(PngState* s, Info& info) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_set_read_fn(s->png, s, read_bytes);
    // Our own limits are tested on the header, so libpng's must let every
    // size a PNG can state through: a wider one is too large, not damaged.
    png_set_user_limits(s->png, 0x7fffffff, 0x7fffffff);
    // Room for a 10 MiB profile once inflated; larger ancillary chunks are dropped.
    png_set_chunk_malloc_max(s->png, 16u << 20);
    png_read_info(s->png, s->info);

    info.width = png_get_image_width(s->png, s->info);
    info.height = png_get_image_height(s->png, s->info);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profile_len = 0;
    if (png_get_iCCP(s->png, s->info, &name, &compression, &profile, &profile_len) && profile && profile_len > 0)
        info.icc.emplace(profile, profile + profile_len);
    png_bytep exif = nullptr;
    png_uint_32 exif_len = 0;
    if (png_get_eXIf_1(s->png, s->info, &exif_len, &exif) && exif && exif_len > 0)
        info.orientation = exif_orientation(exif, exif_len);
    return true;
}

}  // namespace

util::Result<Reader, CodecError> open_png(const Source& source) {
    auto opened = open_state<PngState>(source);
    if (!opened) return util::fail(opened.error());
    std::shared_ptr<PngState> st = std::move(*opened);
    PngState* s = st.get();
    s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s, on_error, on_warning);
    if (!s->png) return util::fail(CodecError{CodecErrorKind::limits, "out of memory"});
    s->info = png_create_info_struct(s->png);
    if (!s->info) return util::fail(CodecError{CodecErrorKind::limits, "out of memory"});
    Reader r;
    if (!header_chunks_fit(*s)) {
        s->message = "a chunk runs past the end of the file";
        return util::fail(damaged(*s));
    }
    if (!read_png_header(s, r.info)) return util::fail(damaged(*s));
    r.format = Format::png;
    r.png = std::move(st);
    return r;
}

util::Result<Pixels, CodecError> png_pixels(PngState& state, const Info& info) {
    PngState* s = &state;
    if (setjmp(png_jmpbuf(s->png))) return util::fail(damaged(*s));
    png_set_expand(s->png);  // palette to RGB, low-bit grey to 8 bits, tRNS to alpha
    if (png_get_bit_depth(s->png, s->info) == 16) png_set_swap(s->png);  // host order (little-endian)
    png_set_interlace_handling(s->png);
    png_read_update_info(s->png, s->info);
    s->channels = png_get_channels(s->png, s->info);
    s->depth = png_get_bit_depth(s->png, s->info);
    const std::size_t bytes = s->depth == 16 ? 2 : 1;
    const std::size_t stride = std::size_t(info.width) * s->channels * bytes;
    if (s->channels < 1 || s->channels > 4 || (s->depth != 8 && s->depth != 16) ||
        png_get_rowbytes(s->png, s->info) != stride) {
        s->message = "unexpected row layout";
        return util::fail(damaged(*s));
    }
    // std::bad_alloc must not cross libpng: allocate with the jump armed but
    // catch here, in our own frame.
    bool no_memory = false;
    try {
        if (bytes == 1)
            s->out.resize(stride * info.height);
        else
            s->out16.resize(stride / 2 * info.height);
        s->rows.resize(info.height);
    } catch (const std::bad_alloc&) {
        no_memory = true;
    }
    if (no_memory) return util::fail(CodecError{CodecErrorKind::limits, "out of memory"});
    png_bytep base = bytes == 1 ? s->out.data() : reinterpret_cast<png_bytep>(s->out16.data());
    for (std::uint32_t y = 0; y < info.height; ++y) s->rows[y] = base + stride * y;
    png_read_image(s->png, s->rows.data());

    Pixels p;
    p.width = info.width;
    p.height = info.height;
    p.channels = static_cast<Channels>(s->channels);
    if (bytes == 1) {
        p.samples = std::move(s->out);
    } else {
        p.samples = std::move(s->out16);
    }
    return p;
}

namespace {

// The transforms png_pixels sets but the interlace handling (an interlaced
// photo's rows then come pass by pass, each pass's own), and the row layout
// they give; false when damaged or of a layout it does not take.
bool set_up_rows(PngState* s, const Info& info) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_set_expand(s->png);
    if (png_get_bit_depth(s->png, s->info) == 16) png_set_swap(s->png);
    png_read_update_info(s->png, s->info);
    s->channels = png_get_channels(s->png, s->info);
    s->depth = png_get_bit_depth(s->png, s->info);
    const std::size_t stride = std::size_t(info.width) * s->channels * (s->depth == 16 ? 2 : 1);
    if (s->channels < 1 || s->channels > 4 || (s->depth != 8 && s->depth != 16) ||
        png_get_rowbytes(s->png, s->info) != stride) {
        s->message = "unexpected row layout";
        return false;
    }
    return true;
}

// The next `count` rows into `rows`; false when damaged. This frame holds
// nothing with a destructor (libpng longjmps back here).
bool read_rows(PngState* s, png_bytepp rows, std::uint32_t count) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_read_rows(s->png, rows, nullptr, count);
    return true;
}

}  // namespace

util::Result<bool, CodecError> png_bands(PngState& state, const Info& info, std::uint32_t rows,
                                         const BandTaken& take) {
    PngState* s = &state;
    if (!set_up_rows(s, info)) return util::fail(damaged(*s));
    const std::size_t bytes = s->depth == 16 ? 2 : 1;
    const std::size_t stride = std::size_t(info.width) * s->channels * bytes;
    const std::uint32_t band_rows = std::max<std::uint32_t>(1, std::min(rows, info.height));
    // An interlaced photo comes in seven passes, each a sparse grid of the
    // whole image whose rows are read as its own; libpng skips the empty ones.
    const bool interlaced = png_get_interlace_type(s->png, s->info) == PNG_INTERLACE_ADAM7;
    Pixels band;
    band.width = info.width;
    band.channels = static_cast<Channels>(s->channels);
    try {
        if (bytes == 1)
            band.samples = SampleVec<std::uint8_t>(stride * band_rows);
        else
            band.samples = SampleVec<std::uint16_t>(stride / 2 * band_rows);
        s->rows.resize(band_rows);
    } catch (const std::bad_alloc&) {
        return util::fail(CodecError{CodecErrorKind::limits, "out of memory"});
    }
    png_bytep base = std::visit([](auto& v) { return reinterpret_cast<png_bytep>(v.data()); }, band.samples);
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
        const std::uint32_t cols = interlaced ? PNG_PASS_COLS(info.width, pass) : info.width;
        const std::uint32_t height = interlaced ? PNG_PASS_ROWS(info.height, pass) : info.height;
        if (cols == 0 || height == 0) continue;
        const std::size_t pass_stride = stride / info.width * cols;
        Placement at;
        if (interlaced) {
            at.dy = 1u << PNG_PASS_ROW_SHIFT(pass);
            at.x0 = PNG_PASS_START_COL(pass);
            at.dx = 1u << PNG_PASS_COL_SHIFT(pass);
        }
        for (std::uint32_t y = 0; y < height; y += band_rows) {
            const std::uint32_t count = std::min(band_rows, height - y);
            for (std::uint32_t r = 0; r < count; ++r) s->rows[r] = base + pass_stride * r;
            if (!read_rows(s, s->rows.data(), count)) return util::fail(damaged(*s));
            band.width = cols;
            band.height = count;
            // The band's view of the buffer: the rows read, no more.
            std::visit([&](auto& v) { v.resize(pass_stride / sizeof(v[0]) * count); }, band.samples);
            at.first = (interlaced ? PNG_PASS_START_ROW(pass) : 0) + y * at.dy;
            if (!take(at, band)) return false;
            std::visit([&](auto& v) { v.resize(stride / sizeof(v[0]) * band_rows); }, band.samples);
            base = std::visit([](auto& v) { return reinterpret_cast<png_bytep>(v.data()); }, band.samples);
        }
    }
    return true;
}

}  // namespace decode::codec
