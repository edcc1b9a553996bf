/*
 * Turns a developed photo's floats into sample bytes and lands them as a JPEG or a 16-bit TIFF.
 * Both write overloads run through write_core, which settles the target path, downscales, converts
 * and quantises, then hands the bytes to finish_file for encoding. A streamed render comes in
 * another way: SampleMaker::for_file settles profile and bit depth, put or put_run fill the bytes
 * a band at a time, and write_samples joins the same finish_file. read_metadata and write_ahead
 * are optional head starts for that path, whose results wait in the shared SourceMetadata and
 * EarlyStripes; where they yielded nothing, finish_file does the work itself.
 */
#include "export/writer.hpp"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <future>
#include <mutex>
#include <system_error>

#include "i18n/i18n.hpp"
#include "image_buf/image_buf.hpp"
#include "metadata/metadata.hpp"
#include "util/text.hpp"

namespace export_ {

// start and take may come in either order and from different threads: the first to get the mutex
// launches the read. source is compared in file_meta without the lock, so it has to be set before
// the object is shared and left alone after.
struct SourceMetadata {
    std::filesystem::path source;
    std::mutex mutex;
    // Read once: the file written ahead and the encoder at the end take the same.
    std::optional<std::shared_future<metadata::Metadata>> reading;

    void start() {
        std::lock_guard lock(mutex);
        start_locked();
    }
    metadata::Metadata take() {
        // A copy of the shared future is taken under the lock and waited on outside it, so a slow
        // read does not hold up another caller of start or take.
        std::shared_future<metadata::Metadata> read;
        {
            std::lock_guard lock(mutex);
            start_locked();
            // No thread could be started, so the caller reads the photo itself, still holding the
            // mutex. Nothing is stored, and a later take tries to launch again.
            if (!reading) return metadata::Metadata::read(source);
            read = *reading;
        }
        return read.get();
    }

private:
    // The caller holds the mutex. Once a read is launched further calls do nothing; after a failed
    // launch `reading` is still empty, so the next call tries again.
    void start_locked() {
        if (reading) return;
        try {
            // The path is copied into the task, which therefore does not touch this object. A
            // future from std::async waits in its destructor, so dropping the last reference to an
            // unfinished read blocks until the read ends.
            reading = std::async(std::launch::async, [path = source] {
                // The built-in profile the file embeds is made here too, off the render's end.
                (void)color_space::srgb_icc();
                return metadata::Metadata::read(path);
            }).share();
        } catch (const std::system_error&) {  // no thread to spare: read when wanted
        }
    }
};

namespace {

// A multiple of 3, so chunks counted from a pixel's first value hold whole pixels for the
// converter. It is also a multiple of 16, which leaves the scalar tail of quantise_run to the
// last, shorter chunk.
constexpr std::size_t CHUNK_FLOATS = 12'288;  // 4096 pixels
constexpr std::size_t CHUNKS_PER_TASK = 4;    // ~16k pixels a task

std::string last_component(const std::filesystem::path& path) {
    const auto name = path.filename();
    if (name.empty()) return {};
    return name.string();
}

using Path = std::filesystem::path;

// Where the file goes: the checked path and, when the writer named it, its reservation.
struct Target {
    Path path;
    // Empty when the given path already had a fitting extension; finish_file then returns the path
    // as it is instead of going through keep().
    std::optional<file::Reserved> reservation;
};

// The comparison with the source comes before the reservation. Exporting photo.jpg to "photo" as a
// JPEG thus reports same_as_source; the other order would find the name taken and report
// file_exists.
util::Result<Target, std::string> target_of(const Path& path, const WriteSettings& settings,
                                            const std::optional<Path>& source) {
    auto checked = checked_path(path, settings.format);
    if (!checked) return util::fail(checked.error());
    Target out{checked->path, std::nullopt};
    // Never write over the photo being exported.
    if (source && file::same_file(out.path, *source)) {
        return util::fail(i18n::fill(i18n::text("export.same_as_source"), {{"name", last_component(out.path)}}));
    }
    // With the extension put in, the name is one the caller did not spell out, so an existing file
    // of that name refuses the export. "photo" fails when photo.jpg is there, while "photo.jpg"
    // passes this step without a check.
    if (checked->extension_added) {
        auto r = file::Reserved::exact(out.path);
        if (!r) {
            if (r.error().kind == file::ErrorKind::AlreadyExists)
                return util::fail(i18n::fill(i18n::text("export.file_exists"), {{"name", last_component(out.path)}}));
            return util::fail(io_err(r.error()));
        }
        out.reservation.emplace(std::move(*r));
    }
    return out;
}

// What a file carries besides its samples.
struct FileMeta {
    metadata::Metadata meta;
    SampleInfo info;
    // A view, not a copy: with a target profile it points at that profile's bytes, so the profile
    // given to file_meta has to outlive this struct.
    std::span<const std::uint8_t> icc;
};

// Called from finish_file and, for a JPEG written ahead, from the header callback. Both calls need
// the same arguments: if the headers differ, the bytes already in the file are not the start of
// the final pieces and finish_ahead turns them down.
FileMeta file_meta(std::uint32_t width, std::uint32_t height,
                   const std::optional<color_space::TargetProfile>& target_profile, const WriteSettings& settings,
                   const std::optional<Path>& source, const film::params::FilmParams& params, SourceMetadata* ahead) {
    FileMeta out;
    metadata::Metadata& meta = out.meta;
    // With instagram set, meta stays as default-constructed, so the film parameters are left out
    // of the file along with the source's metadata.
    if (!settings.instagram) {
        // The read made ahead counts for its own source path alone. The paths are compared as
        // written, so another spelling of the same file just costs a fresh read.
        if (ahead && source && ahead->source == *source) {
            meta = ahead->take();
        } else if (source) {
            meta = metadata::Metadata::read(*source);
        }
        meta.params = params;
    }
    // Works on metadata already read, so unlike instagram it saves no reading, and params have
    // been set by then.
    if (settings.clean_exif) meta = std::move(meta).without_exif();

    if (target_profile) out.info.profile_name = color_space::name(*target_profile);
    out.info.dpi = settings.dpi;
    out.info.width = width;
    out.info.height = height;
    out.info.srgb = !target_profile;
    out.icc = target_profile ? std::span<const std::uint8_t>(*target_profile->icc) : color_space::srgb_icc();
    return out;
}

// The metadata, then the file from its samples.
util::Result<Path, std::string> finish_file(Target target, std::uint32_t width, std::uint32_t height,
                                            std::span<const std::uint8_t> sample_bytes,
                                            const std::optional<color_space::TargetProfile>& target_profile,
                                            const WriteSettings& settings, const std::optional<Path>& source,
                                            const film::params::FilmParams& params, EarlyStripes* early,
                                            SourceMetadata* ahead) {
    const FileMeta m = file_meta(width, height, target_profile, settings, source, params, ahead);
    const metadata::Metadata& meta = m.meta;
    const SampleInfo& info = m.info;
    const std::span<const std::uint8_t> icc = m.icc;

    if (settings.format == ExportFormat::Tiff16) {
        auto written =
            file::write_with(target.path, [&](int fd) { return write_tiff(fd, info, sample_bytes, 16, icc, meta); });
        if (!written) return util::fail(io_err(written.error()));
    } else {
        auto jpeg = encode_jpeg_pieces(info, sample_bytes, settings.quality, icc, meta, early);
        if (!jpeg) return util::fail(jpeg.error());
        // Most of it may be in its file already, written while the render ran.
        auto ahead_done = early ? early->finish_ahead(target.path, *jpeg) : file::IoResult<bool>(false);
        if (!ahead_done) return util::fail(io_err(ahead_done.error()));
        // Three outcomes: an error has returned above, true means the file has already landed, and
        // false leaves the whole file to be written here. The spans point into jpeg->owned, so
        // jpeg has to live until they are written.
        if (!*ahead_done) {
            auto written = file::write_pieces(target.path, jpeg->spans);
            if (!written) return util::fail(io_err(written.error()));
        }
    }
    // Reached once the file is written. The error returns above leave the reservation unkept, to
    // be destroyed with target.
    if (target.reservation) return std::move(*target.reservation).keep();
    return target.path;
}

int bits_of(const WriteSettings& settings) { return settings.format == ExportFormat::Tiff16 ? 16 : 8; }

// `owned` is null for borrowed pixels, or else points to the very vector that `pixels` views, so
// that a downscale can take the floats instead of copying them.
util::Result<Path, std::string> write_core(const Path& path, std::uint32_t width, std::uint32_t height,
                                           std::span<const float> pixels, std::vector<float>* owned,
                                           const WriteSettings& settings, const std::optional<Path>& source,
                                           const film::params::FilmParams& params) {
    // The renderer never gives less than one pixel or a short buffer; refuse
    // rather than read past the end if a caller ever does.
    if (width == 0 || height == 0 || pixels.size() != static_cast<std::size_t>(width) * height * 3)
        return util::fail(std::string("the developed photo does not hold width × height pixels"));

    // Settled before the pixels are touched, so a wrong extension or a taken name fails without
    // the cost of scaling and converting.
    auto target = target_of(path, settings, source);
    if (!target) return util::fail(target.error());

    std::optional<image_buf::RgbImage> scaled;
    // The photo is not enlarged: for 6000 × 4000 a long side of 3000 scales it down, while 6000,
    // 8000 or 0 leave it as it is.
    if (settings.long_side && *settings.long_side > 0 && *settings.long_side < std::max(width, height)) {
        // Once the floats may have moved into `full`, which ends with this block, the old `pixels`
        // view can't be used past it. It is pointed at the scaled data below, and width and height
        // have to change with it.
        image_buf::RgbImage full(width, height,
                                 owned ? std::move(*owned) : std::vector<float>(pixels.begin(), pixels.end()));
        scaled = full.downscaled(*settings.long_side);
        width = scaled->width;
        height = scaled->height;
        pixels = scaled->data;
    }

    const auto target_profile = color_space::profile(settings.color_space, source);
    auto sample_bytes = samples(pixels, target_profile, bits_of(settings));
    // The sample bytes are made, so the scaled floats are freed before encoding needs memory of
    // its own. `pixels` may dangle from here on and must not be read again.
    scaled.reset();
    if (!sample_bytes) return util::fail(sample_bytes.error());
    return finish_file(std::move(*target), width, height, *sample_bytes, target_profile, settings, source, params,
                       nullptr, nullptr);
}

}  // namespace

// The view and the pointer name the same vector: the size check and conversion go through the
// view, and the pointer lets write_core move the floats out when it downscales.
util::Result<Path, std::string> write(const Path& path, std::uint32_t width, std::uint32_t height,
                                      std::vector<float> pixels, const WriteSettings& settings,
                                      const std::optional<Path>& source, const film::params::FilmParams& params) {
    std::span<const float> view(pixels);
    return write_core(path, width, height, view, &pixels, settings, source, params);
}

util::Result<Path, std::string> write(const Path& path, std::uint32_t width, std::uint32_t height,
                                      std::span<const float> pixels, const WriteSettings& settings,
                                      const std::optional<Path>& source, const film::params::FilmParams& params) {
    return write_core(path, width, height, pixels, nullptr, settings, source, params);
}

// settings should be those the maker was built from. The size check goes by maker.bits, but
// finish_file picks the encoder and its depth by settings.format. At 16 bits, 6000 × 4000 pixels
// take 6000 · 4000 · 3 · 2 = 144,000,000 bytes.
util::Result<Path, std::string> write_samples(const Path& path, std::uint32_t width, std::uint32_t height,
                                              std::span<const std::uint8_t> sample_bytes, const SampleMaker& maker,
                                              const WriteSettings& settings, const std::optional<Path>& source,
                                              const film::params::FilmParams& params) {
    if (width == 0 || height == 0 ||
        sample_bytes.size() != static_cast<std::size_t>(width) * height * 3 * std::size_t(maker.bits / 8))
        return util::fail(std::string("the developed photo does not hold width × height pixels"));
    auto target = target_of(path, settings, source);
    if (!target) return util::fail(target.error());
    return finish_file(std::move(*target), width, height, sample_bytes, maker.target, settings, source, params,
                       maker.early.get(), maker.metadata.get());
}

// The converter is built here, so a profile that can't be used fails before the render has made
// any samples.
util::Result<SampleMaker, std::string> SampleMaker::for_file(const WriteSettings& settings,
                                                             const std::optional<Path>& source) {
    SampleMaker maker;
    maker.bits = bits_of(settings);
    // The quality is fixed from here on, as stripes are compressed with it during the render.
    // write_samples has to be given the same one for them to fit.
    if (settings.format == ExportFormat::Jpeg) maker.early = std::make_shared<EarlyStripes>(settings.quality);
    if (!settings.instagram && source) {
        // This does not start the read; read_metadata does, or take when the metadata is first
        // wanted.
        maker.metadata = std::make_shared<SourceMetadata>();
        maker.metadata->source = *source;
    }
    maker.target = color_space::profile(settings.color_space, source);
    if (maker.target) {
        auto c = to_profile(*maker.target);
        if (!c) return util::fail(c.error());
        maker.converter.emplace(std::move(*c));
    }
    return maker;
}

// Whatever follows the last dot counts as the extension, whether or not it was meant as one: for a
// JPEG, "shot.JPG" is kept as spelled and "shot" gets an extension, but "shot.v2" is refused as
// having the wrong one.
util::Result<CheckedPath, std::string> checked_path(const Path& path, ExportFormat format) {
    const std::string name = path.filename().string();
    const std::string wanted(extension(format));
    // No usable extension: put the format's in place (added after a name
    // whose only dot is its first character). A path without a final name
    // stays as it is and is refused when reserved.
    auto with_extension = [&] {
        if (name.empty() || name == "." || name == "..") return CheckedPath{path, true};
        Path out = path;
        const auto dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0) {
            out.replace_filename(name + "." + wanted);
        } else {
            // The dot is kept and what follows it replaced, so "photo." becomes "photo.jpg" and
            // not "photo..jpg".
            out.replace_filename(name.substr(0, dot + 1) + wanted);
        }
        return CheckedPath{out, true};
    };
    if (name.empty() || name == ".." || name == ".") return with_extension();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return with_extension();
    const std::string ext = name.substr(dot + 1);
    // The extension is quoted in the error text below, so bytes that are not valid UTF-8 are
    // treated as no extension and replaced.
    if (ext.empty() || !util::text::valid_utf8(ext)) return with_extension();
    const std::string lower = util::text::ascii_lower(ext);
    const bool jpeg = format == ExportFormat::Jpeg;
    if (jpeg ? (lower == "jpg" || lower == "jpeg") : (lower == "tif" || lower == "tiff")) return CheckedPath{path, false};
    const std::string or_text(i18n::text("export.or"));
    const std::string expected = jpeg ? "jpg" + or_text + "jpeg" : "tif" + or_text + "tiff";
    const std::string format_name = jpeg ? std::string("JPEG") : std::string(i18n::text("export.format_tiff16"));
    return util::fail(i18n::fill(i18n::text("export.wrong_extension"),
                                 {{"ext", ext}, {"format", format_name}, {"expected", expected}}));
}

