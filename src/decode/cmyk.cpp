// CMYK photos: ink samples through the photo's CMYK profile into linear
// Rec.709 by Little CMS, in chunks of 4,096 pixels on the worker pool.
#include "decode/cmyk.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <cerrno>
#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>
#include <lcms2.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tiffio.h>

#include "decode/codec.hpp"
#include "decode/finish.hpp"
#include "decode/jpeg_error.hpp"
#include "decode/shrink.hpp"
#include "decode/tiff_file.hpp"

namespace decode::cmyk {
namespace {

// Reads CMYK and YCCK JPEGs and four-ink TIFFs as raw ink samples, then turns them into linear RGB
// through the photo's own profile. The format readers fill a Raw, and convert takes it over, turns
// it upright, runs the colour transform in parallel and blends any alpha over white. A JPEG is
// reduced while it is decoded, a TIFF while it is converted. An Answer carries the outcome back,
// and cmyk_stage maps it to the stage, error or refusal that the rest of the decoder works with.
constexpr std::size_t chunk_pixels = 4096;
// The header pass keeps the JPEG decoder's customary side limit for CMYK files.
constexpr std::uint32_t header_side_limit = 16'384;

// ---- JPEG ----

struct JpegRun {
    jpeg_decompress_struct cinfo{};
    // The decompressor keeps a pointer to this error state, so both must live equally long.
    jpeg_error::Err err{};
    bool created = false;
    SampleVec<std::uint8_t> out;  // every byte is written by the decoder
    ~JpegRun() {
        // Runs on every way out, including an error return after a jump; the flag skips a
        // decompressor that was never created.
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

void start(JpegRun& run, const std::vector<std::uint8_t>& bytes) {
    // The error handler has to be in place before the create call, which can itself report an
    // error.
    jpeg_error::install(run.cinfo, run.err);
    jpeg_create_decompress(&run.cinfo);
    run.created = true;
    // The source reads from the caller's bytes without copying them, so they must outlive the run.
    jpeg_mem_src(&run.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
}

// The header pass: colour space and size, or an error text.
struct JpegHead {
    J_COLOR_SPACE space = JCS_UNKNOWN;
    std::uint32_t width = 0, height = 0;
};
util::Result<JpegHead, std::string> jpeg_head(const std::vector<std::uint8_t>& bytes) {
    auto run = std::make_unique<JpegRun>();
    // Set before setjmp and never changed afterwards, so the pointer is still valid when an error
    // jumps back here.
    JpegRun* r = run.get();
    // A libjpeg error in any later call lands here a second time, now with a non-zero result; the
    // return then frees the run through its destructor.
    if (setjmp(r->err.jump)) return util::fail(std::string(r->err.message));
    start(*r, bytes);
    jpeg_read_header(&r->cinfo, TRUE);
    JpegHead head;
    head.space = r->cinfo.jpeg_color_space;
    head.width = r->cinfo.image_width;
    head.height = r->cinfo.image_height;
    return head;
}

// The largest of 1, 2, 4 and 8 that keeps ceil(long_side / it) at least
// `reduce_to`; 1 when no reduction is asked.
unsigned dct_denominator(std::uint32_t long_side, std::uint32_t reduce_to) {
    unsigned denominator = 1;
    // Rounds the halved side up. With a long side of 6000 and reduce_to 1000, the halves 3000 and
    // 1500 pass and 750 does not, so the result is 4 and the photo decodes at 1500.
    while (reduce_to > 0 && denominator < 8 && (long_side + denominator * 2 - 1) / (denominator * 2) >= reduce_to)
        denominator *= 2;
    return denominator;
}

// The ink (or YCCK) bytes as stored, 4 per pixel, at the smallest DCT scale
// whose long side is still at least `reduce_to` (0: full size), or an error text.
util::Result<SampleVec<std::uint8_t>, std::string> jpeg_samples(const std::vector<std::uint8_t>& bytes,
                                                                   J_COLOR_SPACE space, std::uint32_t& w,
                                                                   std::uint32_t& h, std::uint32_t reduce_to) {
    auto run = std::make_unique<JpegRun>();
    JpegRun* r = run.get();
    if (setjmp(r->err.jump)) return util::fail(std::string(r->err.message));
    start(*r, bytes);
    jpeg_read_header(&r->cinfo, TRUE);
    r->cinfo.out_color_space = space;  // no conversion: CMYK stays CMYK, YCCK stays YCCK
    r->cinfo.scale_num = 1;
    r->cinfo.scale_denom = dct_denominator(std::max(r->cinfo.image_width, r->cinfo.image_height), reduce_to);
    jpeg_start_decompress(&r->cinfo);
    // From here on the size is the scaled one, which differs from the header's size whenever the
    // denominator is above 1.
    w = r->cinfo.output_width;
    h = r->cinfo.output_height;
    if (w == 0 || h == 0) return util::fail(std::string("JPEG without a size"));
    // The empty buffer is a signal, not an image: w and h are non-zero here, so read_jpeg's size
    // check fails and answers NotHandled.
    if (r->cinfo.output_components != 4 || !within_limits(w, h)) return SampleVec<std::uint8_t>();
    // The buffer belongs to the run and not to a local, so an error jump in the row loop still
    // frees it.
    r->out.resize(std::size_t(w) * h * 4);
    const std::size_t stride = std::size_t(w) * 4;
    while (r->cinfo.output_scanline < r->cinfo.output_height) {
        JSAMPROW row = r->out.data() + stride * r->cinfo.output_scanline;
        // The decoder advances output_scanline itself; zero rows would leave it standing and loop
        // forever, hence the error.
        if (jpeg_read_scanlines(&r->cinfo, &row, 1) == 0) return util::fail(std::string("no rows from the decoder"));
    }
    // All rows are in, so the decoder is released without reading on to the end of the file, as
    // finishing would.
    jpeg_abort_decompress(&r->cinfo);
    return std::move(r->out);
}

Answer read_jpeg(const std::filesystem::path& path, const Profile& profile, Orientation orientation,
                 const KeepGoing& keep, std::uint32_t reduce_to) {
    auto bytes = codec::read_file(path, codec::whole_file_cap);
    if (!bytes) return bytes.error();
    auto head = jpeg_head(*bytes);
    if (!head) return head.error();
    if (head->space != JCS_CMYK && head->space != JCS_YCCK) return NotHandled{};
    // Tests the stored size, so a reduced read does not let a larger file through.
    if (head->width > header_side_limit || head->height > header_side_limit)
        return std::string("JPEG: image wider or taller than 16384 pixels");
    std::uint32_t w = 0, h = 0;
    // A placeholder failure, replaced by the assignment in the try block.
    util::Result<SampleVec<std::uint8_t>, std::string> samples = util::fail(std::string());
    try {
        samples = jpeg_samples(*bytes, head->space, w, h, reduce_to);
    } catch (const std::bad_alloc&) {
        return std::string("CMYK buffer size");
    }
    if (!samples) return samples.error();
    // Catches the empty buffer by which jpeg_samples refuses a component count or size.
    if (samples->size() != std::size_t(w) * h * 4) return NotHandled{};
    if (head->space == JCS_YCCK) {
        std::uint8_t* p = samples->data();
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, std::size_t(w) * h, 1 << 16), [&](const auto& r) {
            // Only the first three bytes of each pixel change; an Adobe inversion is left to
            // convert, which applies it to all four samples alike.
            for (std::size_t i = r.begin(); i < r.end(); ++i) ycc_to_cmy(p + i * 4);
        });
    }
    Raw raw;
    raw.ink = std::move(*samples);
    raw.inverted = adobe_marker(*bytes);
    raw.width = w;
    raw.height = h;
    // No reduce_to is passed: the DCT scale has already reduced the photo, and its long side may
    // stay somewhat above the wanted one. A JPEG has no alpha, so nothing is premultiplied.
    return convert(std::move(raw), profile, false, orientation, keep);
}

// ---- TIFF ----

Answer read_tiff(const std::filesystem::path& path, const Profile& profile, Orientation orientation,
                 const KeepGoing& keep, std::uint32_t reduce_to) {
    auto handle = tiff_file::open_for_pixels(path);
    if (!handle) return handle.error();
    TIFF* t = (*handle)->tif;
    std::uint16_t photometric = 0, spp = 1, bits = 8, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    std::uint16_t inkset = INKSET_CMYK;
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &inkset);
    // A missing photometric tag is refused too, while a missing ink set falls back to the
    // library's default.
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_SEPARATED ||
        inkset != INKSET_CMYK || (spp != 4 && spp != 5))
        return NotHandled{};
    // A file without the tag counts as contiguous.
    if (TIFFGetField(t, TIFFTAG_PLANARCONFIG, &planar) && planar == PLANARCONFIG_SEPARATE) return NotHandled{};
    if (format != SAMPLEFORMAT_UINT || (bits != 8 && bits != 16)) return NotHandled{};
    auto layout = tiff_file::describe(**handle);
    if (!layout) return layout.error();
    const std::size_t n = std::size_t(layout->width) * layout->height;
    Raw raw;
    raw.width = layout->width;
    raw.height = layout->height;
    // Samples are read straight into their typed buffer (contiguous planes:
    // rows are packed, width × spp samples each).
    auto take = [&](auto typed) -> std::optional<std::string> {
        using V = decltype(typed);
        using T = typename V::value_type;
        V samples(layout->row_bytes * layout->height / sizeof(T));
        // Rows with padding or another sample count would shift every later pixel, so only an
        // exact match is read. Nothing returned means not handled, an empty text success, any
        // other text an error.
        if (samples.size() != n * spp) return std::nullopt;
        auto got = tiff_file::read_into(**handle, *layout, reinterpret_cast<std::uint8_t*>(samples.data()));
        // An empty error text would pass for success, so it gets words of its own.
        if (!got) return got.error().empty() ? std::string("TIFF unreadable") : got.error();
        if (spp == 5) {
            const float max = float(std::numeric_limits<T>::max());
            SampleVec<float> alpha(n);
            std::atomic<bool> translucent{false};
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1 << 16), [&](const auto& r) {
                bool seen = false;
                for (std::size_t i = r.begin(); i < r.end(); ++i) {
                    alpha[i] = float(samples[i * 5 + 4]) / max;
                    seen = seen || alpha[i] < 1.0f;
                }
                // Relaxed order is enough, because parallel_for returns only after all its tasks
                // have finished.
                if (seen) translucent.store(true, std::memory_order_relaxed);
            });
            // A fully opaque alpha is dropped, which spares convert the division and the blend
            // over white.
            if (translucent.load()) raw.alpha = std::move(alpha);
            // Packs five samples per pixel down to four, the spacing convert indexes with.
            raw.ink = first_four(samples, spp);
        } else {
            raw.ink = std::move(samples);
        }
        return std::string();
    };
    std::optional<std::string> read = bits == 8 ? take(SampleVec<std::uint8_t>()) : take(SampleVec<std::uint16_t>());
    if (!read) return NotHandled{};
    if (!read->empty()) return *read;
    // Asked only when an alpha was kept; without one the answer would change nothing.
    const bool premultiplied = raw.alpha && associated_alpha(path);
    // Closes the file before the long conversion, which needs only the samples in memory.
    handle->reset();
    return convert(std::move(raw), profile, premultiplied, orientation, keep, reduce_to);
}

}  // namespace

