#pragma once
// The export writer: one developed photo (sRGB-encoded floats) into an 8-bit
// JPEG or an uncompressed little-endian 16-bit TIFF with its ICC profile,
// resolution, EXIF fields and XMP packet.
//
//   write: checked_path -> reserve an added name -> downscale -> metadata ->
//          target profile -> samples (row chunks in parallel) ->
//          write_tiff through file::write_with | encode_jpeg + file::write
//
// Every file lands by a rename (one that never replaces, for a reserved
// name): until then its bytes are in a hidden temporary beside it, written
// once the samples are ready or, for a JPEG written ahead, as its stripes are.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "export/color_space.hpp"
#include "export/options.hpp"
#include "file/file.hpp"
#include "film/params.hpp"
#include "util/result.hpp"

namespace metadata {
struct Metadata;
}

namespace export_ {

// The settings the writer takes.
struct WriteSettings {
    std::optional<std::uint32_t> long_side;  // downscale to this long side when set, > 0 and smaller
    std::optional<std::uint32_t> dpi;        // resolution written; none writes none of its own
    ExportFormat format = ExportFormat::Jpeg;
    bool clean_exif = false;                 // leave the source's EXIF out
    bool instagram = false;                  // read no source metadata at all
    color_space::ColorSpace color_space = color_space::ColorSpace::Srgb;  // settled
    std::uint8_t quality = 95;               // JPEG quality

    bool operator==(const WriteSettings&) const = default;
};

// What the encoders and metadata builders are told about the samples.
struct SampleInfo {
    std::optional<std::string> profile_name;  // the target profile's description; none for sRGB
    std::optional<std::uint32_t> dpi;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool srgb = true;  // no conversion made, the built-in sRGB profile embedded
};

// Writes the photo to `path` and returns the path written, or an error text
// (export.wrong_extension, export.file_exists, export.profile_failed, an I/O
// text, "TIFF: ..." or "JPEG: ..."). `source` is the photo the pixels were
// developed from (its metadata is carried over); `params` become the
// program's XMP block and the EXIF description. Refuses to write over the
// source photo itself (export.same_as_source). Pixels must be width *
// height * 3 values, at least 1 x 1; anything else is refused with a text.
util::Result<std::filesystem::path, std::string> write(const std::filesystem::path& path,
                                                       std::uint32_t width, std::uint32_t height,
                                                       std::vector<float> pixels,
                                                       const WriteSettings& settings,
                                                       const std::optional<std::filesystem::path>& source,
                                                       const film::params::FilmParams& params);
// The same for borrowed pixels (copied only when downscaling).
util::Result<std::filesystem::path, std::string> write(const std::filesystem::path& path,
                                                       std::uint32_t width, std::uint32_t height,
                                                       std::span<const float> pixels,
                                                       const WriteSettings& settings,
                                                       const std::optional<std::filesystem::path>& source,
                                                       const film::params::FilmParams& params);

struct JpegPieces;

// A JPEG's stripes compressed while a streamed render still makes the rows
// below them, on the pool beside it; the encoder then only adds the first
// stripe (the one with the metadata) and joins them. Not thread-safe: one
// render tells it its rows.
struct EarlyStripes {
    explicit EarlyStripes(std::uint8_t quality);
    ~EarlyStripes();  // waits for the stripes being compressed
    EarlyStripes(const EarlyStripes&) = delete;
    EarlyStripes& operator=(const EarlyStripes&) = delete;

    // Rows 0..rows of a width × height photo's samples (3 bytes a pixel,
    // `samples` its first row) are final: starts each stripe they complete.
    // The samples must stay until wait().
    void rows_final(const std::uint8_t* samples, std::uint32_t width, std::uint32_t height, std::uint32_t rows);
    // Until every stripe started is compressed.
    void wait();

    // Writes the file while the stripes are compressed, so that once the
    // render ends little is left to write and flush: `header` gives the
    // file's first bytes (the headers, up to the first stripe's data) from
    // the samples' first row, called once on a thread of its own when the
    // first stripe is compressed; each stripe's data follows in order as it
    // is. Before the first rows only (else the file is dropped).
    using Header = std::function<util::Result<std::vector<std::uint8_t>, std::string>(const std::uint8_t* samples)>;
    void write_ahead(const std::filesystem::path& path, file::Streamed file, Header header);
    // Once the encoder has made the whole file as `pieces`: the file written
    // ahead for `path`, completed with the pieces it lacks and landed (true);
    // false when none was, or what was written is not the pieces' start (its
    // temporary is then removed and the caller writes the pieces itself).
    file::IoResult<bool> finish_ahead(const std::filesystem::path& path, const JpegPieces& pieces);

    struct State;
    std::unique_ptr<State> state;
};

// The source photo's metadata, read on a thread of its own while the
// render runs instead of after it.
struct SourceMetadata;

// Samples made a band at a time, for a render that streams into the file:
// the target profile is settled before the first band.
struct SampleMaker {
    std::optional<color_space::TargetProfile> target;  // none: sRGB, no conversion
    std::optional<Converter> converter;
    int bits = 8;
    // For a JPEG: its stripes, compressed as the render makes their rows.
    std::shared_ptr<EarlyStripes> early;
    // The source's metadata for the file, when it carries any.
    std::shared_ptr<SourceMetadata> metadata;