namespace {
// The scaled value rounded half away from zero: the float product, then +0.5
// and truncation in double, which is exact and needs no call into libm.
template <int Max>
inline std::uint16_t quantise_to(float v) {
    if (!(v > 0.0f)) return 0;  // also NaN
    // Clamping before scaling keeps the product within 0..Max, so the cast to 16 bits can't
    // overflow.
    if (v > 1.0f) v = 1.0f;
    const float scaled = v * static_cast<float>(Max);
    // In float, a scaled value of 0.49999997 plus 0.5 would round up to 1 and give 1; in double
    // the sum stays below 1 and gives 0. An exact half goes up: 0.5 at 8 bits is 127.5, then 128.
    return static_cast<std::uint16_t>(static_cast<double>(scaled) + 0.5);
}
}  // namespace

// Any depth other than 16 is taken as 8.
std::uint16_t quantise(float v, int bits) { return bits == 16 ? quantise_to<65535>(v) : quantise_to<255>(v); }

namespace {

// The scaled values of a run as samples, little-endian for 16 bits.
void quantise_run(const float* in, std::size_t n, int bits, std::uint8_t* dst) {
    if (bits == 8) {
        // quantise_to<255>, sixteen values at a time: with s the clamped value
        // scaled, trunc(s + 0.5) is its whole part plus one when the part
        // below the point (exact in float) is half or more. max(v, 0) gives 0
        // for NaN, as the plain form does.
        std::size_t i = 0;
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(255.0f),
                     half = _mm_set1_ps(0.5f);
        auto four = [&](const float* at) {
            // The operand order matters: _mm_max_ps returns its second operand when either is NaN,
            // so zero has to come second. The load is unaligned because a run may start at any
            // float.
            const __m128 x = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(at), zero), one);
            const __m128 scaled = _mm_mul_ps(x, scale);
            const __m128i whole = _mm_cvttps_epi32(scaled);
            // A scaled 127.5 has the whole part 127 and 0.5 left over, so the mask is set and
            // subtracting -1 gives 128. For 127.25 the mask is 0 and 127 stays.
            const __m128 up = _mm_cmpge_ps(_mm_sub_ps(scaled, _mm_cvtepi32_ps(whole)), half);
            return _mm_sub_epi32(whole, _mm_castps_si128(up));  // the mask is -1 where it rounds up
        };
        for (; i + 16 <= n; i += 16) {
            // The packs saturate, but the values are already 0..255, so they just narrow, 32 to 16
            // to 8 bits, and keep the sixteen in input order.
            const __m128i lo = _mm_packs_epi32(four(in + i), four(in + i + 4));
            const __m128i hi = _mm_packs_epi32(four(in + i + 8), four(in + i + 12));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
        }
        // The last 0 to 15 values. They have to round exactly as the vector form does, or a sample
        // would depend on where its run was split.
        for (; i < n; ++i) dst[i] = static_cast<std::uint8_t>(quantise_to<255>(in[i]));
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint16_t q = quantise_to<65535>(in[i]);
            // Splitting by value and not by memory gives low byte first on any host: 0.5 scales to
            // 32767.5, rounds to 32768 (0x8000) and is stored as 00 80.
            dst[2 * i] = static_cast<std::uint8_t>(q & 0xFF);
            dst[2 * i + 1] = static_cast<std::uint8_t>(q >> 8);
        }
    }
}