bool adobe_marker(std::span<const std::uint8_t> b) {
    if (b.size() <= 5) return false;
    // Skips the two-byte start-of-image marker.
    std::size_t pos = 2;
    for (;;) {
        // pos stays below the size on every pass, so this unsigned subtraction cannot wrap.
        if (b.size() - pos < 4) return false;
        if (b[pos] != 0xFF) return false;
        const std::uint8_t marker = b[pos + 1];
        if (marker == 0xDA) return false;
        if (marker == 0xEE) {
            // Nine bytes are the marker, the length and the five letters. An APP14 segment with
            // other content is stepped over like any other.
            if (b.size() - pos >= 9 && std::memcmp(&b[pos + 4], "Adobe", 5) == 0) return true;
        }
        // The big-endian length counts its own two bytes but not the marker: 00 0E gives 14, so
        // the next segment starts 16 bytes on.
        const std::size_t len = std::size_t(b[pos + 2]) << 8 | b[pos + 3];
        pos += 2 + len;
        if (pos >= b.size()) return false;
    }
}

void ycc_to_cmy(std::uint8_t* p) {
    const double y = p[0], cb = p[1] - 128.0, cr = p[2] - 128.0;
    // Y 100, Cb 128, Cr 228 give R 240.2, G 28.6 and B 100, stored as 15, 226 and 155.
    const double rgb[3] = {y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb};
    for (int c = 0; c < 3; ++c) {
        double v = std::clamp(std::round(rgb[c]), 0.0, 255.0);  // std::round: half away from zero
        p[c] = static_cast<std::uint8_t>(255 - static_cast<int>(v));
    }
}

