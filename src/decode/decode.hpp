#pragma once
// Photo decoding: a JPEG, PNG, TIFF, HEIC or HEIF file becomes an
// image_buf::RgbImage of linear Rec.709 light (D65), opaque, upright and
// finite.
//
//   load_while(path, keep)         crash-guarded read_while + Stage::finish
//     read_while(path, keep)       picks the reader (heif:: by extension, else
//                                  the codec by content) and yields a Stage
//       decode(source, path, keep) header -> limits -> profile -> pixels
//     Stage::finish(path, keep)    samples -> float -> Linearize -> over white
//
// The CMYK reader is decode/cmyk.hpp, the HEIF reader decode/heif.hpp, the
// downscaled loader decode/shrink.hpp, profiles and linear light
// decode/profile.hpp, file gathering decode/gather.hpp.
//
// Every public entry reports one of: a value, stopped (the keep-going test
// answered false; no text) or a failure text meant for the user. Limits are
// checked from the header before any pixel is decoded. Decoding is safe to run
// on several threads at once; each call opens the file afresh.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "decode/profile.hpp"
#include "diag/diag.hpp"
#include "image_buf/image_buf.hpp"
#include "util/uninit.hpp"
#include "util/result.hpp"

namespace decode {

// ---- limits, shared with the HEIF reader and the downscaled loader ----
inline constexpr std::uint64_t max_pixels = 512'000'000;            // width × height
inline constexpr std::uint32_t max_side = 65'000;                   // longest side, pixels
inline constexpr std::uint64_t max_alloc_bytes = 10'240'000'000ULL;  // codec allocation cap per photo

// ---- catalog keys of the user's texts (section [decode]) ----
inline constexpr const char* damaged_key = "decode.damaged";      // damaged or unreadable content
inline constexpr const char* too_large_key = "decode.too_large";  // above the limits
inline constexpr const char* hdr_key = "decode.hdr";              // HDR HEIF refused (never on Linux)

// The internal text of a stopped read where stopping cannot happen.
inline constexpr const char* never_stopped = "never stopped: always wanted";
// The invalid-data text of a profile whose curves or matrix evaluate to non-numbers.
inline constexpr const char* broken_profile_text =
    "the colour profile's curves or matrix are not numbers";

// Keep-going test: polled between steps; false means the caller no longer
// wants the photo. Polled from the calling thread only; must be cheap.
using KeepGoing = std::function<bool()>;

// A keep-going test that always answers true.
const KeepGoing& always();

// A value, or nothing when stopped, or a failure text for the user.
template <class T>
using Outcome = util::Result<std::optional<T>, std::string>;

// ---- the image codec's errors ----
enum class CodecErrorKind : std::uint8_t {
    limits,        // the header is above the limits, or memory ran out (shown as too large)
    invalid_data,  // damaged content or a broken profile (shown as damaged)
    io,            // the operating system refused to open or read the file
    unsupported,   // a format or a layout the codec does not decode
    decoding,      // any other codec fault
};

struct CodecError {
    CodecErrorKind kind = CodecErrorKind::decoding;
    std::string message;  // English description; the OS text for io
};

// The user's text for a codec error: limits -> decode.too_large, invalid data
// -> decode.damaged, anything else the codec's own English description.
std::string open_err(const CodecError& error);

// ---- formats the codec decodes ----
enum class Format : std::uint8_t {
    jpeg,     // JFIF / EXIF JPEG, baseline or progressive
    png,      // PNG, any bit depth
    tiff,     // baseline TIFF (and BigTIFF) through libtiff
    unknown,  // not recognised
};

// The format from the first bytes of the content, or unknown.
Format sniff(const std::uint8_t* bytes, std::size_t size);
// The format the extension names (jpg, jpeg, png, tif, tiff), or unknown.
Format format_from_extension(const std::filesystem::path& path);

// EXIF orientation: how to turn the stored image upright.
enum class Orientation : std::uint8_t {
    none = 1,             // upright already
    mirror_h = 2,         // mirror left-right
    rotate_180 = 3,       // rotate 180°
    mirror_v = 4,         // mirror top-bottom
    mirror_h_rot270 = 5,  // mirror left-right, then rotate 270° clockwise
    rotate_90 = 6,        // rotate 90° clockwise
    mirror_h_rot90 = 7,   // mirror left-right, then rotate 90° clockwise
    rotate_270 = 8,       // rotate 270° clockwise
};
// The EXIF value 1..8 as an orientation; anything else is none.
Orientation orientation_from_exif(long value);

// ---- decoded samples ----
// Sample buffers are not zero-filled when sized: a header may claim a
// photo of hundreds of megabytes that the decoder then fails on at once, and
// untouched pages cost nothing. Every sample is written before it is read.
using util::UninitAllocator;
template <class T>
using SampleVec = std::vector<T, UninitAllocator<T>>;

enum class Samples : std::uint8_t {
    u8,   // 8-bit unsigned, 0..255
    u16,  // 16-bit unsigned, 0..65535
    f32,  // 32-bit float, as stored
};
enum class Channels : std::uint8_t {
    gray = 1,        // one value per pixel
    gray_alpha = 2,  // value, alpha
    rgb = 3,         // red, green, blue
    rgba = 4,        // red, green, blue, alpha
};

// Colour coding of the decoded values (the fast thumbnail path needs sRGB).
struct Cicp {
    std::uint8_t transfer = 13;  // ITU-T H.273 transfer characteristics; 13 = sRGB
    bool full_range = true;      // false for limited (video) range
};

// An image in the sample format the codec produced, interleaved, rows top to
// bottom without padding.
struct Pixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Channels channels = Channels::rgb;
    std::variant<SampleVec<std::uint8_t>, SampleVec<std::uint16_t>, SampleVec<float>> samples;
    Cicp cicp;

