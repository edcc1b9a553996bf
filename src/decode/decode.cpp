/*
 * Turns a photo file into linear light. read_while picks the HEIF reader or the codec and yields
 * an upright Stage, which the loaders finish into an image or keep as integer samples in a Banded.
 * load_reduced calls decode directly with a target size, and load_arriving hands out a JPEG whose
 * rows are still to be decoded. In an Outcome an error is a failure and an empty optional a
 * stopped read, so both are tested before the value is used. On the codec path the size limits and
 * the profile are checked from the header before pixels are decoded.
 */
#include "decode/decode.hpp"

#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "decode/arrival.hpp"
#include "decode/cmyk.hpp"
#include "decode/codec.hpp"
#include "decode/heif.hpp"
#include "decode/finish.hpp"
#include "decode/profile.hpp"
#include "decode/shrink.hpp"
#include "i18n/i18n.hpp"
#include "image_buf/image_buf.hpp"

namespace decode {
namespace {

CodecError too_large_error() {
    return CodecError{CodecErrorKind::limits, "The image is larger than the decoding limits"};
}

// Only A to Z change, so the result does not depend on the locale and the bytes of non-ASCII
// letters stay as they are.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The HEIF reader's photo as a stage.
Outcome<Stage> heif_stage(const std::filesystem::path& path, const KeepGoing& keep) {
    auto read = heif::read(path, keep, max_pixels, max_side);
    // Stopped is not a failure: it travels as an empty optional, without a text.
    if (std::holds_alternative<heif::Stopped>(read)) return std::optional<Stage>();
    if (auto* f = std::get_if<heif::Failure>(&read)) {
        switch (*f) {
            case heif::Failure::damaged: return util::fail(std::string(i18n::text(damaged_key)));
            case heif::Failure::too_large: return util::fail(std::string(i18n::text(too_large_key)));
            case heif::Failure::hdr: return util::fail(std::string(i18n::text(hdr_key)));
        }
    }
    auto& photo = std::get<heif::Photo>(read);
    if (!keep()) return std::optional<Stage>();
    std::uint64_t need = 0;
    // Checks the claimed size against the samples that came: 4000 × 3000 needs 36,000,000. Fewer,
    // or a product that overflows, counts as damage; a surplus is cut off by the resize, since
    // Pixels are packed without padding.
    if (__builtin_mul_overflow(std::uint64_t(photo.width) * 3, std::uint64_t(photo.height), &need) ||
        photo.samples.size() < need)
        return util::fail(std::string(i18n::text(damaged_key)));
    photo.samples.resize(need);
    Stage::Encoded e;
    e.pixels.width = photo.width;
    e.pixels.height = photo.height;
    e.pixels.channels = Channels::rgb;
    e.pixels.samples = std::move(photo.samples);
    apply_orientation(e.pixels, photo.orientation);
    e.icc = std::move(photo.icc);
    return std::optional<Stage>(Stage{std::move(e)});
}

// A PNG or TIFF decoded a band of rows at a time, each band made linear and
// averaged into a copy whose long side is `side`, so that neither the
// photo's samples nor its floats ever exist whole: a stage already linear,
// upright, with the photo's full size. None when its layout is decoded whole
// only (the caller then decodes it whole).
util::Result<std::optional<Stage>, CodecError> reduced_by_rows(codec::Reader& reader,
                                                               const std::optional<std::vector<std::uint8_t>>& icc,
                                                               Orientation orientation, const std::filesystem::path& path,
                                                               std::uint32_t side) {
    const std::uint32_t w = reader.info.width, h = reader.info.height;
    auto copy = shrink::Shrink::new_(side, w, h);
    // Without a copy to average into, this path does not apply and the caller decodes the photo
    // whole.
    if (!copy) return std::optional<Stage>();
    const Linearize linearize = Linearize::of(icc);
    // Looked up through the path, not the reader, and for TIFF only; PNG alpha is never
    // premultiplied.
    const bool premultiplied = reader.format == Format::tiff && associated_alpha(path);
    // As many rows as the budget holds at this width, and at least one when a single row exceeds
    // it. The division relies on decode_body having refused a width of zero.
    const auto rows = std::uint32_t(std::max<std::size_t>(1, shrink::band_budget / w));
    // The samples are gone once this callback returns, so they are made linear and averaged in at
    // once. The placement goes along because an interlaced PNG's bands are sparse grids, not whole
    // rows. The callback never stops the decode, so below only an error needs testing, not the
    // bool.
    auto read = codec::bands(reader, rows, [&](const codec::Placement& at, const Pixels& band) {
        const std::vector<float> linear = linear_rows(band, linearize, premultiplied);
        copy->add_placed(linear, band.width, band.height, {at.first, at.dy, at.x0, at.dx});
        return true;
    });
    if (!read) {
        // Unsupported is no failure here: the layout cannot be read by bands but may still decode
        // whole.
        if (read.error().kind == CodecErrorKind::unsupported) return std::optional<Stage>();
        return util::fail(std::move(read.error()));
    }
    // Bands are placed in stored orientation, so the turn has to wait until the copy is complete.
    image_buf::RgbImage image = copy->finish();
    apply_orientation(image, orientation);
    Stage stage{Stage::Linear{std::move(image)}};
    // Orientations 5 to 8 are quarter turns, which swap the sides: a stored 6000 × 4000 photo with
    // rotate_90 reports a full size of 4000 × 6000.
    const bool turned = orientation >= Orientation::mirror_h_rot270;
    stage.full_width = turned ? h : w;
    stage.full_height = turned ? w : h;
    return std::optional<Stage>(std::move(stage));
}

// Does the work of decode, which catches the bad_alloc that allocations in here may throw. The
// checks run from cheap to costly, so a photo that is refused or no longer wanted costs as little
// as possible.
util::Result<std::optional<Stage>, CodecError> decode_body(const Source& source, const std::filesystem::path& path,
                                                           const KeepGoing& keep) {
    // 4: a decoder for the format.
    auto opened = codec::open(source, source.format);
    if (!opened) {
        // A TIFF the codec does not support may still be one for the CMYK path. That path answers
        // with a stage, possibly an empty one for a stop, with an error, or with neither; in the
        // last case the codec's own error stands.
        if (opened.error().kind == CodecErrorKind::unsupported && source.format == Format::tiff) {
            Refused refused = cmyk_tiff_refused(path, keep, source.reduce_to);
            if (auto* stage = std::get_if<std::optional<Stage>>(&refused)) return std::move(*stage);
            if (auto* error = std::get_if<CodecError>(&refused)) return util::fail(std::move(*error));
        }
        return util::fail(std::move(opened.error()));
    }
    codec::Reader& reader = *opened;
    // 5: limits from the header, before any pixel.
    if (!within_limits(reader.info.width, reader.info.height)) return util::fail(too_large_error());
    if (reader.info.width == 0 || reader.info.height == 0)
        return util::fail(CodecError{CodecErrorKind::invalid_data, "image without pixels"});
    // 6: the profile, embedded or from the TIFF tag.
    std::optional<std::vector<std::uint8_t>> icc = std::move(reader.info.icc);
    // An embedded profile the reader found takes precedence; the separate tag read is a fallback
    // for TIFF only. Held in this local, the profile also outlives the reader, which may be
    // replaced further down.
    if (!icc && source.format == Format::tiff) icc = tiff_icc_profile(path);
    // 7: profiles whose curves or matrix are not numbers are refused.
    if (icc && is_broken_profile(*icc))
        return util::fail(CodecError{CodecErrorKind::invalid_data, broken_profile_text});
    // 8, 9
    const Orientation orientation = reader.info.orientation;
    if (!keep()) return std::optional<Stage>();
    // 10: CMYK photos go to their own reader.
    if (icc) {
        Profile parsed = parse_profile(*icc);
        // A profile that does not parse is not refused here: it skips this branch and goes on into
        // the stage as raw bytes.
        if (parsed && color_space_of(parsed) == cmyk_signature) {
            Refused read = cmyk_stage(cmyk::read(path, source.format, parsed, orientation, keep, source.reduce_to),
                                      orientation, reader.info.width, reader.info.height);
            // An empty optional inside is passed on too, as a stop. When neither alternative
            // matches, the ordinary codec goes on with the pixels.
            if (auto* stage = std::get_if<std::optional<Stage>>(&read)) return std::move(*stage);
            if (auto* error = std::get_if<CodecError>(&read)) return util::fail(std::move(*error));
        }
    }
    // 11: every pixel; a reduced PNG or TIFF a band of rows at a time.
    if (source.reduce_to > 0 && reader.format != Format::jpeg) {
        auto reduced = reduced_by_rows(reader, icc, orientation, path, source.reduce_to);
        // An error or a finished stage is returned. An empty optional means "decode whole" at this
        // point, not "stopped", so it must not reach the caller.
        if (!reduced || *reduced) return reduced;
        // Decoded whole: a fresh reader, the first one having read on.
        auto again = codec::open(source, source.format);
        if (!again) return util::fail(std::move(again.error()));
        reader = std::move(*again);
    }
    auto pixels = codec::pixels(reader);
    if (!pixels) return util::fail(std::move(pixels.error()));
    // 12
    if (!keep()) return std::optional<Stage>();
    // Compared before the turn, because a quarter turn swaps the sides of the pixels but not those
    // of the header. A 6000 × 4000 JPEG decoded at 1500 × 1000 with rotate_90 ends as 1000 × 1500
    // pixels with a full size of 4000 × 6000. At full size both fields stay 0.
    const bool reduced = pixels->width != reader.info.width || pixels->height != reader.info.height;
    apply_orientation(*pixels, orientation);
    Stage stage{Stage::Encoded{std::move(*pixels), std::move(icc)}};
    if (reduced) {
        const bool turned = orientation >= Orientation::mirror_h_rot270;
        stage.full_width = turned ? reader.info.height : reader.info.width;
        stage.full_height = turned ? reader.info.width : reader.info.height;
    }
    return std::optional<Stage>(std::move(stage));
}

// The first bytes of a file, or the OS error text.
util::Result<std::vector<std::uint8_t>, std::string> head(const std::filesystem::path& path) {
    auto opened = codec::open_file(path);
    if (!opened) return util::fail(std::move(opened.error()));
    std::FILE* f = *opened;
    // Enough for the longest signature sniff compares, which is 8 bytes. A shorter file is cut to
    // the bytes read, so sniff never looks at the zero filling.
    std::vector<std::uint8_t> bytes(16);
    std::size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    bool failed = std::ferror(f);
    // Saved before fclose, which may overwrite errno.
    int err = errno;
    std::fclose(f);
    if (failed) return util::fail(std::string(std::strerror(err)));
    bytes.resize(n);
    return bytes;
}

// The codec's format for a file: content first, then the extension.
util::Result<Format, std::string> format_of(const std::filesystem::path& path) {
    auto bytes = head(path);
    if (!bytes) return util::fail(std::move(bytes.error()));
    Format f = sniff(bytes->data(), bytes->size());
    // Unknown from both is not an error yet; codec::open turns it into unsupported.
    return f != Format::unknown ? f : format_from_extension(path);
}

}  // namespace

const KeepGoing& always() {
    // Static, so the returned reference stays valid for as long as callers hold it.
    static const KeepGoing yes = [] { return true; };
    return yes;
}

bool within_limits(std::uint64_t width, std::uint64_t height) {
    // The side tests come first and keep the product small enough for 64 bits. 65,000 × 7,876 is
    // 511,940,000 pixels and passes; one more row makes 512,005,000 and fails.
    return width <= max_side && height <= max_side && width * height <= max_pixels;
}

Orientation orientation_from_exif(long value) {
    return value >= 1 && value <= 8 ? static_cast<Orientation>(value) : Orientation::none;
}

Format sniff(const std::uint8_t* b, std::size_t n) {
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return Format::jpeg;
    if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) return Format::png;
    // 42 marks classic TIFF and 43 BigTIFF, each in the byte order that II or MM announces.
    if (n >= 4 && ((b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
                   (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43))))
        return Format::tiff;
    return Format::unknown;
}