namespace {

// Turns the inks (and the alpha) upright before the conversion: the transform
// works pixel by pixel, so the result is the same as turning the finished
// image, without a second full-size float buffer.
void orient_raw(Raw& raw, Orientation orientation) {
    if (orientation == Orientation::none) return;
    Pixels inks;
    inks.width = raw.width;
    inks.height = raw.height;
    inks.channels = Channels::rgba;  // four samples per pixel
    // Moves the samples instead of copying them, so raw.ink is empty until they are moved back
    // below.
    std::visit([&](auto& v) { inks.samples = std::move(v); }, raw.ink);
    apply_orientation(inks, orientation);
    std::visit(
        [&](auto& v) {
            // Pixels can also hold floats, which Ink cannot. The check keeps that case out of the
            // compiled assignment; it never occurs, since the samples came from an Ink.
            if constexpr (!std::is_same_v<std::decay_t<decltype(v)>, SampleVec<float>>) raw.ink = std::move(v);
        },
        inks.samples);
    if (raw.alpha) {
        Pixels alpha;
        // Still the size before turning, as the alpha has not been turned yet; raw's own size must
        // therefore change last.
        alpha.width = raw.width;
        alpha.height = raw.height;
        alpha.channels = Channels::gray;
        alpha.samples = std::move(*raw.alpha);
        apply_orientation(alpha, orientation);
        raw.alpha = std::move(std::get<SampleVec<float>>(alpha.samples));
    }
    raw.width = inks.width;
    raw.height = inks.height;
}

}  // namespace

