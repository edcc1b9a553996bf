// TIFF reading through libtiff: grey, grey with alpha, RGB, RGBA and palette
// images of 1 to 16-bit integers or 32/64-bit floats, in strips or tiles,
// contiguous or in separate planes. CMYK is refused here as unsupported (the
// CMYK reader takes it from there).
#include <cmath>
#include <cstring>
#include <new>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tiffio.h>

#include "decode/codec.hpp"
#include "decode/tiff_file.hpp"

namespace decode::codec {

// Reading a TIFF takes two stages. open_tiff opens the source, checks that its colour type and
// sample format can be handled and fills a Reader whose TiffState keeps what the pixel reads need.
// tiff_pixels and tiff_bands then open a second handle with a larger allocation cap, check that
// the layout still matches, and deliver the image whole or in bands. Samples already in the output
// layout are read straight into the result; the others go through convert, which serves both
// paths. The tag values in the state must be set by open_tiff before either read runs.
struct TiffState {
    std::vector<std::uint8_t> memory;  // the source bytes for a memory source
    std::filesystem::path file;
    // Declared after memory, so it is destroyed first: a handle on a memory source points into
    // that vector and must not outlive it.
    std::unique_ptr<tiff_file::Handle> handle;
    // Not always the tag's value: open_tiff stores RGB here for JPEG-compressed YCbCr, because
    // libtiff then hands out RGB samples.
    std::uint16_t photometric = 0;
    std::uint16_t sample_format = SAMPLEFORMAT_UINT;
    std::uint16_t bits = 8;
    std::uint16_t spp = 1;
};

namespace {

CodecError unsupported(std::string what) {
    return CodecError{CodecErrorKind::unsupported, "The TIFF decoder does not support " + std::move(what)};
}

// Non-empty memory decides the kind of source, as in open_tiff. A handle on memory borrows
// s.memory, so s must outlive the result and its bytes must stay unchanged meanwhile.
util::Result<std::unique_ptr<tiff_file::Handle>, std::string> reopen(const TiffState& s, std::uint64_t cap) {
    if (!s.memory.empty()) return tiff_file::open_memory(s.memory.data(), s.memory.size(), cap);
    return tiff_file::open(s.file, cap);
}

// Calls row(y) once for each y in 0..height-1, from several threads and in no fixed order, so row
// may write only to its own output row. The grain of 64 keeps images of up to 64 rows in a single
// task.
template <class Row>
void rows_in_parallel(std::uint32_t height, Row row) {
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, height, 64), [&](const auto& rows) {
        for (std::uint32_t y = rows.begin(); y < rows.end(); ++y) row(y);
    });
}

// Output rows from stored rows: picks `out_ch` of `spp` samples per pixel,
// converting each with `conv`; with `invert` (min-is-white) the grey sample,
// never the alpha, goes through `inverse` instead.
template <class In, class Out, class Conv, class Inverse>
void pick(const tiff_file::Layout& in, const std::uint8_t* bytes, SampleVec<Out>& out, int out_ch, bool invert,
          Conv conv, Inverse inverse) {
    const std::uint32_t w = in.width;
    rows_in_parallel(in.height, [&](std::uint32_t y) {
        const auto* src = reinterpret_cast<const In*>(bytes + in.row_bytes * y);
        Out* dst = out.data() + std::size_t(w) * out_ch * y;
        for (std::uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < out_ch; ++c) {
                // The source steps by the stored spp and the output by out_ch, so surplus samples
                // are skipped. With spp 5 and out_ch 4, pixel 2 reads samples 10 to 13 and writes
                // 8 to 11; sample 14 is dropped.
                const In v = src[std::size_t(x) * in.spp + c];
                dst[x * out_ch + c] = invert && c == 0 ? inverse(v) : conv(v);
            }
    });
}

