// The 8-bit JPEG: SOI, JFIF APP0 (density), EXIF APP1, ICC APP2, then the
// XMP APP1 inserted after those leading segments, then the image.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "export/writer.hpp"
#include "metadata/metadata.hpp"
#include "metadata/xmp.hpp"

namespace export_ {

namespace {

constexpr std::size_t MAX_EXIF = 65'000;
constexpr std::size_t MAX_XMP = 65'504;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void on_error_exit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}
void on_message(j_common_ptr, int) {}

struct Encode {
    const std::uint8_t* samples;  // the stripe's first row
    std::uint32_t width;
    std::uint32_t height;         // the stripe's rows
    int quality;
    std::optional<std::uint32_t> dpi;
    const std::uint8_t* exif;  // "Exif\0\0" + TIFF, or null
    std::size_t exif_size;
    const std::uint8_t* icc;
    std::size_t icc_size;
};

// Only plain data lives between setjmp and longjmp here.
bool run_encoder(const Encode& e, unsigned char** out, unsigned long* out_size, char* message) {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = on_error_exit;
    err.base.output_message = [](j_common_ptr) {};
    err.base.emit_message = on_message;
    err.message[0] = '\0';
    if (setjmp(err.jump)) {
        std::strncpy(message, err.message, JMSG_LENGTH_MAX);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, out_size);
    cinfo.image_width = e.width;
    cinfo.image_height = e.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, e.quality, TRUE);
    if (e.dpi && *e.dpi < 65'536) {
        cinfo.density_unit = 1;
        cinfo.X_density = static_cast<UINT16>(*e.dpi);
        cinfo.Y_density = static_cast<UINT16>(*e.dpi);
    }
    jpeg_start_compress(&cinfo, TRUE);
    if (e.exif) jpeg_write_marker(&cinfo, JPEG_APP0 + 1, e.exif, static_cast<unsigned int>(e.exif_size));
    if (e.icc && e.icc_size) jpeg_write_icc_profile(&cinfo, e.icc, static_cast<unsigned int>(e.icc_size));
    const std::size_t stride = static_cast<std::size_t>(e.width) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(e.samples + stride * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// One stripe's compressed bytes, from libjpeg's buffer.
struct Stripe {
    std::vector<std::uint8_t> bytes;
    bool ok = false;
    std::string message;
};

Stripe encode_stripe(const Encode& e) {
    Stripe out;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    out.ok = run_encoder(e, &buffer, &size, message);
    if (out.ok) out.bytes.assign(buffer, buffer + size);
    else out.message = message;
    std::free(buffer);
    return out;
}

// Where a stream's entropy-coded data starts (just past the SOS header) and,
// through sof, where its frame header is; nothing when the stream is not the
// plain baseline layout libjpeg writes.
struct Layout {
    std::size_t sof = 0;
    std::size_t sos = 0;
    std::size_t data = 0;
};

std::optional<Layout> layout_of(const std::vector<std::uint8_t>& jpeg) {
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return std::nullopt;
    if (jpeg[jpeg.size() - 2] != 0xFF || jpeg[jpeg.size() - 1] != 0xD9) return std::nullopt;
    Layout at;
    bool frame = false;
    std::size_t i = 2;
    while (i + 4 <= jpeg.size()) {
        if (jpeg[i] != 0xFF) return std::nullopt;
        const std::uint8_t marker = jpeg[i + 1];
        const std::size_t length = (std::size_t(jpeg[i + 2]) << 8) | jpeg[i + 3];
        if (length < 2 || i + 2 + length > jpeg.size()) return std::nullopt;
        if (marker == 0xC0) {
            at.sof = i;
            frame = true;
        } else if (marker == 0xDA) {
            if (!frame) return std::nullopt;
            at.sos = i;
            at.data = i + 2 + length;
            return at;
        }
        i += 2 + length;
    }
    return std::nullopt;
}

// The markers between stripes (their number modulo 8) and at the end.
constexpr std::uint8_t RESTART[8][2] = {{0xFF, 0xD0}, {0xFF, 0xD1}, {0xFF, 0xD2}, {0xFF, 0xD3},
                                        {0xFF, 0xD4}, {0xFF, 0xD5}, {0xFF, 0xD6}, {0xFF, 0xD7}};
constexpr std::uint8_t END[2] = {0xFF, 0xD9};

// Rows of the photo per stripe: four MCU rows (64 pixels with the default
// 2 × 2 chroma sampling), and fewer where the restart interval (MCUs per
// stripe) would not fit its 16-bit field. Short stripes keep every core busy
// and leave little to compress once a streamed render's last rows are made.
std::uint32_t stripe_rows(std::uint32_t width) {
    constexpr std::uint32_t MCU = 16;
    const std::uint32_t mcus_per_row = (width + MCU - 1) / MCU;
    const std::uint32_t per = std::clamp<std::uint32_t>(65'535 / std::max<std::uint32_t>(mcus_per_row, 1), 1, 4);
    return per * MCU;
}

int clamped_quality(std::uint8_t quality) { return std::clamp<int>(quality == 0 ? 1 : quality, 1, 100); }

}  // namespace

struct EarlyStripes::State {
    int quality = 0;
    const std::uint8_t* samples = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t per = 0;        // rows per stripe; 0 before the first rows
    std::size_t started = 0;      // stripes 0..started-1 are started
    std::vector<Stripe> stripes;  // [k] once stripe k is compressed
    tbb::task_group group;

    // The file written while the stripes are compressed (write_ahead).
    struct Ahead {
        std::filesystem::path path;
        file::Streamed file;
        EarlyStripes::Header header;
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<char> done;  // [k] once stripe k is compressed; under `mutex`
        std::size_t count = 0;   // the photo's stripes, once known; under `mutex`
        bool stop = false;       // under `mutex`
        std::vector<std::uint8_t> frame;  // the file's first bytes, once written
        std::size_t written = 0;          // stripes whose data follows them
        bool ok = true;                   // false once a write failed: the file is dropped
        std::thread writer;

        Ahead(std::filesystem::path to, file::Streamed out, EarlyStripes::Header make)
            : path(std::move(to)), file(std::move(out)), header(std::move(make)) {}
    };
    std::unique_ptr<Ahead> ahead;

    // Ends the writing ahead once what was compressed is in the file.
    void stop_ahead() {
        if (!ahead || !ahead->writer.joinable()) return;
        {
            std::lock_guard lock(ahead->mutex);
            ahead->stop = true;
        }
        ahead->changed.notify_all();
        ahead->writer.join();
    }

    // Whether these stripes are of this photo as the encoder is asked for it.
    bool fits(const Encode& e) const {
        return per != 0 && samples == e.samples && width == e.width && height == e.height && quality == e.quality;
    }
};

EarlyStripes::EarlyStripes(std::uint8_t quality) : state(std::make_unique<State>()) {
    state->quality = clamped_quality(quality);
}

EarlyStripes::~EarlyStripes() {
    wait();
    state->stop_ahead();
}

void EarlyStripes::wait() {
    if (state) state->group.wait();
}

void EarlyStripes::rows_final(const std::uint8_t* samples, std::uint32_t width, std::uint32_t height,
                              std::uint32_t rows) {
    State& s = *state;
    if (s.per == 0 || s.samples != samples || s.width != width || s.height != height) {
        s.group.wait();
        // A file written ahead is of the first photo told.
        if (s.samples != nullptr && s.ahead) {
            s.stop_ahead();
            s.ahead.reset();
        }
        s.samples = samples;
        s.width = width;
        s.height = height;
        s.per = stripe_rows(width);
        s.started = 0;
        s.stripes.assign(s.per == 0 ? 0 : (height + s.per - 1) / s.per, Stripe{});
        if (s.per == 0 || s.per >= height) s.per = 0;  // one stripe: nothing to do early
        if (s.ahead) {
            std::lock_guard lock(s.ahead->mutex);
            s.ahead->count = s.per == 0 ? 0 : s.stripes.size();
            s.ahead->done.assign(s.ahead->count, 0);
        }
    }
    if (s.per == 0) return;
    const std::size_t stride = std::size_t(width) * 3;
    while (s.started < s.stripes.size() && std::min<std::size_t>((s.started + 1) * s.per, height) <= rows) {
        const std::size_t k = s.started++;
        const std::uint32_t top = std::uint32_t(k) * s.per;
        Encode e{samples + stride * top, width, std::min<std::uint32_t>(s.per, height - top), s.quality,
                 std::nullopt, nullptr, 0, nullptr, 0};
        s.group.run([&s, k, e] {
            try {
                s.stripes[k] = encode_stripe(e);
            } catch (const std::bad_alloc&) {  // the stripe stays failed, and so does the encode
                s.stripes[k].message = "not enough memory";
            }
            if (s.ahead) {
                {
                    std::lock_guard lock(s.ahead->mutex);
                    s.ahead->done[k] = 1;
                }
                s.ahead->changed.notify_all();
            }
        });
    }
}

namespace {

// The writer of a file written ahead: its headers once the first stripe is
// compressed (its rows are final by then), then each stripe's data in order,
// a marker after all but the last, until told to stop with the next stripe
// not yet compressed.
void write_in_order(EarlyStripes::State& s, EarlyStripes::State::Ahead& a);

}  // namespace

void EarlyStripes::write_ahead(const std::filesystem::path& path, file::Streamed file, Header header) {
    State& s = *state;
    s.group.wait();  // the stripes' tasks look at the writer
    s.stop_ahead();
    s.ahead.reset();
    // Only before the first rows: the writer is told of every stripe from the start.
    if (s.per != 0) return;
    s.ahead = std::make_unique<State::Ahead>(path, std::move(file), std::move(header));
    try {
        s.ahead->writer = std::thread([&s, a = s.ahead.get()] { write_in_order(s, *a); });
    } catch (const std::system_error&) {  // no thread to spare: the file is written at the end
        s.ahead.reset();
    }
}

file::IoResult<bool> EarlyStripes::finish_ahead(const std::filesystem::path& path, const JpegPieces& pieces) {
    State& s = *state;
    s.group.wait();
    s.stop_ahead();
    if (!s.ahead) return false;
    const std::unique_ptr<State::Ahead> a = std::move(s.ahead);  // dropped unfinished, its temporary goes
    const auto& spans = pieces.spans;
    if (!a->ok || a->frame.empty() || a->path != path || spans.size() < 3) return false;
    // The pieces: the headers, each stripe's data with a marker after all but
    // the last, the end. What was written must be their first ones.
    const std::size_t stripes = (spans.size() - 1) / 2;
    const std::size_t prefix = 1 + a->written + std::min(a->written, stripes - 1);
    if (a->written > stripes || !std::ranges::equal(spans[0], a->frame)) return false;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < prefix; ++i) bytes += spans[i].size();
    if (bytes != a->file.size()) return false;
    for (std::size_t i = prefix; i < spans.size(); ++i)
        if (auto put = a->file.append(spans[i]); !put) return util::fail(put.error());
    if (auto landed = std::move(a->file).finish(); !landed) return util::fail(landed.error());
    return true;
}

namespace {

void write_stripes(EarlyStripes::State& s, EarlyStripes::State::Ahead& a) {
    std::size_t count = 0;
    auto compressed = [&](std::size_t k) {
        std::unique_lock lock(a.mutex);
        a.changed.wait(lock, [&] { return a.stop || (k < a.count && a.done[k]); });
        count = a.count;
        return k < a.count && a.done[k] != 0;
    };
    if (!compressed(0)) return;
    auto frame = a.header(s.samples);
    if (!frame) return;
    if (!a.file.append(*frame)) {
        a.ok = false;
        return;
    }
    a.frame = std::move(*frame);
    for (std::size_t k = 0; compressed(k); ++k) {
        const Stripe& stripe = s.stripes[k];
        const auto at = stripe.ok ? layout_of(stripe.bytes) : std::nullopt;
        if (!at) return;  // the encoder says what went wrong
        const std::span<const std::uint8_t> data(stripe.bytes.data() + at->data, stripe.bytes.size() - at->data - 2);
        if (!a.file.append(data) || (k + 1 < count && !a.file.append(std::span<const std::uint8_t>(RESTART[k % 8], 2)))) {
            a.ok = false;
            return;
        }
        a.written = k + 1;
    }
}

void write_in_order(EarlyStripes::State& s, EarlyStripes::State::Ahead& a) {
    try {
        write_stripes(s, a);
    } catch (...) {  // no memory for the headers: the file is written at the end
        a.ok = false;
    }
}

// A striped file's first bytes: the headers with the photo's height and the
// XMP packet, a restart interval for stripes of `per` rows, then the scan
// header. The metadata comes once, from a compressor given the first rows:
// its tables are those of every stripe (the same quality, the standard
// tables), whatever the rows hold.
util::Result<std::vector<std::uint8_t>, std::string> frame_of(const Encode& whole, std::uint32_t per,
                                                              std::string_view xmp) {
    Encode headed = whole;
    headed.height = std::min<std::uint32_t>(16, whole.height);
    const Stripe header = encode_stripe(headed);
    if (!header.ok) return util::fail("JPEG: " + header.message);
    auto header_layout = layout_of(header.bytes);
    if (!header_layout) return util::fail(std::string("JPEG: unexpected stream layout from the encoder"));
    const std::vector<std::uint8_t>& first = header.bytes;
    const Layout& head = *header_layout;
    // The stripes were cut for 16-row MCUs (luma sampled 2 × 2); any other
    // sampling would misplace the restart markers, so check the frame header.
    if (head.sof + 11 > first.size() || first[head.sof + 9] != 3 || first[head.sof + 11] != 0x22)
        return util::fail(std::string("JPEG: unexpected sampling from the encoder"));
    std::vector<std::uint8_t> frame(first.begin(), first.begin() + std::ptrdiff_t(head.sos));
    frame[head.sof + 5] = std::uint8_t(whole.height >> 8);
    frame[head.sof + 6] = std::uint8_t(whole.height & 0xFF);
    if (!xmp.empty()) frame = metadata::xmp::insert_jpeg_xmp(frame, xmp);
    const std::uint32_t interval = (per / 16) * ((whole.width + 15) / 16);
    const std::uint8_t dri[6] = {0xFF, 0xDD, 0x00, 0x04, std::uint8_t(interval >> 8), std::uint8_t(interval & 0xFF)};
    frame.insert(frame.end(), dri, dri + 6);
    frame.insert(frame.end(), first.begin() + std::ptrdiff_t(head.sos), first.begin() + std::ptrdiff_t(head.data));
    return frame;
}

// The photo in stripes of whole MCU rows, compressed side by side and joined
// with restart markers: each stripe starts from zero DC predictions, exactly
// as the data after a restart marker does, so the joined stream decodes to
// the same pixels as one compressor over the whole photo would give. The
// headers and the metadata come from a compressor over a few rows only, so
// that every stripe, the first too, can be compressed while the render still
// runs. The XMP packet, when not empty, goes in after the leading segments.
util::Result<JpegPieces, std::string> encode_striped(const Encode& whole, EarlyStripes::State* early,
                                                     std::string_view xmp) {
    const bool fits = early && early->fits(whole);
    const std::uint32_t per =
        fits ? early->per : stripe_rows(whole.width);
    if (per == 0 || per >= whole.height) {
        Stripe one = encode_stripe(whole);
        if (!one.ok) return util::fail("JPEG: " + one.message);
        JpegPieces out;
        out.owned.push_back(xmp.empty() ? std::move(one.bytes) : metadata::xmp::insert_jpeg_xmp(one.bytes, xmp));
        out.spans.emplace_back(out.owned.back());
        return out;
    }
    const std::size_t count = (whole.height + per - 1) / per;
    const std::size_t stride = std::size_t(whole.width) * 3;
    std::vector<Stripe> stripes(count);
    if (fits) {
        early->group.wait();
        early->stop_ahead();  // it reads the stripes
        for (std::size_t k = 0; k < early->started; ++k) stripes[k] = std::move(early->stripes[k]);
    }
    const std::size_t ready = fits ? early->started : 0;
    if (fits) early->per = 0;  // taken: a second encode compresses its own
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1), [&](const auto& range) {
        for (std::size_t k = range.begin(); k != range.end(); ++k) {
            if (k < ready) continue;  // compressed while the rows were rendered
            const std::uint32_t top = std::uint32_t(k) * per;
            const Encode e{whole.samples + stride * top, whole.width, std::min<std::uint32_t>(per, whole.height - top),
                           whole.quality, std::nullopt, nullptr, 0, nullptr, 0};
            stripes[k] = encode_stripe(e);
        }
    });
    for (const Stripe& s : stripes)
        if (!s.ok) return util::fail("JPEG: " + s.message);
    auto frame = frame_of(whole, per, xmp);
    if (!frame) return util::fail(std::move(frame.error()));
    std::vector<Layout> layouts;
    for (const Stripe& s : stripes) {
        auto at = layout_of(s.bytes);
        if (!at) return util::fail(std::string("JPEG: unexpected stream layout from the encoder"));
        layouts.push_back(*at);
    }
    // The headers, then every stripe's data where its compressor put it, a
    // marker between each.
    JpegPieces out;
    out.owned.reserve(count + 1);
    out.spans.reserve(2 * count + 1);
    out.owned.push_back(std::move(*frame));
    out.spans.emplace_back(out.owned.back());
    for (std::size_t k = 0; k < count; ++k) {
        out.owned.push_back(std::move(stripes[k].bytes));
        const std::vector<std::uint8_t>& bytes = out.owned.back();
        out.spans.emplace_back(bytes.data() + layouts[k].data, bytes.size() - layouts[k].data - 2);
        if (k + 1 < count) out.spans.emplace_back(RESTART[k % 8], 2);
    }
    out.spans.emplace_back(END, 2);
    return out;
}

bool blank(std::string_view s) {
    for (char c : s)
        if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')) return false;
    return true;
}

// Whether the program's fallback block may carry the description: no user
// description in the source packet or in the source's EXIF.
bool no_user_description(const metadata::Metadata& meta) {
    auto is_ours = [&](const std::string& text) { return blank(text) || (meta.description && text == *meta.description); };
    if (meta.xmp_packet) {
        std::string_view packet(reinterpret_cast<const char*>(meta.xmp_packet->data()), meta.xmp_packet->size());
        if (auto d = metadata::xmp::dc_description(packet); d && !is_ours(d->text)) return false;
    }
    for (const auto& f : meta.exif_fields) {
        if (f.tag == 270 && f.context == metadata::Context::Tiff && f.directory == metadata::Directory::Primary) {
            if (f.value.type == metadata::ExifType::Ascii && !f.value.strings.empty() && !is_ours(f.value.strings.front()))
                return false;
            break;
        }
    }
    return true;
}

// The metadata's segments for a file of these samples: the EXIF segment and
// the XMP packet, and the compressor's settings that carry them.
struct Headers {
    std::vector<std::uint8_t> exif_segment;
    std::string xmp;