Format format_from_extension(const std::filesystem::path& path) {
    std::string ext = lower(path.extension().string());
    if (ext == ".jpg" || ext == ".jpeg") return Format::jpeg;
    if (ext == ".png") return Format::png;
    if (ext == ".tif" || ext == ".tiff") return Format::tiff;
    return Format::unknown;
}

std::string open_err(const CodecError& error) {
    switch (error.kind) {
        case CodecErrorKind::limits: return std::string(i18n::text(too_large_key));
        case CodecErrorKind::invalid_data: return std::string(i18n::text(damaged_key));
        case CodecErrorKind::io:
        case CodecErrorKind::unsupported:
        case CodecErrorKind::decoding: break;
    }
    return error.message;
}

// Each chunk is copied whole or dropped whole, so the CRCs of those that remain still match. The
// signature's 8 bytes are carried over unexamined.
std::optional<std::vector<std::uint8_t>> strip_cicp(const std::vector<std::uint8_t>& file) {
    if (file.size() <= 8) return std::nullopt;
    std::vector<std::uint8_t> out(file.begin(), file.begin() + 8);
    std::size_t pos = 8;
    bool removed = false;
    while (pos < file.size()) {
        if (file.size() - pos < 4) return std::nullopt;
        // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so a length of 4
        // spans 16 bytes. The sum is taken in 64 bits, where even the largest length cannot wrap.
        std::uint64_t span = std::uint64_t(be32(&file[pos])) + 12;
        // Subtracting from the file size avoids an overflow that pos + span could have.
        if (span > file.size() - pos) return std::nullopt;
        if (span >= 8 && std::memcmp(&file[pos + 4], "cICP", 4) == 0)
            removed = true;
        else
            out.insert(out.end(), file.begin() + pos, file.begin() + pos + span);
        pos += span;
    }
    // With nothing removed the copy would equal the input, and a second decode would meet the same
    // error.
    if (!removed) return std::nullopt;
    return out;
}