// The sample at index i of a row of sub-byte samples.
inline unsigned sub_byte(const std::uint8_t* row, std::size_t i, unsigned bits) {
    // Samples are packed from the high bit down. For 2-bit samples, i = 5 gives bit 10: byte 1,
    // shifted right by 8 - 2 - 2 = 4, masked with 3. Depths of 1, 2 and 4 divide 8, so a sample
    // never straddles two bytes; another depth would break this.
    std::size_t bit = i * bits;
    return (row[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
}

}  // namespace

util::Result<Reader, CodecError> open_tiff(const Source& source) {
    auto st = std::make_shared<TiffState>();
    util::Result<std::unique_ptr<tiff_file::Handle>, std::string> opened = util::fail(std::string());
    if (!source.memory.empty()) {
        // The bytes go into the state before the handle is opened on them, since the handle keeps
        // a pointer to them for as long as it lives.
        st->memory = source.memory;
        opened = tiff_file::open_memory(st->memory.data(), st->memory.size());
    } else {
        st->file = source.file;
        opened = tiff_file::open(source.file);
        // A path that doesn't exist is an io error; a file that exists but can't be opened as TIFF
        // falls through to invalid_data below.
        if (!opened && !std::filesystem::exists(source.file))
            return util::fail(CodecError{CodecErrorKind::io, opened.error()});
    }
    if (!opened) return util::fail(CodecError{CodecErrorKind::invalid_data, "TIFF: " + opened.error()});
    st->handle = std::move(*opened);
    TIFF* t = st->handle->tif;

    Reader r;
    r.format = Format::tiff;
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &r.info.width) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &r.info.height))
        return util::fail(CodecError{CodecErrorKind::invalid_data, "TIFF: no image size"});
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &st->spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &st->bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &st->sample_format);
    // The photometric tag has no default in libtiff, so a missing one is guessed from the sample
    // count: three or more samples are read as RGB, fewer as grey with 0 as black.
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &st->photometric))
        st->photometric = st->spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;

    switch (st->photometric) {
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_MINISWHITE:
            break;
        case PHOTOMETRIC_RGB:
            if (st->spp < 3) return util::fail(unsupported("RGB with fewer than three samples"));
            break;
        case PHOTOMETRIC_PALETTE:
            // Palette indices must be single unsigned samples of at most 8 bits; convert relies on
            // this when it reads one index per pixel and looks it up in the map.
            if (st->spp != 1 || st->bits > 8 || st->sample_format != SAMPLEFORMAT_UINT)
                return util::fail(unsupported("this palette layout"));
            break;
        case PHOTOMETRIC_YCBCR:
            // JPEG-compressed YCbCr is the common case; libtiff converts it to RGB.
            if (compression != COMPRESSION_JPEG || st->spp != 3)
                return util::fail(unsupported("YCbCr images without JPEG compression"));
            // The colour mode is a setting of this handle and isn't stored in the file, so
            // tiff_pixels and tiff_bands set it again on the handles they open.
            TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            st->photometric = PHOTOMETRIC_RGB;
            break;
        case PHOTOMETRIC_SEPARATED:
            return util::fail(unsupported("CMYK images"));
        default:
            return util::fail(unsupported("colour type " + std::to_string(st->photometric)));
    }
    const bool fp = st->sample_format == SAMPLEFORMAT_IEEEFP;
    const bool ints = st->sample_format == SAMPLEFORMAT_UINT;
    // Accepted are unsigned integers of 8 or 16 bits, unsigned 1, 2 or 4 bits except for RGB, and
    // floats of 32 or 64 bits except for palettes. So 4-bit grey passes, while 4-bit RGB, 12-bit
    // grey and signed samples are refused. convert picks its branch by bit depth alone and depends
    // on this check.
    const bool ok_bits = (ints && (st->bits == 8 || st->bits == 16 ||
                                   (st->bits < 8 && (st->bits == 1 || st->bits == 2 || st->bits == 4) &&
                                    st->photometric != PHOTOMETRIC_RGB))) ||
                         (fp && (st->bits == 32 || st->bits == 64) && st->photometric != PHOTOMETRIC_PALETTE);
    if (!ok_bits)
        return util::fail(unsupported(std::to_string(st->bits) + "-bit samples of format " +
                                      std::to_string(st->sample_format)));

    std::uint32_t icc_len = 0;
    void* icc = nullptr;
    if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &icc_len, &icc) && icc && icc_len > 0) {
        // libtiff owns the profile's memory and frees it with the handle, so the bytes are copied
        // into the info.
        auto* b = static_cast<const std::uint8_t*>(icc);
        r.info.icc.emplace(b, b + icc_len);
    }
    std::uint16_t orientation = 1;
    if (TIFFGetField(t, TIFFTAG_ORIENTATION, &orientation)) r.info.orientation = orientation_from_exif(orientation);
    r.tiff = std::move(st);
    return r;
}

