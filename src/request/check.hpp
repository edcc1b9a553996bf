#pragma once
// Input and output checks of the command line and the agent tools, made
// before a photo is read or a file is written. Every refusal is one English
// sentence that names the path (as text, bytes that are not UTF-8 replaced)
// and says what to do; nothing here ends the program.
//
// `label` is the caller's name for the output argument and the first word of
// its messages: "output" on the command line, "save_to" for the agent tools.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "decode/decode.hpp"
#include "export/options.hpp"
#include "file/file.hpp"
#include "image_buf/image_buf.hpp"
#include "util/result.hpp"

namespace request {

// The photo extensions a single render accepts, in message order.
inline constexpr std::array<std::string_view, 8> INPUT_EXTENSIONS = {"jpg", "jpeg", "tif",  "tiff",
                                                                     "png", "heic", "heif", "hif"};

// A path as messages show it: its text, bytes that are not UTF-8 replaced.
std::string shown(const std::filesystem::path& path);

// The extension of the last component in ASCII lower case: the text after
// its last dot when that dot is not the first character; empty otherwise.
std::string extension_of(const std::filesystem::path& path);

// An existing regular file (links followed) that is no RAW file and has one
// of INPUT_EXTENSIONS. Texts: "input {}: no such file", the RAW refusal,
// "input {}: Kavrik opens JPEG, TIFF, PNG or HEIC ({list}), not .{ext}".
util::Result<void, std::string> check_input(const std::filesystem::path& path);

// check_input, then one decode into linear light that is never cancelled;
// a decoding error gives "input {}: cannot read the image: {}".
util::Result<image_buf::RgbImage, std::string> load_input(const std::filesystem::path& path);
// The same, but a photo whose samples allow it stays as decoded, to be made
// linear band by band, and may still be decoding (decode::load_arriving):
// a late fault is Banded::decoded's text, shown through cannot_read.
util::Result<std::variant<image_buf::RgbImage, decode::Banded>, std::string> load_input_banded(
    const std::filesystem::path& path);
// "input {}: cannot read the image: {why}".
std::string cannot_read(const std::filesystem::path& path, const std::string& why);

// The output format from the extension, checked in this order: not the
// input; a JPEG or TIFF extension; absolute when `must_be_absolute`; an
// existing folder (the current one for a bare name); nothing at the path
// itself (links not followed); a folder that can take a new file ("{} {}:
// cannot write: {}").
util::Result<export_::ExportFormat, std::string> check_output(std::string_view label,
                                                              const std::filesystem::path& output,
                                                              const std::filesystem::path& input,
                                                              bool must_be_absolute);

// A .cube name (any case) in an existing folder. An existing file there is
// fine: the table replaces it.
util::Result<void, std::string> check_cube(const std::filesystem::path& path);

// Takes the output name (file::Reserved: nothing is created under it until
// the file is written whole). "{} {}: the file already exists, choose
// another name" when anything is there, "{} {}: cannot write: {}" for any
// other failure (a folder that cannot take a new file).
util::Result<file::Reserved, std::string> reserve_output(std::string_view label, const std::filesystem::path& path);

// The checked file options; absent texts stay absent.
struct FileOptions {
    std::optional<std::uint8_t> quality;     // JPEG quality, 60..100
    std::optional<std::uint32_t> long_side;  // pixels, 256..8192
};

inline constexpr std::int64_t QUALITY_MIN = 60;
inline constexpr std::int64_t QUALITY_MAX = 100;
inline constexpr std::int64_t LONG_SIDE_MIN = 256;
inline constexpr std::int64_t LONG_SIDE_MAX = 8192;

// Quality, then long side, each a whole number in range; the first refusal
// is returned ("quality: {} is out of range (60 to 100)", ...).
util::Result<FileOptions, std::string> file_options(const std::optional<std::string>& quality,
                                                    const std::optional<std::string>& long_side);

// An optional sign and one or more decimal digits within the signed 64-bit
// range; anything else gives "{name}: expected a whole number, got \"{text}\"".
util::Result<std::int64_t, std::string> whole(std::string_view name, std::string_view text);

// "quality has no effect on a TIFF" when a quality was given for a TIFF.
std::optional<std::string> quality_note(export_::ExportFormat format, bool quality_given);

}  // namespace request