// Up to CHUNK_FLOATS values as samples, converted into the target profile
// first (in `scratch`) when there is a converter.
util::Result<void, std::string> fill_chunk(const float* in, std::size_t n, const Converter* converter, int bits,
                                           std::uint8_t* dst, std::vector<float>& scratch) {
    if (converter) {
        // convert works in place and the input is borrowed, so it gets a copy. assign reuses the
        // vector's capacity, which spares an allocation for each chunk after the first.
        scratch.assign(in, in + n);
        auto r = converter->convert(std::span<float>(scratch.data(), n));
        if (!r) return r;
        in = scratch.data();
    }
    quantise_run(in, n, bits, dst);
    return {};
}

// The floats as samples into out (bits / 8 bytes a value), chunks in parallel.
util::Result<void, std::string> fill_samples(std::span<const float> pixels, const Converter* converter, int bits,
                                             std::span<std::uint8_t> out) {
    assert((bits == 8 || bits == 16) && "samples are 8 or 16 bits");
    const std::size_t bytes_per = static_cast<std::size_t>(bits / 8);
    assert(out.size() == pixels.size() * bytes_per && "samples: output of the wrong size");
    // Rounded up so that a short last chunk counts: 30,000 floats give 3 chunks, the last of
    // 30,000 - 24,576 = 5,424. No floats give no chunks, and the loop does not run.
    const std::size_t chunks = (pixels.size() + CHUNK_FLOATS - 1) / CHUNK_FLOATS;

    std::atomic<bool> failed{false};
    std::mutex error_mutex;
    std::string error;
    // Each thread has a buffer of its own, but the converter is shared, so its convert has to bear
    // calls from several threads at once.
    tbb::enumerable_thread_specific<std::vector<float>> scratch;

    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chunks, CHUNKS_PER_TASK), [&](const auto& range) {
        auto& mine = scratch.local();
        for (std::size_t c = range.begin(); c != range.end(); ++c) {
            // Just a hint to stop early, so relaxed order is enough: seeing it late costs some
            // extra chunks, and the error text itself is guarded by the mutex.
            if (failed.load(std::memory_order_relaxed)) return;
            // A chunk's place in the output follows from its index, so no two threads write the
            // same bytes and `out` needs no lock. At 16 bits chunk 2 starts at float 24,576 and
            // byte 49,152.
            const std::size_t from = c * CHUNK_FLOATS;
            const std::size_t n = std::min(CHUNK_FLOATS, pixels.size() - from);
            auto r = fill_chunk(pixels.data() + from, n, converter, bits, out.data() + from * bytes_per, mine);
            if (!r) {
                std::lock_guard lock(error_mutex);
                // The exchange lets the first failure alone set the text; later ones are dropped.
                if (!failed.exchange(true)) error = r.error();
                return;
            }
        }
    });
    // parallel_for has returned, so no task can still be writing `error`. On failure `out` may be
    // partly filled.
    if (failed) return util::fail(std::move(error));
    return {};
}

}  // namespace

