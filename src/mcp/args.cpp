/*
 * Turns the JSON arguments of a tool call into typed values, or into the text of the first error
 * found. The readers of named members go through member, which folds absent, null and non-object
 * arguments into one null pointer, so a reader only decides what absence means: a default, nothing
 * or an error. build_params joins the stock, style and settings readers into one request.
 * file_options and instagram both shape the written file, and instagram refuses the members
 * file_options reads. The schema functions describe what settings and instagram accept, so they
 * have to change together with those readers.
 */
#include "mcp/args.hpp"

#include <limits>

#include <fmt/format.h>

namespace mcp::args {

namespace fs = std::filesystem;

namespace {

// The same limit stands as 15 in the error text of instagram and as "maximum" in instagram_schema;
// the three have to agree.
constexpr float BORDER_MAX = 15.0f;

}  // namespace

// The pointer leads into `arguments` and is not a copy, so it is good only while that value lives
// unchanged.
const Json* member(const Json& arguments, std::string_view key) {
    if (!arguments.is_object()) return nullptr;
    auto it = arguments.find(key);
    // A null counts as absent, so {"quality": null} keeps the default instead of failing as a
    // wrong type.
    if (it == arguments.end() || it->is_null()) return nullptr;
    return &*it;
}

std::optional<std::int64_t> whole(const Json& value) {
    // Comes first because is_number_integer is also true for unsigned values, and reading a large
    // one as signed would wrap: 18446744073709551615 would become -1. Here it gives none.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

// For "quality", "a whole number" and 90.5 this gives "quality: expected a whole number, got
// 90.5".
std::string expected(std::string_view key, std::string_view what, const Json& value) {
    return fmt::format("{}: expected {}, got {}", key, what, compact(value));
}

std::string expected_string(std::string_view key, const Json& value) { return expected(key, "a string", value); }

std::string out_of_range(std::string_view key, std::string_view value, std::int64_t low, std::int64_t high) {
    return fmt::format("{}: {} is out of range ({} to {})", key, value, low, high);
}

// The two layers tell three cases apart: an error for a wrong type, a success holding nothing for
// an absent member, and a success holding the text.
util::Result<std::optional<std::string>, std::string> string(const Json& arguments, std::string_view key) {
    const Json* value = member(arguments, key);
    if (value == nullptr) return std::optional<std::string>();
    if (!value->is_string()) return util::fail(expected_string(key, *value));
    return std::optional<std::string>(value->get<std::string>());
}

util::Result<bool, std::string> flag(const Json& arguments, std::string_view key) {
    const Json* value = member(arguments, key);
    if (value == nullptr) return false;
    // Nothing is converted: 1 and "true" are refused like any other value that is not a JSON
    // boolean.
    if (!value->is_boolean()) return util::fail(expected(key, "true or false", *value));
    return value->get<bool>();
}

namespace {

// A whole number in [low, high], or its error text.
util::Result<std::int64_t, std::string> whole_in(std::string_view key, const Json& value, std::int64_t low,
                                                 std::int64_t high) {
    // The type is tested before the range, so with 60 to 100 a 90.5 is "expected a whole number"
    // and a 300 is "out of range".
    auto n = whole(value);
    if (!n) return util::fail(expected(key, "a whole number", value));
    if (*n < low || *n > high) return util::fail(out_of_range(key, std::to_string(*n), low, high));
    return *n;
}

}  // namespace

util::Result<std::uint32_t, std::string> size(const Json& arguments, std::string_view key, std::uint32_t fallback) {
    const Json* value = member(arguments, key);
    // The fallback is returned as it is, without the range test.
    if (value == nullptr) return fallback;
    auto n = whole_in(key, *value, SMALLEST_SIZE, LARGEST_SIZE);
    if (!n) return util::fail(std::move(n.error()));
    // The value lies between 64 and 2048 here, so the narrower type loses nothing.
    return static_cast<std::uint32_t>(*n);
}

util::Result<fs::path, std::string> path(std::string_view key, const std::string& text) {
    if (text.find('\0') != std::string::npos) return util::fail(fmt::format("{}: a path cannot hold a NUL character", key));
    return fs::path(text);
}

util::Result<fs::path, std::string> input_path(const Json& arguments) {
    const Json* value = member(arguments, "input");
    if (value == nullptr) return util::fail(std::string("input is required"));
    if (!value->is_string()) return util::fail(expected_string("input", *value));
    // path runs before check_input, so the check never sees a text with a NUL in it and judges the
    // same path that is returned.
    auto input = path("input", value->get_ref<const std::string&>());
    if (!input) return input;
    if (auto checked = request::check_input(*input); !checked) return util::fail(std::move(checked.error()));
    return input;
}

util::Result<std::optional<std::string>, std::string> style(const Json& arguments) {
    auto text = string(arguments, "style");
    // An error and an absent style both go back unchanged; below, there is a text to judge.
    if (!text || !*text) return text;
    const std::string& given = **text;
    auto refuse = [&] {
        return util::fail(fmt::format(
            "{}: a style file must be given as an absolute path (a name that is also a file in the working folder "
            "counts as a path)",
            given));
    };
    // An absolute path is tested only for a NUL here, not for whether the file exists, and goes
    // back as text like a name does.
    if (given.starts_with('/')) {
        if (auto checked = path("style", given); !checked) return util::fail(std::move(checked.error()));
        return text;
    }
    // Any other slash makes it a relative path: "looks/soft" and "./soft" are both refused.
    if (given.find('/') != std::string::npos) return refuse();
    std::error_code ec;
    // A bare name that is also a file here could mean either, so it is refused. The NUL test comes
    // first because the system would look up only the part before it. With ec a failed lookup does
    // not throw and counts as no file.
    if (given.find('\0') == std::string::npos && fs::is_regular_file(fs::path(given), ec)) return refuse();
    return text;
}

util::Result<Pairs, std::string> settings(const Json& arguments) {
    const Json* value = member(arguments, "settings");
    if (value == nullptr) return Pairs();
    if (!value->is_object()) return util::fail(std::string("settings must be an object"));
    Pairs pairs;
    // The object keeps its members sorted by key, bytewise, the last of two
    // equal keys having won.
    for (auto it = value->begin(); it != value->end(); ++it) {
        // {"push": 1, "format": "medium"} gives ("format", "medium"), then ("push", "1"). The keys
        // are not checked against the known controls here. A null is refused, unlike a null member
        // of the arguments themselves.
        if (it->is_string()) pairs.emplace_back(it.key(), it->get<std::string>());
        else if (it->is_number()) pairs.emplace_back(it.key(), compact(*it));
        else return util::fail(expected(it.key(), "a number or a string", *it));
    }
    return pairs;
}

// A member that is not given leaves its field at the value FileOptions starts with.
util::Result<request::FileOptions, std::string> file_options(const Json& arguments) {
    request::FileOptions options;
    if (const Json* quality = member(arguments, "quality")) {
        auto n = whole_in("quality", *quality, request::QUALITY_MIN, request::QUALITY_MAX);
        if (!n) return util::fail(std::move(n.error()));
        // The range test has to come before this cast: as a byte, 300 would turn into 44.
        options.quality = static_cast<std::uint8_t>(*n);
    }
    if (const Json* long_side = member(arguments, "long_side")) {
        auto n = whole_in("long_side", *long_side, request::LONG_SIDE_MIN, request::LONG_SIDE_MAX);
        if (!n) return util::fail(std::move(n.error()));
        options.long_side = static_cast<std::uint32_t>(*n);
    }
    return options;
}

util::Result<std::optional<export_::options::ExportOptions>, std::string> instagram(const Json& arguments) {
    using export_::options::ExportOptions;
    const Json* value = member(arguments, "instagram");
    // Returning here also skips the conflict tests at the end, so with false or null the call may
    // still set quality, long_side and the others.
    if (value == nullptr || (value->is_boolean() && !value->get<bool>())) return std::optional<ExportOptions>();
    if (!value->is_boolean() && !value->is_object())
        return util::fail(fmt::format("instagram: expected true or an object, got {}", compact(*value)));

    ExportOptions options;
    // A plain true skips the loop below and keeps the other defaults of ExportOptions.
    options.instagram = true;
    if (value->is_object()) {
        // Members come in key order, so with several wrong ones the error names the first by key:
        // background, then border, then canvas. A null in here is an unexpected value, not an
        // absent one.
        for (auto it = value->begin(); it != value->end(); ++it) {
            const std::string& key = it.key();
            const Json& v = *it;
            auto unexpected = [&] { return util::fail(fmt::format("instagram.{}: unexpected value {}", key, compact(v))); };
            if (key == "background") {
                if (!v.is_string()) return unexpected();
                const std::string& word = v.get_ref<const std::string&>();
                if (word == "white") options.background = export_::instagram::Background::White;
                else if (word == "black") options.background = export_::instagram::Background::Black;
                else return util::fail(fmt::format("instagram.background \"{}\": use white or black", word));
            } else if (key == "border") {
                if (!v.is_number()) return unexpected();
                const float border = static_cast<float>(v.get<double>());
                // Both ends are allowed. Written as a negated range so that a NaN, for which each
                // comparison is false, is refused too.
                if (!(border >= 0.0f && border <= BORDER_MAX))
                    return util::fail(out_of_range("instagram.border", compact(v), 0, 15));
                options.border = border;
            } else if (key == "canvas") {
                if (!v.is_string()) return unexpected();
                const std::string& word = v.get_ref<const std::string&>();
                if (word == "3:4") options.canvas = export_::instagram::Canvas::Portrait3x4;
                else if (word == "4:5") options.canvas = export_::instagram::Canvas::Portrait4x5;
                else return util::fail(fmt::format("instagram.canvas \"{}\": use 3:4 or 4:5", word));
            } else {
                // An unknown key is an error and not ignored, in line with "additionalProperties":
                // false in the schema.
                return util::fail(fmt::format("instagram.{}: unknown (canvas, background or border)", key));
            }
        }
    }
    // The layout decides the file.
    for (std::string_view other : {"quality", "long_side", "clean_exif", "crop"}) {
        // Presence alone refuses, whatever the value: "clean_exif": false conflicts as true does,
        // while a null passes as absent.
        if (member(arguments, other) != nullptr)
            return util::fail(fmt::format("instagram decides the file: {} does not go with it", other));
    }
    // Only the two TIFF spellings are refused; any other file_format is not judged here.
    if (const Json* format = member(arguments, "file_format");
        format != nullptr && format->is_string() && (*format == "tif" || *format == "tiff"))
        return util::fail(std::string("instagram writes a JPEG: file_format tiff does not go with it"));
    return std::optional<ExportOptions>(options);
}

// The readers run in the order stock, style, settings, and the first error ends the call. The spec
// is filled only once all three have succeeded, and the result of request::build goes back as it
// is, error included.
util::Result<request::Built, std::string> build_params(const Json& arguments) {
    request::Spec spec;
    auto stock = string(arguments, "stock");
    if (!stock) return util::fail(std::move(stock.error()));
    auto chosen_style = style(arguments);
    if (!chosen_style) return util::fail(std::move(chosen_style.error()));
    auto pairs = settings(arguments);
    if (!pairs) return util::fail(std::move(pairs.error()));
    spec.stock = std::move(*stock);
    spec.style = std::move(*chosen_style);
    spec.pairs = std::move(*pairs);
    return request::build(spec);
}

// The key names are left open and only the value types are fixed, the same two that settings
// accepts.
Json settings_schema() {
    return Json{
        {"type", "object"},
        {"description",
         "Controls to change, by key (see list_controls), e.g. {\"amount\": 70, \"format\": \"medium\", \"push\": 1}. "
         "Unset ones keep the stock's defaults."},
        {"additionalProperties", Json{{"type", Json::array({"number", "string"})}}},
    };
}

// The defaults named in these descriptions are plain text, not read from ExportOptions, so a
// changed default there has to be changed here as well.
Json instagram_schema(std::string_view what) {
    Json properties = Json::object();
    properties["canvas"] = Json{
        {"type", "string"},
        {"enum", Json::array({"3:4", "4:5"})},
        {"description", "3:4 (1080 \u00d7 1440, the profile grid's tile; default) or 4:5 (1080 \u00d7 1350)."},
    };
    properties["background"] = Json{
        {"type", "string"},
        {"enum", Json::array({"white", "black"})},
        {"description", "The border's colour (default white)."},
    };
    properties["border"] = Json{
        {"type", "number"},
        {"minimum", 0.0},
        {"maximum", 15.0},
        {"description", fmt::format("The border on every side, in % of the canvas's width (default {}).", 4)},
    };
    // Both types are listed because the reader takes a bare true or false as well as an object;
    // the properties apply only to the object form.
    return Json{
        {"type", Json::array({"boolean", "object"})},
        {"description",
         fmt::format("Write {} as an Instagram post, as the app's \"Optimized for Instagram\" export does: the photo "
                     "whole and centred on a 1080 px wide canvas inside a border, its grain drawn 1.5 times larger so "
                     "that it survives Instagram's compression, a JPEG 95 in sRGB with no metadata at all. `true` takes "
                     "the defaults (3:4, white, 4 %); an object chooses. It decides the file, so not with `quality`, "
                     "`long_side`, `clean_exif`, a TIFF or `crop`.",
                     what)},
        {"properties", std::move(properties)},
        {"additionalProperties", false},
    };
}

}  // namespace mcp::args
