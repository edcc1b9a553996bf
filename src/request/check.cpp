/*
 * Turns paths and option texts into checked values, or into a refusal text carried by
 * util::Result. Both loaders run check_input before they decode, so the decoder is handed only a
 * path that was an existing file with an accepted extension. For output, check_output judges the
 * name and folder, and reserve_output then takes the name itself, because another file can appear
 * between the two. No state is kept between calls: each check asks the file system again. The file
 * queries made here use the error_code forms and do not throw on a file system error; a failed
 * query counts as "not there".
 */
#include "request/check.hpp"

#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include "decode/decode.hpp"
#include "decode/gather.hpp"
#include "util/text.hpp"

namespace request {

namespace fs = std::filesystem;

namespace {

// Takes any container of texts, since the arrays passed in differ in length and therefore in type.
// {"jpg", "jpeg"} becomes ".jpg, .jpeg".
std::string dotted(auto const& extensions) {
    std::string list;
    for (std::string_view e : extensions) {
        if (!list.empty()) list += ", ";
        list += '.';
        list += e;
    }
    return list;
}

// The folder that would hold the path: its parent, or the current folder.
fs::path holding_folder(const fs::path& path) {
    // A bare name such as photo.jpg has an empty parent, and an empty path is no directory, so
    // without the "." it would be refused for a missing folder.
    fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Links are followed, so a link to a folder counts as one. An error, such as a parent that may not
// be searched, gives false.
bool is_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

}  // namespace

std::string shown(const fs::path& path) { return util::text::lossy_utf8(path.native()); }

std::string extension_of(const fs::path& path) {
    fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") return {};
    const std::string& text = name.native();
    std::size_t dot = text.rfind('.');
    // A leading dot marks a hidden file, so ".jpg" has no extension. "a.tar.JPG" gives "jpg", and
    // "photo." gives an empty text because nothing follows the dot.
    if (dot == std::string::npos || dot == 0) return {};
    return util::text::ascii_lower(std::string_view(text).substr(dot + 1));
}

util::Result<void, std::string> check_input(const fs::path& path) {
    std::error_code ec;
    // Comes first so that a mistyped path is reported as missing rather than judged by its
    // extension. A folder gets the same answer, as it is not a regular file.
    if (!fs::is_regular_file(path, ec)) return util::fail(fmt::format("input {}: no such file", shown(path)));
    // Asked before the extension list, so that a RAW gets the advice to export it and not the
    // general list of formats.
    if (decode::is_raw(path)) {
        return util::fail(fmt::format(
            "input {}: this is a RAW. Kavrik works on developed photos: export it as a 16-bit TIFF or a JPEG "
            "from your developer and use that",
            shown(path)));
    }
    std::string ext = extension_of(path);
    for (std::string_view accepted : INPUT_EXTENSIONS) {
        // extension_of has already lowered the text, so IMG.JPG matches "jpg" by plain comparison.
        if (ext == accepted) return {};
    }
    return util::fail(fmt::format("input {}: Kavrik opens JPEG, TIFF, PNG or HEIC ({}), not .{}", shown(path),
                                  dotted(INPUT_EXTENSIONS), shown(fs::path(ext))));
}

util::Result<image_buf::RgbImage, std::string> load_input(const fs::path& path) {
    // A refusal from check_input already names the path and is passed on unchanged; only the
    // decoder's own text below needs the wrapping of cannot_read.
    if (auto checked = check_input(path); !checked) return util::fail(std::move(checked.error()));
    auto decoded = decode::load(path);
    if (!decoded) return util::fail(cannot_read(path, decoded.error()));
    return std::move(*decoded);
}

util::Result<std::variant<image_buf::RgbImage, decode::Banded>, std::string> load_input_banded(const fs::path& path) {
    if (auto checked = check_input(path); !checked) return util::fail(std::move(checked.error()));
    auto decoded = decode::load_arriving(path);
    if (!decoded) return util::fail(cannot_read(path, decoded.error()));
    return std::move(*decoded);
}

std::string cannot_read(const fs::path& path, const std::string& why) {
    return fmt::format("input {}: cannot read the image: {}", shown(path), why);
}

util::Result<export_::ExportFormat, std::string> check_output(std::string_view label, const fs::path& output,
                                                              const fs::path& input, bool must_be_absolute) {
    // Tested before the existence check further down, which would otherwise answer with the less
    // helpful "already exists" when the output is the input.
    if (file::same_file(output, input)) return util::fail(fmt::format("{} must not be the input", label));
    auto format = export_::format_from_path(output);
    if (!format) {
        // This list only feeds the message; format_from_path decides what is accepted, so a change
        // there must be repeated here.
        static constexpr std::array<std::string_view, 4> OUTPUT_EXTENSIONS = {"jpg", "jpeg", "tif", "tiff"};
        return util::fail(fmt::format("{} {}: use a JPEG or TIFF extension ({})", label, shown(output),
                                      dotted(OUTPUT_EXTENSIONS)));
    }
    if (must_be_absolute && !output.native().starts_with('/')) {
        return util::fail(fmt::format("{} {}: must be an absolute path", label, shown(output)));
    }
    if (!is_folder(holding_folder(output))) {
        return util::fail(fmt::format("{} {}: the folder does not exist", label, shown(output)));
    }
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is missing still counts as a
    // taken name.
    if (fs::exists(fs::symlink_status(output, ec))) {
        return util::fail(fmt::format("{} {}: the file already exists, choose another name", label, shown(output)));
    }
    // Refused now rather than after a render of a minute.
    if (auto open = file::can_create_in(holding_folder(output)); !open) {
        return util::fail(fmt::format("{} {}: cannot write: {}", label, shown(output), open.error().message));
    }
    return *format;
}

util::Result<void, std::string> check_cube(const fs::path& path) {
    // The comparison is with the lowered extension, so Look.CUBE passes, while a file called just
    // ".cube" has no extension and is refused.
    if (extension_of(path) != "cube") return util::fail(fmt::format("output {}: a LUT is a .cube file", shown(path)));
    if (!is_folder(holding_folder(path))) {
        return util::fail(fmt::format("output {}: the folder does not exist", shown(path)));
    }
    return {};
}

util::Result<file::Reserved, std::string> reserve_output(std::string_view label, const fs::path& path) {
    auto reserved = file::Reserved::exact(path);
    if (reserved) return std::move(*reserved);
    // A file that appeared after check_output ran is reported in the same words as one found by
    // it.
    if (reserved.error().kind == file::ErrorKind::AlreadyExists) {
        return util::fail(fmt::format("{} {}: the file already exists, choose another name", label, shown(path)));
    }
    return util::fail(fmt::format("{} {}: cannot write: {}", label, shown(path), reserved.error().message));
}

util::Result<std::int64_t, std::string> whole(std::string_view name, std::string_view text) {
    auto refuse = [&] { return util::fail(fmt::format("{}: expected a whole number, got \"{}\"", name, text)); };
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty()) return refuse();
    // The scan has to come before the parse: without it "+-5" would lose its plus sign below and
    // be read as -5.
    for (char c : digits) {
        if (c < '0' || c > '9') return refuse();
    }
    // from_chars takes a '-' but not a '+', so parse from the digits or the '-'.
    std::string_view parsed = text.front() == '+' ? digits : text;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), value);
    // Digits alone can still overflow: 9223372036854775808 is one above the largest value, sets ec
    // and gets the same refusal as text that is no number.
    if (ec != std::errc() || end != parsed.data() + parsed.size()) return refuse();
    return value;
}