    Samples format() const { return static_cast<Samples>(samples.index()); }
    bool has_alpha() const { return channels == Channels::gray_alpha || channels == Channels::rgba; }
};

// Turns an image upright (the eight EXIF orientations); width and height swap
// for the quarter turns.
void apply_orientation(Pixels& pixels, Orientation orientation);
void apply_orientation(image_buf::RgbImage& image, Orientation orientation);

// What reading yields before the conversion to linear light.
struct Stage {
    struct Encoded {
        Pixels pixels;                                  // already upright
        std::optional<std::vector<std::uint8_t>> icc;   // raw profile bytes, parsed or not
    };
    struct Linear {
        image_buf::RgbImage image;  // already linear Rec.709 (the CMYK reader)
    };
    std::variant<Encoded, Linear> form;
    // The photo's upright size when the pixels were decoded reduced (see
    // Source::reduce_to); 0 × 0 when they hold the photo at full size.
    std::uint32_t full_width = 0;
    std::uint32_t full_height = 0;

    // Converts the stage to the linear image: samples to float, alpha split
    // (premultiplied TIFF alpha divided out), float samples sanitised, profile
    // applied, any alpha composited over white. Polls `keep` once before
    // linearising. A Linear stage is returned as it is.
    Outcome<image_buf::RgbImage> finish(const std::filesystem::path& path, const KeepGoing& keep) &&;
};

// A photo kept as decoded (8- or 16-bit samples, no alpha) and turned into
// linear light a few rows at a time, for renders that stream it in bands:
// a quarter (or half) of the memory of the linear image, and each row's
// values are those Stage::finish gives.
//
// A Banded from load_arriving may still be decoding on a thread of its own:
// its rows come top to bottom, and wait() holds a caller until the rows it
// needs are there. Dropping it stops that decoding.
struct Arrival;
struct Banded {
    Pixels pixels;  // upright
    Linearize linearize;
    // 8-bit samples through a curve that acts on each value alone: the
    // linear value of each of the 256 samples, looked up instead of worked out.
    std::optional<std::array<float, 256>> byte_table;
    // The decoding still filling `pixels`; null once it was decoded whole.
    std::unique_ptr<Arrival> arrival;

    Banded();
    Banded(Banded&& other) noexcept;
    Banded& operator=(Banded&& other) noexcept;
    ~Banded();

    std::uint32_t width() const { return pixels.width; }
    std::uint32_t height() const { return pixels.height; }

    // Whether a stage's samples can be kept this way (integer samples without alpha).
    static bool takes(const Stage& stage);
    // The stage kept as it is; requires takes(stage).
    static Banded of(Stage&& stage);
    // Integer samples without alpha kept with the profile they are in.
    static Banded of(Pixels&& pixels, const std::optional<std::vector<std::uint8_t>>& icc);
    // Until rows 0..end (end exclusive) are decoded: false when the decoding
    // failed first (decoded() then says why). At once for a photo decoded whole.
    bool wait(std::size_t end) const;
    // Until the decoding ends: nothing, or its failure text for the user.
    util::Result<void, std::string> decoded() const;
    // Linear rows first..end (end exclusive) into out, width × 3 values a
    // row; the rows must be decoded (wait).
    void rows(std::size_t first, std::size_t end, std::span<float> out) const;
    // The same rows cut to columns x0..x1 (exclusive), (x1 − x0) × 3 values a row.
    void columns(std::size_t first, std::size_t end, std::size_t x0, std::size_t x1, std::span<float> out) const;
    // The whole photo in linear light, as load gives it; after decoded().
    image_buf::RgbImage linear() const;
};

