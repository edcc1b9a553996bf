/*
 * Checks the save_to argument before a render and writes the finished image afterwards. check runs
 * first and yields an Output holding the path and format; the format feeds the writer settings,
 * and the Output goes to one of the two write functions. Both pass their exporter call as a lambda
 * to written_through, which takes the name, runs the call and keeps the name only on success.
 * Failures travel back as text in the Result.
 */
#include "mcp/save_to.hpp"

#include <exception>

#include <fmt/format.h>

#include "mcp/args.hpp"
#include "request/check.hpp"

namespace mcp::save_to {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view LABEL = "save_to";

}  // namespace

util::Result<std::optional<Output>, std::string> check(const Json& arguments, const fs::path& input) {
    auto text = args::string(arguments, LABEL);
    if (!text) return util::fail(std::move(text.error()));
    // Success with no Output means that nothing is to be saved, so a caller has to test both the
    // Result and the optional inside it.
    if (!*text) return std::optional<Output>();
    auto path = args::path(LABEL, **text);
    if (!path) return util::fail(std::move(path.error()));
    auto format = request::check_output(LABEL, *path, input, true);
    if (!format) return util::fail(std::move(format.error()));
    return std::optional<Output>(Output{std::move(*path), *format});
}

export_::WriteSettings plain_settings(export_::ExportFormat format, bool clean_exif, std::optional<std::uint8_t> quality) {
    export_::WriteSettings settings;
    settings.format = format;
    settings.clean_exif = clean_exif;
    settings.color_space = format == export_::ExportFormat::Jpeg ? export_::color_space::ColorSpace::Srgb
                                                                 : export_::color_space::ColorSpace::Original;
    // Only an absent quality becomes 95; a given 0 stays 0.
    settings.quality = quality.value_or(95);
    return settings;
}

namespace {

// Takes the name, runs the writer, keeps the file when it succeeds.
template <class Writer>
util::Result<fs::path, std::string> written_through(const Output& output, Writer&& writer) {
    // The name is taken before the writer runs, so a refused name costs no encoding. This error is
    // passed on as it is, without the "cannot write" prefix used below.
    auto reserved = request::reserve_output(LABEL, output.path);
    if (!reserved) return util::fail(std::move(reserved.error()));
    // Unkept, the reservation gives the name up when it goes out of scope,
    // also when the writer throws (no memory for the samples).
    util::Result<fs::path, std::string> written = util::fail(std::string());
    try {
        written = writer();
    } catch (const std::exception& e) {
        // A thrown exception is turned into the same kind of failure as a returned one, so both
        // get the path and prefix from the check that follows.
        written = util::fail(std::string(e.what()));
    }
    if (!written)
        return util::fail(fmt::format("save_to {}: cannot write: {}", request::shown(output.path), written.error()));
    return std::move(*reserved).keep();
}

}  // namespace

util::Result<fs::path, std::string> write(const Output& output, std::uint32_t width, std::uint32_t height,
                                          std::span<const float> pixels, const export_::WriteSettings& settings,
                                          const fs::path& source, const film::params::FilmParams& params) {
    // Capturing by reference is sound because written_through calls the lambda before it returns
    // and does not store it.
    return written_through(output,
                           [&] { return export_::write(output.path, width, height, pixels, settings, source, params); });
}

util::Result<fs::path, std::string> write_samples(const Output& output, std::uint32_t width, std::uint32_t height,
                                                  std::span<const std::uint8_t> samples,
                                                  const export_::SampleMaker& maker,
                                                  const export_::WriteSettings& settings, const fs::path& source,
                                                  const film::params::FilmParams& params) {
    return written_through(output, [&] {
        return export_::write_samples(output.path, width, height, samples, maker, settings, source, params);
    });
}

}  // namespace mcp::save_to
