#pragma once
// Export jobs: one photo exported with one set of options to one
// destination, moved through three stages by the export pipeline:
//
//   read (decode or take the given image, fit)  -> Read
//   render (develop, compose an Instagram canvas) -> Rendered
//   write (name, reserve, export_::write)        -> the written path
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "decode/decode.hpp"
#include "export/engine.hpp"
#include "export/options.hpp"
#include "file/file.hpp"
#include "film/params.hpp"
#include "image_buf/image_buf.hpp"
#include "util/result.hpp"

namespace export_::job {

// Where the file goes.
struct Destination {
    enum class Kind : std::uint8_t {
        Path,      // write to this path; the writer completes a missing extension
        FreeName,  // the first free name derived from this path
        Folder,    // named from the template into this folder (none: the source's folder)
    };
    Kind kind = Kind::Folder;
    std::optional<std::filesystem::path> path;  // the path, or the folder (none for the source's)

    static Destination to_path(std::filesystem::path p) { return {Kind::Path, std::move(p)}; }
    static Destination free_name(std::filesystem::path p) { return {Kind::FreeName, std::move(p)}; }
    static Destination folder(std::optional<std::filesystem::path> f) { return {Kind::Folder, std::move(f)}; }
};

// The read stage's result.
struct Read {
    image_buf::SharedImage image;               // already fitted; null when `kept` holds the photo
    // The photo as decoded, made linear band by band as it renders, when
    // nothing had to be fitted and the samples allow it. A plain JPEG may
    // still be decoding on a thread of its own (decode::load_arriving).
    std::shared_ptr<decode::Banded> kept;
    std::array<std::uint32_t, 2> size = {0, 0};  // as decoded, before fitting
};

// The render stage's result.
struct Rendered {
    std::vector<float> pixels;  // interleaved RGB, sRGB-encoded, not clamped
    // Set when the processor streamed the photo straight into the file's
    // samples (pixels is then empty): what made them, and the samples.
    std::optional<SampleMaker> maker;
    decode::SampleVec<std::uint8_t> samples;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::array<std::uint32_t, 2> size = {0, 0};  // the decoded photo's size, for {size}
};

// Why a render failed.
struct RenderFailure {
    std::string text;
    // The photo's decoding failed, as the bands read rows it had not
    // decoded: the read stage's failure, met late.
    bool reading = false;
};

// One photo x one export. Moved from stage to stage, never shared.
struct Job {
    Destination destination;
    std::filesystem::path source;            // the source photo
    image_buf::SharedImage image;            // already decoded by the caller; null: decode source
    options::ExportOptions options;
    film::params::FilmParams params;
    std::uint32_t seed = 0;                  // the photo's resolved grain seed
    std::optional<std::string> style;        // applied style's name, for {style}
    std::optional<std::string> preset;       // export preset's name, for {preset}

    // The given image or the decoded source, fitted (decoder texts as they are).
    util::Result<Read, std::string> read() const;
    // Develops the fitted image with the seed fixed. Fails when the
    // processor runs out of memory or the photo still decoding turns out
    // damaged (then `reading`, with the decoder's text).
    util::Result<Rendered, RenderFailure> render(Read read, engine::Renderer& renderer) const;
    // Names, reserves and writes the file; the written path or an error text.
    util::Result<std::filesystem::path, std::string> write(Rendered rendered) const;
};

// The key values for a source: the stem ("kavrik" when there is none or it
// is not UTF-8), the stock's slug, the format key, the grain ISO, push,
// shot_ev, the style and the size; no preset.
options::NameParts name_parts(const std::filesystem::path& source, const film::params::FilmParams& params,
                              const std::optional<std::string>& style, std::array<std::uint32_t, 2> size);

// The image fitted to the options: to the Instagram canvas's place, or to the
// long side; never enlarged (the same shared image when nothing changes).
util::Result<image_buf::SharedImage, std::string> fit(const image_buf::SharedImage& image,
                                                      const options::ExportOptions& options);

// Develops a fitted image (grain 1.5 times larger and composed onto the
// canvas for Instagram). `size` is the decoded photo's size.
Rendered develop_fitted(const image_buf::SharedImage& image, std::array<std::uint32_t, 2> size,
                        const options::ExportOptions& options, const film::params::FilmParams& params,
                        std::uint32_t seed, engine::Renderer& renderer);

// fit, then develop_fitted.
util::Result<Rendered, std::string> develop(const image_buf::SharedImage& image,
                                            const options::ExportOptions& options,
                                            const film::params::FilmParams& params, std::uint32_t seed,
                                            engine::Renderer& renderer);

// The first free name from a path (photo.jpg, photo 1.jpg, photo 2.jpg, ...),
// reserved (file::Reserved); "{path}: {system text}" on any error but "exists".
util::Result<std::pair<std::filesystem::path, file::Reserved>, std::string> reserve(
    const std::filesystem::path& path);

}  // namespace export_::job