// A byte source for the codec: the file itself, or bytes in memory (the PNG
// retry). `format` unknown means "recognise from the content".
struct Source {
    std::filesystem::path file;          // read when `memory` is empty
    std::vector<std::uint8_t> memory;    // the whole file, when read from memory
    Format format = Format::unknown;
    // JPEG: decode at the smallest DCT scale (1/2, 1/4, 1/8) whose long
    // side is still at least this many pixels; PNG and TIFF: decode a band of
    // rows at a time into a linear copy of this long side (where the layout
    // allows; else whole). 0 decodes at full size.
    std::uint32_t reduce_to = 0;
};

// ---- entry points ----

// Decodes one photo into linear light, inside the crash guard: a crash is
// logged as "reading {} panicked: {}" and returned as decode.damaged.
Outcome<image_buf::RgbImage> load_while(const std::filesystem::path& path, const KeepGoing& keep);

// load_while with a test that always answers true; for the command line, the
// agent and export jobs.
util::Result<image_buf::RgbImage, std::string> load(const std::filesystem::path& path);

// load, but a photo whose samples allow it stays as decoded, to be made
// linear band by band; others come as the linear image.
util::Result<std::variant<image_buf::RgbImage, Banded>, std::string> load_banded(const std::filesystem::path& path);

// load_banded, but a full-size JPEG that needs no turning and no CMYK step
// comes as soon as its header is read, its rows decoded on a thread of its
// own while the caller uses those already there (Banded::wait). A fault
// found in the rows later is the failure text Banded::decoded gives.
util::Result<std::variant<image_buf::RgbImage, Banded>, std::string> load_arriving(const std::filesystem::path& path);

// A photo decoded at a reduced size, never below `min_long_side` on its
// long side: a JPEG by DCT scaling, a PNG or TIFF a band of rows at a time
// averaged into a copy of that long side (neither its samples nor its floats
// exist whole; an interlaced PNG pass by pass), a CMYK JPEG's inks by DCT
// scaling, a CMYK TIFF's inks converted a band at a time; HEIF, layouts
// decoded whole only (a TIFF of separate planes in strips many bands tall),
// and photos too small to reduce come at full size. For previews: the pixels
// differ slightly from a full decode reduced afterwards.
struct Reduced {
    image_buf::RgbImage image;  // linear light, upright
    std::uint32_t width = 0;    // the whole photo's upright size
    std::uint32_t height = 0;
};
util::Result<Reduced, std::string> load_reduced(const std::filesystem::path& path, std::uint32_t min_long_side);

// Chooses the reader and reads the photo into a stage (no crash guard).
Outcome<Stage> read_while(const std::filesystem::path& path, const KeepGoing& keep);

// Header, limits, profile, orientation and pixels of any byte source the codec
// reads. `path` serves the side reads (the TIFF profile tag, the CMYK reader).
util::Result<std::optional<Stage>, CodecError> decode(const Source& source,
                                                      const std::filesystem::path& path,
                                                      const KeepGoing& keep);

// width × height from the file's header without decoding pixels, or nothing
// when the file cannot be opened or recognised.
std::optional<std::uint64_t> pixel_count(const std::filesystem::path& path);

// A PNG file without its cICP chunks, or none when it holds none or its chunk
// walk leaves the file (the retry for codecs that reject a cICP chunk).
std::optional<std::vector<std::uint8_t>> strip_cicp(const std::vector<std::uint8_t>& png);

// True when width and height are within the limits (pixels and side).
bool within_limits(std::uint64_t width, std::uint64_t height);

namespace detail {
// Logs "reading {path} panicked: {message}" and returns decode.damaged's text.
std::string crashed(const std::filesystem::path& path, const std::string& message);
}  // namespace detail

// Runs one piece of decoding work for `path` inside the crash guard. `work`
// returns util::Result<T, std::string>; its own failure text passes through,
// while a crash becomes decode.damaged's text and a log line naming the path.
// The photo loader, the thumbnail workers and the downscaled loader run their
// work through it.
template <class Work>
auto guarded(const std::filesystem::path& path, Work&& work) -> std::invoke_result_t<Work&> {
    using R = std::invoke_result_t<Work&>;
    // Wrapped so that the work's own failure and a crash stay apart.
    auto out = diag::guarded([&]() -> std::optional<R> { return std::optional<R>(work()); });
    if (!out) return util::fail(detail::crashed(path, out.error()));
    return std::move(**out);
}

}  // namespace decode
