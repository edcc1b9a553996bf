#pragma once
// The new-file rules of `save_to`: the path is checked before any photo is
// read (absolute, a JPEG or TIFF name in an existing folder, not the input,
// nothing there yet, not even a dangling link, a folder that takes new files);
// after the render the name is reserved, the photo is written through a
// temporary beside it and moved in only where nothing is, so a failed or
// killed write leaves nothing under the name.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "export/options.hpp"
#include "export/writer.hpp"
#include "film/params.hpp"
#include "mcp/tool.hpp"
#include "util/result.hpp"

namespace mcp::save_to {

// A checked output: where, and the format its extension names.
struct Output {
    std::filesystem::path path;
    export_::ExportFormat format = export_::ExportFormat::Jpeg;
};

// The `save_to` member checked against the input: none when absent or null;
// "save_to: expected a string, got {}" for another type; then the checks of
// request::check_output (label save_to, absolute path required).
util::Result<std::optional<Output>, std::string> check(const Json& arguments, const std::filesystem::path& input);

// The writer settings of a plain render: the format, sRGB for a JPEG and the
// photo's own colour space for a TIFF, the quality (95 when not given).
export_::WriteSettings plain_settings(export_::ExportFormat format, bool clean_exif, std::optional<std::uint8_t> quality);

// Takes the name (request::reserve_output) and writes the developed pixels
// with the source's metadata (export_::write); keeps the file on success.
// "save_to {}: cannot write: {}" when writing fails.
util::Result<std::filesystem::path, std::string> write(const Output& output, std::uint32_t width, std::uint32_t height,
                                                       std::span<const float> pixels,
                                                       const export_::WriteSettings& settings,
                                                       const std::filesystem::path& source,
                                                       const film::params::FilmParams& params);

// write, for the samples a streamed render made (export_::write_samples).
util::Result<std::filesystem::path, std::string> write_samples(const Output& output, std::uint32_t width,
                                                               std::uint32_t height,
                                                               std::span<const std::uint8_t> samples,
                                                               const export_::SampleMaker& maker,
                                                               const export_::WriteSettings& settings,
                                                               const std::filesystem::path& source,
                                                               const film::params::FilmParams& params);

}  // namespace mcp::save_to