util::Result<std::vector<std::uint8_t>, std::string> samples(std::span<const float> pixels,
                                                             const std::optional<color_space::TargetProfile>& target,
                                                             int bits) {
    std::optional<Converter> converter;
    if (target) {
        auto c = to_profile(*target);
        if (!c) return util::fail(c.error());
        converter.emplace(std::move(*c));
    }
    std::vector<std::uint8_t> out(pixels.size() * static_cast<std::size_t>(bits / 8), 0);
    auto filled = fill_samples(pixels, converter ? &*converter : nullptr, bits, out);
    if (!filled) return util::fail(std::move(filled).error());
    return out;
}

// Chunks are counted from the start of `values`, so with a converter a band has to begin at a
// pixel's first value and hold whole pixels. The same goes for put_run.
util::Result<void, std::string> SampleMaker::put(std::span<const float> values, std::span<std::uint8_t> out) const {
    return fill_samples(values, converter ? &*converter : nullptr, bits, out);
}

// Returns without waiting for the read, and a repeated call starts no second one. Without a
// source, or with instagram set, there is nothing to read.
void SampleMaker::read_metadata() const {
    if (metadata) metadata->start();
}

void SampleMaker::write_ahead(const Path& path, std::uint32_t width, std::uint32_t height,
                              const WriteSettings& settings, const std::optional<Path>& source,
                              const film::params::FilmParams& params) const {
    if (!early || bits != 8 || settings.format != ExportFormat::Jpeg) return;
    // Only where write_samples would write this very path, with nothing to reserve.
    auto checked = checked_path(path, settings.format);
    if (!checked || checked->extension_added || (source && file::same_file(checked->path, *source))) return;
    auto file = file::Streamed::open(checked->path);
    if (!file) return;  // write_samples says why, at the end
    // The callback runs later on another thread, so it captures by value: its copy of the target
    // keeps the profile bytes behind m.icc alive, and `from` shares ownership of the metadata. If
    // that read is still going, this thread waits for it and not the render.
    early->write_ahead(checked->path, std::move(*file),
                       [width, height, target = this->target, settings, source, params,
                        from = metadata](const std::uint8_t* samples) -> util::Result<std::vector<std::uint8_t>, std::string> {
                           const FileMeta m = file_meta(width, height, target, settings, source, params, from.get());
                           return jpeg_headers(m.info, samples, settings.quality, m.icc, m.meta);
                       });
}