util::Result<std::optional<Stage>, CodecError> decode(const Source& source, const std::filesystem::path& path,
                                                      const KeepGoing& keep) {
    try {
        return decode_body(source, path, keep);
    } catch (const std::bad_alloc&) {
        return util::fail(CodecError{CodecErrorKind::limits, "out of memory"});
    }
}

Outcome<Stage> read_while(const std::filesystem::path& path, const KeepGoing& keep) {
    if (heif::is_heif(path)) return heif_stage(path, keep);
    auto format = format_of(path);
    if (!format) return util::fail(std::move(format.error()));
    Source source{path, {}, *format};
    auto first = decode(source, path, keep);
    if (first) return std::move(*first);
    const CodecError& error = first.error();
    // The second attempt is only for PNGs reported as invalid, and only now is the whole file read
    // into memory. When it cannot be read or holds no cICP chunk, the first error is the one
    // reported.
    if (*format == Format::png && error.kind == CodecErrorKind::invalid_data) {
        auto bytes = codec::read_file(path, codec::whole_file_cap);
        if (bytes) {
            if (auto filtered = strip_cicp(*bytes)) {
                // The codec reads the filtered bytes, since a non-empty memory wins over the file;
                // the path is still passed for side reads.
                Source retry{path, std::move(*filtered), Format::png};
                auto second = decode(retry, path, keep);
                if (second) return std::move(*second);
                return util::fail(open_err(second.error()));
            }
        }
    }
    return util::fail(open_err(error));
}