    // The maker for a file of these settings developed from `source`.
    static util::Result<SampleMaker, std::string> for_file(const WriteSettings& settings,
                                                           const std::optional<std::filesystem::path>& source);
    // values (sRGB-encoded floats) as samples into out, bits / 8 bytes a
    // value; the same bytes samples() gives for them.
    util::Result<void, std::string> put(std::span<const float> values, std::span<std::uint8_t> out) const;
    // Starts reading the source's metadata on a thread of its own, for the
    // file written once the render ends: opening the metadata library and
    // reading take a few milliseconds that would otherwise follow the render,
    // and would slow the photo's decoding if they ran beside its start.
    void read_metadata() const;
    // For a JPEG streamed by a render: its file opened at `path` now and
    // written while the render runs, from the same bytes write_samples would
    // write for these arguments (which it then finishes). Nothing happens for
    // a path write_samples would change or refuse, or a folder that cannot
    // take the file now: write_samples then writes it whole, as without.
    void write_ahead(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                     const WriteSettings& settings, const std::optional<std::filesystem::path>& source,
                     const film::params::FilmParams& params) const;
    // The same for a short run on the calling thread alone (a render's run
    // of pixels while it is still in cache).
    util::Result<void, std::string> put_run(std::span<const float> values, std::span<std::uint8_t> out) const;
};

// write, for samples a maker made of width × height pixels: long_side is
// not applied (the samples are written at their size).
util::Result<std::filesystem::path, std::string> write_samples(const std::filesystem::path& path,
                                                               std::uint32_t width, std::uint32_t height,
                                                               std::span<const std::uint8_t> samples,
                                                               const SampleMaker& maker,
                                                               const WriteSettings& settings,
                                                               const std::optional<std::filesystem::path>& source,
                                                               const film::params::FilmParams& params);

struct CheckedPath {
    std::filesystem::path path;
    bool extension_added = false;
};

// The path to write for a format: unchanged when its extension suits the
// format; with "jpg"/"tif" put in place when it has no usable extension;
// export.wrong_extension when it has another one.
util::Result<CheckedPath, std::string> checked_path(const std::filesystem::path& path, ExportFormat format);

// The floats as 8- or 16-bit samples (16-bit little-endian), converted into
// the target profile first when one is given. Chunks of 4096 pixels run in
// parallel; the result does not depend on the split.
util::Result<std::vector<std::uint8_t>, std::string> samples(std::span<const float> pixels,
                                                             const std::optional<color_space::TargetProfile>& target,
                                                             int bits);

// One float quantised: clamped to 0..1 (NaN 0), scaled, halves away from zero.
std::uint16_t quantise(float value, int bits);

// Rows per TIFF strip for a width: max(1, 262144 / max(row bytes, 1)).
std::uint32_t rows_per_strip(std::uint32_t width, int bits);

// The whole TIFF file in memory (little-endian, uncompressed, one directory
// with EXIF and GPS sub-directories), or "TIFF: ..." on a writer failure.
util::Result<std::vector<std::uint8_t>, std::string> tiff_bytes(const SampleInfo& info,
                                                                std::span<const std::uint8_t> samples, int bits,
                                                                std::span<const std::uint8_t> icc,
                                                                const metadata::Metadata& meta);

// Writes the TIFF into an open file (a descriptor from file::write_with).
file::IoResult<void> write_tiff(int fd, const SampleInfo& info, std::span<const std::uint8_t> samples, int bits,
                                std::span<const std::uint8_t> icc, const metadata::Metadata& meta);

// The JPEG bytes: SOI, JFIF APP0, EXIF APP1, ICC APP2, XMP APP1, then the
// image; or "JPEG: ..." on an encoder failure.
// `early`: stripes already compressed from these samples (at this quality),
// taken where they fit.
util::Result<std::vector<std::uint8_t>, std::string> encode_jpeg(const SampleInfo& info,
                                                                 std::span<const std::uint8_t> samples,
                                                                 std::uint8_t quality,
                                                                 std::span<const std::uint8_t> icc,
                                                                 const metadata::Metadata& meta,
                                                                 EarlyStripes* early = nullptr);

// A JPEG's bytes as the encoder made them: the headers, each stripe's data
// and the markers between them, in file order, for a file written without
// joining them first.
struct JpegPieces {
    std::vector<std::vector<std::uint8_t>> owned;      // what `spans` point into
    std::vector<std::span<const std::uint8_t>> spans;  // in file order
    std::vector<std::uint8_t> joined() const;
};

// encode_jpeg's bytes, in pieces.
util::Result<JpegPieces, std::string> encode_jpeg_pieces(const SampleInfo& info,
                                                         std::span<const std::uint8_t> samples,
                                                         std::uint8_t quality, std::span<const std::uint8_t> icc,
                                                         const metadata::Metadata& meta,
                                                         EarlyStripes* early = nullptr);

// The first bytes of encode_jpeg_pieces' file when its samples are striped
// (photos taller than a stripe): the headers, up to the first stripe's data.
// `samples` is the photo's first row.
util::Result<std::vector<std::uint8_t>, std::string> jpeg_headers(const SampleInfo& info, const std::uint8_t* samples,
                                                                  std::uint8_t quality, std::span<const std::uint8_t> icc,
                                                                  const metadata::Metadata& meta);

// An I/O error's display text.
std::string io_err(const file::IoError& error);

}  // namespace export_