namespace {

// Stored samples (rows of `in`'s layout at `bytes`) in the pixels' layout:
// palettes looked up, sub-byte samples widened, min-is-white inverted.
util::Result<Pixels, CodecError> convert(const TiffState& s, TIFF* tif, const tiff_file::Layout& in,
                                         const std::uint8_t* bytes) {
    Pixels p;
    p.width = in.width;
    p.height = in.height;
    const std::size_t n = std::size_t(in.width) * in.height;
    const bool invert = s.photometric == PHOTOMETRIC_MINISWHITE;
    try {
        if (s.photometric == PHOTOMETRIC_PALETTE) {
            std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
            if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
                return util::fail(CodecError{CodecErrorKind::invalid_data, "TIFF: palette without a colour map"});
            // Colour map entries are 16 bits wide, so palette images come out as 16-bit RGB
            // whatever the depth of their indices.
            SampleVec<std::uint16_t> out(n * 3);
            rows_in_parallel(in.height, [&](std::uint32_t y) {
                const std::uint8_t* row = bytes + in.row_bytes * y;
                for (std::uint32_t x = 0; x < in.width; ++x) {
                    unsigned i = in.bits == 8 ? row[x] : sub_byte(row, x, in.bits);  // < 2^bits: inside the map
                    std::uint16_t* d = &out[(std::size_t(y) * in.width + x) * 3];
                    d[0] = red[i];
                    d[1] = green[i];
                    d[2] = blue[i];
                }
            });
            p.channels = Channels::rgb;
            p.samples = std::move(out);
            return p;
        }
        const bool rgb = s.photometric == PHOTOMETRIC_RGB;
        // The first sample after the colours is kept as the fourth (RGB) or second (grey) channel
        // and later ones are dropped: RGB with 5 samples gives 4 channels, grey with 3 gives 2.
        // The cast below needs the Channels values to equal these counts.
        const int out_ch = rgb ? (in.spp >= 4 ? 4 : 3) : (in.spp >= 2 ? 2 : 1);
        p.channels = static_cast<Channels>(out_ch);
        // Colour samples are inverted for min-is-white; alpha never is.
        const int colour_ch = rgb ? 3 : 1;
        if (in.bits < 8) {
            SampleVec<std::uint8_t> out(n * out_ch);
            const unsigned max = (1u << in.bits) - 1;
            rows_in_parallel(in.height, [&](std::uint32_t y) {
                const std::uint8_t* row = bytes + in.row_bytes * y;
                for (std::uint32_t x = 0; x < in.width; ++x)
                    for (int c = 0; c < out_ch; ++c) {
                        unsigned v = sub_byte(row, std::size_t(x) * in.spp + c, in.bits);
                        if (invert && c < colour_ch) v = max - v;
                        // Widens to the full 0..255 range; 255 divides exactly by 1, 3 and 15, so
                        // nothing is rounded. A 2-bit 1 in a min-is-white image is inverted to 2
                        // first and becomes 2 * 255 / 3 = 170.
                        out[(std::size_t(y) * in.width + x) * out_ch + c] = static_cast<std::uint8_t>(v * 255 / max);
                    }
            });
            p.samples = std::move(out);
        } else if (in.bits == 8) {
            SampleVec<std::uint8_t> out(n * out_ch);
            pick<std::uint8_t>(in, bytes, out, out_ch, invert, [](std::uint8_t v) { return v; },
                               [](std::uint8_t v) { return std::uint8_t(255 - v); });
            p.samples = std::move(out);
        } else if (in.bits == 16) {
            SampleVec<std::uint16_t> out(n * out_ch);
            pick<std::uint16_t>(in, bytes, out, out_ch, invert, [](std::uint16_t v) { return v; },
                                [](std::uint16_t v) { return std::uint16_t(65535 - v); });
            p.samples = std::move(out);
        } else {
            SampleVec<float> out(n * out_ch);
            // Float inversion takes 1.0 as white, and values outside 0..1 are not clamped: 1.5
            // becomes -0.5. 64-bit samples are narrowed to float in the same pass.
            if (in.bits == 32)
                pick<float>(in, bytes, out, out_ch, invert, [](float v) { return v; }, [](float v) { return 1.0f - v; });
            else
                pick<double>(in, bytes, out, out_ch, invert, [](double v) { return static_cast<float>(v); },
                             [](double v) { return 1.0f - static_cast<float>(v); });
            p.samples = std::move(out);
        }
    } catch (const std::bad_alloc&) {
        return util::fail(CodecError{CodecErrorKind::limits, "out of memory"});
    }
    return p;
}

}  // namespace