Answer convert(Raw raw, const Profile& profile, bool premultiplied, Orientation orientation, const KeepGoing& keep,
               std::uint32_t reduce_to) {
    if (!keep()) return Stopped{};
    Profile linear = linear_rec709_profile();
    // One transform serves all worker threads; without the one-pixel cache, calls share no
    // changing state.
    cmsHTRANSFORM t = cmsCreateTransform(profile.get(), TYPE_CMYK_FLT, linear.get(), TYPE_RGB_FLT, INTENT_PERCEPTUAL,
                                         cmsFLAGS_NOCACHE);
    if (!t) return std::string("CMYK profile: the colour engine cannot build a transform for it");
    struct Free {
        cmsHTRANSFORM t;
        ~Free() { cmsDeleteTransform(t); }
    } free_transform{t};

    std::uint64_t values = 0;
    // The product is the same before and after turning, so it can be checked before the sides
    // swap.
    if (__builtin_mul_overflow(std::uint64_t(raw.width) * 3, std::uint64_t(raw.height), &values))
        return std::string("CMYK buffer size");
    orient_raw(raw, orientation);
    // Taken after orient_raw, like every use of width and height below.
    const std::size_t n = std::size_t(raw.width) * raw.height;
    const SampleVec<float>* alpha = raw.alpha ? &*raw.alpha : nullptr;
    // Pixels p0..p1 of the inks into linear RGB at `out`, composited over white.
    auto pixels = [&](std::size_t p0, std::size_t p1, float* out) {
        // Rounds up: 10,000 pixels make three chunks, the last of 1,808.
        const std::size_t chunks = (p1 - p0 + chunk_pixels - 1) / chunk_pixels;
        std::visit(
            [&](const auto& ink) {
                using T = typename std::decay_t<decltype(ink)>::value_type;
                constexpr bool wide = std::is_same_v<T, std::uint16_t>;
                // Sixteen-bit samples are never inverted, whatever the flag says.
                const bool inverted = !wide && raw.inverted;
                tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chunks, 2), [&](const auto& r) {
                    // One buffer per task, so that threads do not overwrite each other's inks.
                    std::vector<float> scratch(chunk_pixels * 4);
                    for (std::size_t c = r.begin(); c < r.end(); ++c) {
                        const std::size_t first = p0 + c * chunk_pixels;
                        const std::size_t count = std::min(chunk_pixels, p1 - first);
                        for (std::size_t i = 0; i < count; ++i) {
                            float k = 1.0f;
                            if (premultiplied && alpha) {
                                float a = (*alpha)[first + i];
                                // Undoes the premultiplication: at alpha 0.5 a stored ink of 0.3
                                // becomes 0.6. Zero alpha has no inverse and keeps its inks, as
                                // the blend leaves only white there.
                                k = a > 0.0f ? 1.0f / a : 1.0f;
                            }
                            for (int s = 0; s < 4; ++s) {
                                float v = wide ? ink[(first + i) * 4 + s] / 65535.0f : ink[(first + i) * 4 + s] / 255.0f;
                                if (inverted) v = 1.0f - v;
                                // Rounding in the file can lift a divided ink above full coverage,
                                // so it is capped.
                                v = std::min(v * k, 1.0f);
                                scratch[i * 4 + s] = v * 100.0f;  // Little CMS takes float ink in percent
                            }
                        }
                        // `out` starts at pixel p0, not at the photo's first pixel, hence the
                        // subtraction.
                        cmsDoTransform(t, scratch.data(), out + (first - p0) * 3, static_cast<cmsUInt32Number>(count));
                    }
                });
            },
            raw.ink);
        const std::span<float> rgb(out, (p1 - p0) * 3);
        only_finite(rgb);
        // The alpha covers the whole photo, so the part belonging to this band is cut out.
        if (alpha) over_white(rgb, std::span<const float>(*alpha).subspan(p0, p1 - p0));
    };
    // A preview: a band of rows at a time into the reduced copy, so that the
    // photo's floats never exist whole.
    if (auto copy = reduce_to > 0 ? shrink::Shrink::new_(reduce_to, raw.width, raw.height) : std::nullopt) {
        // At least one row, even when a single row exceeds the budget; otherwise the loop would
        // not advance.
        const std::size_t rows = std::max<std::size_t>(1, shrink::band_budget / raw.width);
        std::vector<float> band;
        try {
            // Allocated once for the largest band; a shorter last band uses only its front.
            band.resize(std::min<std::size_t>(rows, raw.height) * raw.width * 3);
        } catch (const std::bad_alloc&) {
            return std::string("CMYK buffer size");
        }
        for (std::size_t y0 = 0; y0 < raw.height; y0 += rows) {
            const std::size_t y1 = std::min<std::size_t>(y0 + rows, raw.height);
            pixels(y0 * raw.width, y1 * raw.width, band.data());
            // Passes on just the rows filled in this round, since the rest still holds the band
            // before.
            copy->add(std::span<const float>(band).first((y1 - y0) * raw.width * 3), raw.width, std::uint32_t(y0),
                      std::uint32_t(y1));
        }
        return copy->finish();
    }
    std::vector<float> rgb;
    try {
        rgb.assign(values, 0.0f);
    } catch (const std::bad_alloc&) {
        return std::string("CMYK buffer size");
    }
    pixels(0, n, rgb.data());
    // Frees the inks as soon as the floats are complete.
    raw.ink = SampleVec<std::uint8_t>();
    return image_buf::RgbImage(raw.width, raw.height, std::move(rgb));
}