    Encode encode(const std::uint8_t* samples, const SampleInfo& info, std::uint8_t quality,
                  std::span<const std::uint8_t> icc) const {
        return Encode{samples, info.width, info.height, clamped_quality(quality),
                      info.dpi, exif_segment.empty() ? nullptr : exif_segment.data(), exif_segment.size(),
                      icc.empty() ? nullptr : icc.data(), icc.size()};
    }
};

Headers headers_of(const SampleInfo& info, const metadata::Metadata& meta) {
    Headers h;
    const auto fields = meta.fields(info);
    if (!fields.empty()) {
        if (auto tiff = metadata::encode_exif_be(fields); tiff && tiff->size() <= MAX_EXIF) {
            static constexpr std::uint8_t header[6] = {'E', 'x', 'i', 'f', 0, 0};
            h.exif_segment.assign(header, header + 6);
            h.exif_segment.insert(h.exif_segment.end(), tiff->begin(), tiff->end());
        }
    }
    if (auto packet = meta.xmp(info); packet && packet->size() <= MAX_XMP) {
        h.xmp = std::move(*packet);
    } else if (meta.params) {
        h.xmp = metadata::minimal_packet(metadata::kavrik_block(*meta.params, true, no_user_description(meta)));
    }
    return h;
}

}  // namespace