util::Result<Pixels, CodecError> tiff_pixels(TiffState& s, const Info& info) {
    // The header handle caps libtiff's allocations for tags; the pixel read
    // may need buffers as large as the image, and no larger.
    const std::uint64_t image_bytes = std::uint64_t(info.width) * info.height * s.spp * ((s.bits + 7) / 8);
    // For 8000 x 6000 RGB at 16 bits, image_bytes is 288,000,000 and the cap 576,000,000, unless
    // max_alloc_bytes is lower. Small images keep the 256 MiB of the header cap.
    const std::uint64_t cap = std::min(max_alloc_bytes, std::max(tiff_file::header_alloc_cap, image_bytes * 2));
    auto handle = reopen(s, cap);
    if (!handle) return util::fail(CodecError{CodecErrorKind::invalid_data, "TIFF: " + handle.error()});
    // The new handle starts without the colour mode set in open_tiff. It must be set before
    // describe or read_samples, because libtiff's strip and scanline sizes for subsampled YCbCr
    // depend on it.
    if (s.photometric == PHOTOMETRIC_RGB && s.handle) {
        std::uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted((*handle)->tif, TIFFTAG_COMPRESSION, &compression);
        if (compression == COMPRESSION_JPEG) TIFFSetField((*handle)->tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    // Samples already in the output's layout are read straight into it.
    const bool rgb_like = s.photometric == PHOTOMETRIC_RGB ? (s.spp == 3 || s.spp == 4)
                                                           : s.photometric == PHOTOMETRIC_MINISBLACK && s.spp <= 2;
    // Left for convert are palettes, min-is-white, sub-byte samples, 64-bit floats and images with
    // more samples than the output keeps.
    if (rgb_like && (s.bits == 8 || s.bits == 16 || (s.bits == 32 && s.sample_format == SAMPLEFORMAT_IEEEFP))) {
        auto layout = tiff_file::describe(**handle);
        if (!layout) return util::fail(CodecError{CodecErrorKind::invalid_data, "TIFF: " + layout.error()});
        // The source is opened a second time here and a file may have been replaced since; the
        // caller already holds the size from the first open, so a different layout is an error.
        if (layout->width != info.width || layout->height != info.height || layout->spp != s.spp ||
            layout->bits != s.bits)
            return util::fail(CodecError{CodecErrorKind::invalid_data, "TIFF: the image changed between reads"});
        Pixels p;
        p.width = info.width;
        p.height = info.height;
        p.channels = static_cast<Channels>(s.spp);
        // The argument is an empty vector that serves only to name the sample type. Allocating in
        // that type gives read_into the alignment it asks for.
        auto direct = [&](auto typed) -> util::Result<Pixels, CodecError> {
            try {
                // The size is in elements, not bytes: 100 x 50 RGB at 16 bits has 600-byte rows,
                // 30,000 bytes in all and so 15,000 elements.
                decltype(typed) v(layout->row_bytes * layout->height / sizeof(typename decltype(typed)::value_type));
                auto read = tiff_file::read_into(**handle, *layout, reinterpret_cast<std::uint8_t*>(v.data()));
                if (!read) return util::fail(CodecError{CodecErrorKind::invalid_data, "TIFF: " + read.error()});
                p.samples = std::move(v);
                return std::move(p);
            } catch (const std::bad_alloc&) {
                return util::fail(CodecError{CodecErrorKind::limits, "out of memory"});
            }
        };
        if (s.bits == 8) return direct(SampleVec<std::uint8_t>());
        if (s.bits == 16) return direct(SampleVec<std::uint16_t>());
        return direct(SampleVec<float>());
    }
    util::Result<tiff_file::Samples, std::string> read = util::fail(std::string());
    try {
        read = tiff_file::read_samples(**handle);
    } catch (const std::bad_alloc&) {
        return util::fail(CodecError{CodecErrorKind::limits, "out of memory"});
    }
    if (!read) return util::fail(CodecError{CodecErrorKind::invalid_data, "TIFF: " + read.error()});
    const tiff_file::Samples& in = *read;
    if (in.width != info.width || in.height != info.height || in.spp != s.spp || in.bits != s.bits)
        return util::fail(CodecError{CodecErrorKind::invalid_data, "TIFF: the image changed between reads"});

    // The new handle is passed, not s.handle, and it stays open until convert has finished with
    // the colour map.
    return convert(s, (*handle)->tif, in, in.bytes.data());
}

}  // namespace decode::codec

namespace decode::codec {

// Returns true when the bands were read to the end and false when `take` stopped the read; errors,
// including a failed conversion, come back as a CodecError.
util::Result<bool, CodecError> tiff_bands(TiffState& s, const Info& info, std::uint32_t rows, const BandTaken& take) {
    // libtiff's own buffers (a strip's compressed bytes) are bounded as for
    // the whole image's read.
    const std::uint64_t image_bytes = std::uint64_t(info.width) * info.height * s.spp * ((s.bits + 7) / 8);
    auto handle = reopen(s, std::min(max_alloc_bytes, std::max(tiff_file::header_alloc_cap, image_bytes * 2)));
    if (!handle) return util::fail(CodecError{CodecErrorKind::invalid_data, "TIFF: " + handle.error()});
    TIFF* t = (*handle)->tif;
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    // JPEG's YCbCr comes as RGB, as for the whole read.
    if (compression == COMPRESSION_JPEG && s.photometric == PHOTOMETRIC_RGB)
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    auto layout = tiff_file::describe(**handle);
    if (!layout) return util::fail(CodecError{CodecErrorKind::invalid_data, "TIFF: " + layout.error()});
    if (layout->width != info.width || layout->height != info.height || layout->spp != s.spp || layout->bits != s.bits)
        return util::fail(CodecError{CodecErrorKind::invalid_data, "TIFF: the image changed between reads"});
    // The band callback can only return a bool, so an error from convert is carried out through
    // these two variables.
    util::Result<Pixels, CodecError> failed = util::fail(CodecError{});
    bool failure = false;
    auto read = tiff_file::read_bands(**handle, *layout, rows, [&](std::uint32_t first, const tiff_file::Layout& band,
                                                                  const std::uint8_t* bytes) {
        auto pixels = convert(s, t, band, bytes);
        if (!pixels) {
            failed = std::move(pixels);
            failure = true;
            return false;
        }
        // The converted band is local to this call, so `take` must use or copy the samples before
        // it returns. Its false is passed on and ends the read.
        return take(Placement{first, 1, 0, 1}, *pixels);
    });
    // Checked before the read result, because read_bands reports a plain false both for a failed
    // conversion and for a stop asked for by `take`.
    if (failure) return util::fail(std::move(failed.error()));
    if (!read) {
        // An empty text is how read_bands marks a layout it can only read whole. It becomes
        // unsupported rather than invalid_data, so a caller can tell it from a damaged file and
        // use tiff_pixels instead.
        if (read.error().empty()) return util::fail(CodecError{CodecErrorKind::unsupported, "decoded whole"});
        return util::fail(CodecError{CodecErrorKind::invalid_data, "TIFF: " + read.error()});
    }
    return *read;
}

}  // namespace decode::codec