Outcome<image_buf::RgbImage> load_while(const std::filesystem::path& path, const KeepGoing& keep) {
    // The guard spans both steps, so a crash while converting to linear light is handled like one
    // while reading.
    return guarded(path, [&]() -> Outcome<image_buf::RgbImage> {
        auto stage = read_while(path, keep);
        if (!stage) return util::fail(std::move(stage.error()));
        if (!*stage) return std::optional<image_buf::RgbImage>();
        return std::move(**stage).finish(path, keep);
    });
}

util::Result<image_buf::RgbImage, std::string> load(const std::filesystem::path& path) {
    auto loaded = load_while(path, always());
    if (!loaded) return util::fail(std::move(loaded.error()));
    // Cannot happen with always(), but the test keeps the dereference below valid.
    if (!*loaded) return util::fail(std::string(never_stopped));
    return std::move(**loaded);
}

util::Result<std::variant<image_buf::RgbImage, Banded>, std::string> load_banded(const std::filesystem::path& path) {
    using Loaded = std::variant<image_buf::RgbImage, Banded>;
    auto loaded = guarded(path, [&]() -> Outcome<Loaded> {
        auto stage = read_while(path, always());
        if (!stage) return util::fail(std::move(stage.error()));
        if (!*stage) return std::optional<Loaded>();
        // takes only inspects the stage, so when it answers false the stage is still whole for
        // finish to consume.
        if (Banded::takes(**stage)) return std::optional<Loaded>(Banded::of(std::move(**stage)));
        auto image = std::move(**stage).finish(path, always());
        if (!image) return util::fail(std::move(image.error()));
        if (!*image) return std::optional<Loaded>();
        return std::optional<Loaded>(std::move(**image));
    });
    if (!loaded) return util::fail(std::move(loaded.error()));
    if (!*loaded) return util::fail(std::string(never_stopped));
    return std::move(**loaded);
}