util::Result<FileOptions, std::string> file_options(const std::optional<std::string>& quality,
                                                    const std::optional<std::string>& long_side) {
    FileOptions options;
    if (quality) {
        auto n = whole("quality", *quality);
        if (!n) return util::fail(std::move(n.error()));
        // The range is tested on the 64-bit value, before the cast. Cast first, 316 would wrap to
        // 60 in eight bits and pass as a valid quality.
        if (*n < QUALITY_MIN || *n > QUALITY_MAX) {
            return util::fail(fmt::format("quality: {} is out of range ({} to {})", *n, QUALITY_MIN, QUALITY_MAX));
        }
        options.quality = static_cast<std::uint8_t>(*n);
    }
    if (long_side) {
        auto n = whole("long_side", *long_side);
        if (!n) return util::fail(std::move(n.error()));
        if (*n < LONG_SIDE_MIN || *n > LONG_SIDE_MAX) {
            return util::fail(
                fmt::format("long_side: {} is out of range ({} to {})", *n, LONG_SIDE_MIN, LONG_SIDE_MAX));
        }
        options.long_side = static_cast<std::uint32_t>(*n);
    }
    return options;
}

// A note and not a refusal: the caller gets a text to show, or nothing, and the format stays as it
// was.
std::optional<std::string> quality_note(export_::ExportFormat format, bool quality_given) {
    if (format == export_::ExportFormat::Tiff16 && quality_given) return std::string("quality has no effect on a TIFF");
    return std::nullopt;
}

}  // namespace request
