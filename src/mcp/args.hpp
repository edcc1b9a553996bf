#pragma once
// The argument readers every tool shares. Each takes the call's arguments
// (any JSON value) and gives its value or one short English error text that
// names the member and shows the refused value as compact JSON.
//
// Shared rules: arguments that are not an object count as an object without
// members; a member whose value is null counts as absent; a whole number is
// a JSON integer that fits a signed 64-bit integer (90.0 and 1e2 are not).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/options.hpp"
#include "mcp/tool.hpp"
#include "request/check.hpp"
#include "request/request.hpp"
#include "util/result.hpp"

namespace mcp::args {

// The member's value, or null when it is absent or null (or the arguments
// are not an object).
const Json* member(const Json& arguments, std::string_view key);

// The value as a whole number, or none.
std::optional<std::int64_t> whole(const Json& value);

// "{key}: expected {what}, got {value as compact JSON}".
std::string expected(std::string_view key, std::string_view what, const Json& value);

// The texts of the readers below, for tools that read members of their own.
std::string expected_string(std::string_view key, const Json& value);  // "a string"
std::string out_of_range(std::string_view key, std::string_view value, std::int64_t low, std::int64_t high);

// A string member: none when absent.
util::Result<std::optional<std::string>, std::string> string(const Json& arguments, std::string_view key);

// A boolean member: false when absent.
util::Result<bool, std::string> flag(const Json& arguments, std::string_view key);

// A whole number from 64 to 2048: `fallback` when absent.
inline constexpr std::int64_t SMALLEST_SIZE = 64;
inline constexpr std::int64_t LARGEST_SIZE = 2048;
util::Result<std::uint32_t, std::string> size(const Json& arguments, std::string_view key, std::uint32_t fallback);

// A path text as it is, refused when it holds a NUL character (the system
// would read the path only up to it, not the path that was checked).
util::Result<std::filesystem::path, std::string> path(std::string_view key, const std::string& text);

// `input`: required; a path that request::check_input accepts (a relative
// path is relative to the server's working folder).
util::Result<std::filesystem::path, std::string> input_path(const Json& arguments);

// `style`: a text beginning with "/" (a style file), or a name without "/"
// that is no regular file in the working folder (a saved style's name).
util::Result<std::optional<std::string>, std::string> style(const Json& arguments);

// A setting pair: (key, value text).
using Pairs = std::vector<std::pair<std::string, std::string>>;

// `settings`: an object of numbers and strings, as pairs in ascending byte
// order of the keys; numbers become their JSON text (70, 70.5, 70.0).
util::Result<Pairs, std::string> settings(const Json& arguments);

// `quality` (60 to 100) and `long_side` (256 to 8192), each optional.
util::Result<request::FileOptions, std::string> file_options(const Json& arguments);

// `instagram`: none when absent or false; true or an object gives the
// default export options with the Instagram layout on, changed by the
// object's canvas, background and border. Refuses quality, long_side,
// clean_exif, crop and a TIFF file_format beside it.
util::Result<std::optional<export_::options::ExportOptions>, std::string> instagram(const Json& arguments);

// `stock`, `style` and `settings` built into one edit by request::build.
util::Result<request::Built, std::string> build_params(const Json& arguments);

// The JSON Schema of `settings` and of `instagram` (its description names
// what is written, e.g. "`save_to` (a .jpg)").
Json settings_schema();
Json instagram_schema(std::string_view what);

}  // namespace mcp::args