std::vector<std::uint8_t> JpegPieces::joined() const {
    std::size_t total = 0;
    for (const auto& piece : spans) total += piece.size();
    std::vector<std::uint8_t> out;
    out.reserve(total);
    for (const auto& piece : spans) out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

util::Result<std::vector<std::uint8_t>, std::string> encode_jpeg(const SampleInfo& info,
                                                                 std::span<const std::uint8_t> sample_bytes,
                                                                 std::uint8_t quality,
                                                                 std::span<const std::uint8_t> icc,
                                                                 const metadata::Metadata& meta,
                                                                 EarlyStripes* early) {
    auto pieces = encode_jpeg_pieces(info, sample_bytes, quality, icc, meta, early);
    if (!pieces) return util::fail(std::move(pieces.error()));
    return pieces->joined();
}

util::Result<JpegPieces, std::string> encode_jpeg_pieces(const SampleInfo& info,
                                                         std::span<const std::uint8_t> sample_bytes,
                                                         std::uint8_t quality, std::span<const std::uint8_t> icc,
                                                         const metadata::Metadata& meta, EarlyStripes* early) {
    if (sample_bytes.size() != static_cast<std::size_t>(info.width) * info.height * 3)
        return util::fail(std::string("JPEG: the samples do not match the image size"));
    const Headers h = headers_of(info, meta);
    return encode_striped(h.encode(sample_bytes.data(), info, quality, icc), early ? early->state.get() : nullptr, h.xmp);
}

util::Result<std::vector<std::uint8_t>, std::string> jpeg_headers(const SampleInfo& info, const std::uint8_t* samples,
                                                                  std::uint8_t quality, std::span<const std::uint8_t> icc,
                                                                  const metadata::Metadata& meta) {
    const Headers h = headers_of(info, meta);
    return frame_of(h.encode(samples, info, quality, icc), stripe_rows(info.width), h.xmp);
}

}  // namespace export_