util::Result<void, std::string> SampleMaker::put_run(std::span<const float> values, std::span<std::uint8_t> out) const {
    assert(out.size() == values.size() * std::size_t(bits / 8) && "samples: output of the wrong size");
    // Kept from call to call so that short runs don't allocate each time. Other makers on this
    // thread share it, which works because fill_chunk overwrites it before use.
    thread_local std::vector<float> scratch;
    const std::size_t bytes_per = std::size_t(bits / 8);
    for (std::size_t from = 0; from < values.size(); from += CHUNK_FLOATS) {
        const std::size_t n = std::min(CHUNK_FLOATS, values.size() - from);
        auto r = fill_chunk(values.data() + from, n, converter ? &*converter : nullptr, bits,
                            out.data() + from * bytes_per, scratch);
        // Stops at the first failing chunk; the chunks before it are already in `out`.
        if (!r) return r;
    }
    return {};
}

std::uint32_t rows_per_strip(std::uint32_t width, int bits) {
    // Taken in 64 bits, since a large width times 6 bytes a pixel could overflow 32.
    const std::uint64_t row_bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bits / 8) * 3;
    // A 16-bit row of 6000 pixels is 36,000 bytes, so a strip holds 262,144 / 36,000 = 7 rows. At
    // 50,000 pixels a row is 300,000 bytes and the division gives 0, which the outer max lifts to
    // 1; the inner one avoids dividing by zero for a width of 0.
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, 262'144 / std::max<std::uint64_t>(row_bytes, 1)));
}

std::string io_err(const file::IoError& error) { return error.message; }

}  // namespace export_