namespace {

#ifndef MADV_POPULATE_WRITE
// Older system headers lack this name. A kernel without the feature rejects the advice, and
// populate then returns.
#define MADV_POPULATE_WRITE 23
#endif

// A fresh page costs a fault, and its zeroing, on the thread that first writes
// it: for a 24 MP photo that is most of the decoder thread's time. A thread of
// its own faults the rows in ahead of it, top to bottom (the kernel keeps
// whatever is written meanwhile); where the kernel cannot, the decoder faults
// them in as before. Not the task pool: its first task waits for the pool to
// start, some milliseconds the first rows would wait too.
void populate(std::span<std::uint8_t> rows, const std::atomic<bool>& stop) {
    // Works in 2 MiB steps aligned to 2 MiB, clipped to the buffer. For rows at 0x250010 that end
    // at 0x650010, first is 0x200000 and the calls cover 0x250000 to 0x400000, then up to
    // 0x600000, then up to 0x650010. The start is rounded down to a 4096-byte page because madvise
    // demands an aligned address.
    constexpr std::uintptr_t CHUNK = std::uintptr_t(2) << 20;
    const auto first = reinterpret_cast<std::uintptr_t>(rows.data()) & ~(CHUNK - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(rows.data() + rows.size());
    // The flag is read once per step, so whoever joins this thread waits for one madvise call at
    // most. Relaxed order is enough, since the flag publishes no other data.
    for (std::uintptr_t at = first; at < end && !stop.load(std::memory_order_relaxed); at += CHUNK) {
        const std::uintptr_t lo = std::max(at, reinterpret_cast<std::uintptr_t>(rows.data()));
        const std::uintptr_t hi = std::min(at + CHUNK, end);
        const std::uintptr_t page_lo = lo & ~std::uintptr_t(4095);
        if (::madvise(reinterpret_cast<void*>(page_lo), hi - page_lo, MADV_POPULATE_WRITE) != 0) return;
    }
}

// A JPEG whose rows can go to the caller as they are decoded: RGB or grey,
// upright, within the limits, in a usable profile that is not CMYK. None
// for anything else (read the usual way, with its usual errors).
std::optional<std::variant<image_buf::RgbImage, Banded>> arriving_jpeg(const std::filesystem::path& path) {
    auto format = format_of(path);
    if (!format || *format != Format::jpeg) return std::nullopt;
    auto opened = codec::open(Source{path, {}, Format::jpeg}, Format::jpeg);
    if (!opened) return std::nullopt;
    // The lambda below holds a copy of this pointer, which keeps the JPEG state alive after this
    // function has returned.
    std::shared_ptr<codec::JpegState> state = opened->jpeg;
    const codec::Info info = std::move(opened->info);
    const auto channels = codec::jpeg_direct_channels(*state);
    if (!channels || !within_limits(info.width, info.height) || info.width == 0 || info.height == 0 ||
        info.orientation != Orientation::none)
        return std::nullopt;
    if (info.icc && (is_broken_profile(*info.icc) || color_space_of(parse_profile(*info.icc)) == cmyk_signature))
        return std::nullopt;
    Pixels pixels;
    pixels.width = info.width;
    pixels.height = info.height;
    pixels.channels = *channels;
    // Written row by row by the decoder before any reader is let at it.
    pixels.samples = SampleVec<std::uint8_t>(std::size_t(info.width) * info.height * std::size_t(*channels));
    Banded banded = Banded::of(std::move(pixels), info.icc);
    // Taken only once the samples are in the Banded. Moving a vector hands over its storage, so
    // the span still points at the same rows when the Banded is moved to the caller.
    const std::span<std::uint8_t> out(std::get<SampleVec<std::uint8_t>>(banded.pixels.samples));
    // The decoding job returns nothing on success or when `done` stops it, and otherwise the text
    // for the user.
    banded.arrival = std::make_unique<Arrival>(
        info.height, [state, info, out, path](const codec::RowsDone& done) -> std::optional<std::string> {
            std::atomic<bool> stop{false};
            std::optional<std::thread> ahead;
            try {
                ahead.emplace([out, &stop] { populate(out, stop); });
            } catch (const std::system_error&) {  // no thread to spare: the decoder faults its rows in
            }
            // Raises the flag and joins on every way out, exceptions included. It is declared
            // after `stop` and `ahead` and so destroyed before them: the helper thread refers to
            // `stop`, and destroying a thread that is still joinable would end the program.
            struct Join {
                std::optional<std::thread>& thread;
                std::atomic<bool>& stop;
                ~Join() {
                    stop = true;
                    if (thread) thread->join();
                }
            } join{ahead, stop};
            // Needs a guard of its own, because the one in load_arriving may have been left by the
            // time this job runs.
            auto rows = guarded(path, [&]() -> util::Result<void, std::string> {
                auto decoded = codec::jpeg_rows_into(*state, info, out, done);
                if (!decoded) return util::fail(open_err(decoded.error()));
                return {};
            });
            if (!rows) return std::move(rows.error());
            return std::nullopt;
        });
    return std::variant<image_buf::RgbImage, Banded>(std::move(banded));
}

}  // namespace

util::Result<std::variant<image_buf::RgbImage, Banded>, std::string> load_arriving(const std::filesystem::path& path) {
    if (heif::is_heif(path)) return load_banded(path);
    using Loaded = std::variant<image_buf::RgbImage, Banded>;
    auto arriving = guarded(path, [&]() -> util::Result<std::optional<Loaded>, std::string> {
        // Running out of memory is caught inside the guard so that it reads as too large and not
        // as a damaged file.
        try {
            return arriving_jpeg(path);
        } catch (const std::bad_alloc&) {
            return util::fail(std::string(i18n::text(too_large_key)));
        }
    });
    if (!arriving) return util::fail(std::move(arriving.error()));
    // None is not an error: the file is read again from the start by load_banded, which gives the
    // usual errors.
    if (*arriving) return std::move(**arriving);
    return load_banded(path);
}

util::Result<Reduced, std::string> load_reduced(const std::filesystem::path& path, std::uint32_t min_long_side) {
    // The full-size fallback, where the image's own sides are the photo's size. load brings its
    // own guard, so this can be called inside or outside the one below.
    auto whole = [&]() -> util::Result<Reduced, std::string> {
        auto image = load(path);
        if (!image) return util::fail(std::move(image.error()));
        const std::uint32_t width = image->width, height = image->height;
        return Reduced{std::move(*image), width, height};
    };
    if (heif::is_heif(path)) return whole();
    auto format = format_of(path);
    // The file is tried again through load, which reports the failure in its usual words.
    if (!format) return whole();
    return guarded(path, [&]() -> util::Result<Reduced, std::string> {
        Source source{path, {}, *format, min_long_side};
        auto staged = decode(source, path, always());
        // A PNG the codec refuses may read once its cICP chunks are gone.
        if (!staged && *format == Format::png && staged.error().kind == CodecErrorKind::invalid_data) return whole();
        if (!staged) return util::fail(open_err(staged.error()));
        if (!*staged) return util::fail(std::string(never_stopped));
        Stage& stage = **staged;
        // Copied out first, because finish consumes the stage.
        const std::uint32_t full_width = stage.full_width, full_height = stage.full_height;
        auto image = std::move(stage).finish(path, always());
        if (!image) return util::fail(std::move(image.error()));
        if (!*image) return util::fail(std::string(never_stopped));
        Reduced out{std::move(**image), full_width, full_height};
        if (out.width == 0) {  // not reduced (too small, or the CMYK reader)
            out.width = out.image.width;
            out.height = out.image.height;
        }
        return out;
    });
}

std::optional<std::uint64_t> pixel_count(const std::filesystem::path& path) {
    if (heif::is_heif(path)) return heif::pixel_count(path);
    try {
        auto format = format_of(path);
        if (!format) return std::nullopt;
        auto reader = codec::open(Source{path, {}, *format}, *format);
        if (!reader) return std::nullopt;
        // Stored sides will do, since turning does not change their product. One factor is widened
        // first, so two 32-bit sides cannot overflow.
        return std::uint64_t(reader->info.width) * reader->info.height;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

namespace detail {

std::string crashed(const std::filesystem::path& path, const std::string& message) {
    // The path and the crash message go to the log only; the user gets the general text for
    // damaged files.
    diag::log(fmt::format("reading {} panicked: {}", path.string(), message));
    return std::string(i18n::text(damaged_key));
}
}  // namespace detail

}  // namespace decode