Answer read(const std::filesystem::path& path, Format format, const Profile& profile, Orientation orientation,
            const KeepGoing& keep, std::uint32_t reduce_to) {
    try {
        switch (format) {
            case Format::jpeg: return read_jpeg(path, profile, orientation, keep, reduce_to);
            case Format::tiff: return read_tiff(path, profile, orientation, keep, reduce_to);
            case Format::png:
            case Format::unknown: break;
        }
    } catch (const std::bad_alloc&) {
        // Covers allocations the readers do not catch themselves, such as the TIFF samples.
        return std::string("CMYK buffer size");
    }
    return NotHandled{};
}

}  // namespace decode::cmyk

namespace decode {

Refused cmyk_tiff_refused(const std::filesystem::path& path, const KeepGoing& keep, std::uint32_t reduce_to) {
    auto icc = tiff_icc_profile(path);
    // Without a CMYK profile the codec's own error stands, so nothing is reported here.
    if (!icc) return Declined{};
    Profile profile = parse_profile(*icc);
    if (!profile || color_space_of(profile) != cmyk_signature) return Declined{};
    auto handle = tiff_file::open(path);
    if (!handle) return CodecError{CodecErrorKind::invalid_data, handle.error()};
    std::uint32_t w = 0, h = 0;
    TIFFGetField((*handle)->tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField((*handle)->tif, TIFFTAG_IMAGELENGTH, &h);
    // Checked on the tags alone, before any pixel memory is taken.
    if (!within_limits(w, h)) return CodecError{CodecErrorKind::limits, "The image is larger than the decoding limits"};
    std::uint16_t value = 1;
    Orientation orientation = Orientation::none;
    if (TIFFGetField((*handle)->tif, TIFFTAG_ORIENTATION, &value)) orientation = orientation_from_exif(value);
    handle->reset();
    return cmyk_stage(cmyk::read(path, Format::tiff, profile, orientation, keep, reduce_to), orientation, w, h);
}

Refused cmyk_stage(cmyk::Answer answer, Orientation orientation, std::uint32_t width, std::uint32_t height) {
    if (auto* image = std::get_if<image_buf::RgbImage>(&answer)) {
        // Relies on the enum listing the orientations that swap width and height last.
        const bool turned = orientation >= Orientation::mirror_h_rot270;
        const std::uint32_t full_width = turned ? height : width, full_height = turned ? width : height;
        // A 6000 by 4000 photo turned on its side is 4000 by 6000 in full; an image of 1000 by
        // 1500 therefore counts as reduced.
        const bool reduced = image->width != full_width || image->height != full_height;
        Stage stage{Stage::Linear{std::move(*image)}};
        if (reduced) {
            stage.full_width = full_width;
            stage.full_height = full_height;
        }
        return std::optional<Stage>(std::move(stage));
    }
    // An empty stage means stopped, which callers must keep apart from Declined.
    if (std::holds_alternative<cmyk::Stopped>(answer)) return std::optional<Stage>();
    if (auto* text = std::get_if<std::string>(&answer)) return CodecError{CodecErrorKind::invalid_data, std::move(*text)};
    return Declined{};
}

}  // namespace decode
