// JPEG reading through libjpeg-turbo. libjpeg's default error handler prints
// and exits; ours formats the message and longjmps back to the call that
// started the step. Every object that must survive a longjmp lives in the
// heap-allocated JpegState, never in a local of the function holding setjmp.
#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <span>

#include <jpeglib.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <jerror.h>

#include "decode/codec.hpp"
#include "decode/jpeg_error.hpp"

namespace decode::codec {

// Progressive files with absurd scan counts take minutes to decode; no real
// encoder writes more than a few dozen.
inline constexpr int max_scans = 200;

struct JpegState {
    jpeg_decompress_struct cinfo{};
    jpeg_error::Err err{};
    jpeg_progress_mgr progress{};
    bool created = false;
    std::FILE* file = nullptr;
    std::vector<std::uint8_t> memory;  // the source bytes for a memory source
    SampleVec<std::uint8_t> out;       // decoded samples
    std::vector<JSAMPROW> rows;
    std::uint32_t reduce_to = 0;       // Source::reduce_to
    unsigned denominator = 1;          // the DCT scale chosen for it

    ~JpegState() {
        if (created) jpeg_destroy_decompress(&cinfo);
        if (file) std::fclose(file);
    }
};

namespace {

void on_progress(j_common_ptr c) {
    if (!c->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(c);
    if (d->input_scan_number > max_scans) {
        auto* err = &jpeg_error::of(c);
        std::snprintf(err->message, sizeof err->message, "more than %d scans", max_scans);
        std::longjmp(err->jump, 1);
    }
}

// The largest of 1, 2, 4 and 8 that keeps ceil(long_side / it) at least
// `reduce_to`; 1 when no reduction is asked.
unsigned dct_denominator(std::uint32_t long_side, std::uint32_t reduce_to) {
    unsigned denominator = 1;
    while (reduce_to > 0 && denominator < 8 && (long_side + denominator * 2 - 1) / (denominator * 2) >= reduce_to)
        denominator *= 2;
    return denominator;
}

CodecError damaged(const JpegState& s) {
    return CodecError{CodecErrorKind::invalid_data, std::string("JPEG: ") + s.err.message};
}

}  // namespace

namespace {

// The header read proper. libjpeg longjmps back here from a damaged file, so
// this frame holds nothing with a destructor; false means damaged.
bool read_jpeg_header(JpegState* s, Info& info) {
    jpeg_error::install(s->cinfo, s->err);
    if (setjmp(s->err.jump)) return false;
    jpeg_create_decompress(&s->cinfo);
    s->created = true;
    s->cinfo.mem->max_memory_to_use = static_cast<long>(max_alloc_bytes);
    s->progress.progress_monitor = on_progress;
    s->cinfo.progress = &s->progress;
    if (s->file)
        jpeg_stdio_src(&s->cinfo, s->file);
    else
        jpeg_mem_src(&s->cinfo, s->memory.data(), static_cast<unsigned long>(s->memory.size()));
    jpeg_save_markers(&s->cinfo, JPEG_APP0 + 1, 0xFFFF);  // EXIF
    jpeg_save_markers(&s->cinfo, JPEG_APP0 + 2, 0xFFFF);  // ICC chunks
    jpeg_read_header(&s->cinfo, TRUE);

    info.width = s->cinfo.image_width;
    info.height = s->cinfo.image_height;
    JOCTET* icc = nullptr;
    unsigned int icc_len = 0;
    if (jpeg_read_icc_profile(&s->cinfo, &icc, &icc_len) && icc && icc_len > 0) {
        info.icc.emplace(icc, icc + icc_len);
    }
    std::free(icc);
    for (jpeg_saved_marker_ptr m = s->cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            info.orientation = exif_orientation(m->data + 6, m->data_length - 6);
            break;
        }
    }
    return true;
}

}  // namespace

util::Result<Reader, CodecError> open_jpeg(const Source& source) {
    auto opened = open_state<JpegState>(source);
    if (!opened) return util::fail(opened.error());
    std::shared_ptr<JpegState> st = std::move(*opened);
    JpegState* s = st.get();
    Reader r;
    if (!read_jpeg_header(s, r.info)) return util::fail(damaged(*s));
    r.format = Format::jpeg;
    s->reduce_to = source.reduce_to;
    r.jpeg = std::move(st);
    return r;
}

namespace {

enum class RowsEnd : std::uint8_t { done, damaged, stopped };

// The decode proper, every row into out (rows of width × comps bytes, top
// to bottom), telling `done` after each batch when it is given. libjpeg
// longjmps back here from a damaged file, so this frame holds nothing with
// a destructor; the message is then in the state.
RowsEnd decode_rows(JpegState* s, std::uint8_t* out, std::uint32_t width, std::uint32_t height, int comps,
                    J_COLOR_SPACE space, const RowsDone* done) {
    if (setjmp(s->err.jump)) return RowsEnd::damaged;
    s->cinfo.out_color_space = space;
    s->cinfo.scale_num = 1;
    s->cinfo.scale_denom = s->denominator;
    jpeg_start_decompress(&s->cinfo);
    if (s->cinfo.output_width != width || s->cinfo.output_height != height ||
        s->cinfo.output_components != comps) {
        std::snprintf(s->err.message, sizeof s->err.message, "unexpected output layout");
        return RowsEnd::damaged;
    }
    const std::size_t stride = std::size_t(width) * comps;
    while (s->cinfo.output_scanline < s->cinfo.output_height) {
        JDIMENSION y = s->cinfo.output_scanline;
        JDIMENSION n = std::min<JDIMENSION>(16, s->cinfo.output_height - y);
        for (JDIMENSION i = 0; i < n; ++i) s->rows[i] = out + stride * (y + i);
        // A source that cannot suspend never returns no rows; if it did, the
        // rows left would be unwritten memory.
        if (jpeg_read_scanlines(&s->cinfo, s->rows.data(), n) == 0) {
            std::snprintf(s->err.message, sizeof s->err.message, "no rows from the decoder");
            return RowsEnd::damaged;
        }
        if (done && !(*done)(s->cinfo.output_scanline)) {
            jpeg_abort_decompress(&s->cinfo);
            return RowsEnd::stopped;
        }
    }
    // Trailing damage after the last row is no reason to refuse the photo.
    jpeg_abort_decompress(&s->cinfo);
    return RowsEnd::done;
}

bool is_cmyk(const JpegState& s) {
    return s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
}

}  // namespace

std::optional<Channels> jpeg_direct_channels(const JpegState& state) {
    if (is_cmyk(state)) return std::nullopt;
    return state.cinfo.num_components == 1 ? Channels::gray : Channels::rgb;
}

util::Result<bool, CodecError> jpeg_rows_into(JpegState& state, const Info& info, std::span<std::uint8_t> out,
                                              const RowsDone& done) {
    JpegState* s = &state;
    const auto channels = jpeg_direct_channels(state);
    if (!channels || state.reduce_to != 0)
        return util::fail(CodecError{CodecErrorKind::unsupported, "JPEG: not decoded row by row"});
    const int comps = static_cast<int>(*channels);
    if (out.size() != std::size_t(info.width) * info.height * comps)
        return util::fail(CodecError{CodecErrorKind::decoding, "JPEG: rows of the wrong size"});
    try {
        s->rows.resize(16);
    } catch (const std::bad_alloc&) {
        return util::fail(CodecError{CodecErrorKind::limits, "out of memory"});
    }
    s->denominator = 1;
    switch (decode_rows(s, out.data(), info.width, info.height, comps, comps == 1 ? JCS_GRAYSCALE : JCS_RGB, &done)) {
        case RowsEnd::done: return true;
        case RowsEnd::stopped: return false;
        case RowsEnd::damaged: break;
    }
    return util::fail(damaged(*s));
}

util::Result<Pixels, CodecError> jpeg_pixels(JpegState& state, const Info& info) {
    JpegState* s = &state;
    const bool cmyk = is_cmyk(state);
    const bool gray = s->cinfo.num_components == 1;
    // Sizes are known from the header; allocate before any longjmp can happen.
    const int comps = gray ? 1 : cmyk ? 4 : 3;
    // The DCT scale: libjpeg then decodes only the coefficients it needs,
    // and each side becomes ceil(side / denominator).
    s->denominator = dct_denominator(std::max(info.width, info.height), s->reduce_to);
    const std::uint32_t width = (info.width + s->denominator - 1) / s->denominator;
    const std::uint32_t height = (info.height + s->denominator - 1) / s->denominator;
    try {
        s->out.resize(std::size_t(width) * height * comps);
        s->rows.resize(16);
    } catch (const std::bad_alloc&) {
        return util::fail(CodecError{CodecErrorKind::limits, "out of memory"});
    }
    const J_COLOR_SPACE space = gray ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    if (decode_rows(s, s->out.data(), width, height, comps, space, nullptr) != RowsEnd::done) return util::fail(damaged(*s));

    Pixels p;
    p.width = width;
    p.height = height;
    if (!cmyk) {
        p.channels = gray ? Channels::gray : Channels::rgb;
        p.samples = std::move(s->out);
        return p;
    }
    // A CMYK JPEG without a usable CMYK profile: ink amounts straight to RGB.
    // Adobe files store 255 minus the ink.
    const bool inverted = s->cinfo.saw_Adobe_marker;
    SampleVec<std::uint8_t> rgb;
    try {
        rgb.resize(std::size_t(width) * height * 3);
    } catch (const std::bad_alloc&) {
        return util::fail(CodecError{CodecErrorKind::limits, "out of memory"});
    }
    const SampleVec<std::uint8_t>& cmyk_in = s->out;
    const std::size_t w = width;
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, height, 32), [&](const auto& rows) {
        for (std::uint32_t y = rows.begin(); y < rows.end(); ++y)
            for (std::size_t i = std::size_t(y) * w, end = i + w; i < end; ++i) {
                const std::uint8_t* q = &cmyk_in[i * 4];
                unsigned k = inverted ? q[3] : 255u - q[3];
                for (int c = 0; c < 3; ++c) {
                    unsigned v = inverted ? q[c] : 255u - q[c];
                    rgb[i * 3 + c] = static_cast<std::uint8_t>((v * k + 127) / 255);
                }
            }
    });
    s->out = SampleVec<std::uint8_t>();
    p.channels = Channels::rgb;
    p.samples = std::move(rgb);
    return p;
}

}  // namespace decode::codec
