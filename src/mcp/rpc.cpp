#include "mcp/rpc.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "diag/diag.hpp"
#include "mcp/content.hpp"
#include "util/text.hpp"

namespace mcp {

const std::string_view INSTRUCTIONS =
    "Kavrik simulates film stocks (colour and grain) on developed photos: JPEG, TIFF, PNG or HEIC, "
    "not RAW. Call list_stocks and list_controls first. Suggested flow: contact_sheet to pick a stock "
    "(with `save_to` it writes the whole sheet as one image, each film named under its tile), render "
    "(preview only, fast) to tune `settings`, `crop` to check grain at 100 % (a fitted preview hides "
    "it), then render with `save_to` for the full-size file. For several photos with one look, "
    "render_batch writes them all into a folder; for a different look on each, call render with "
    "`save_to` for each. `settings` keys are the same as in the CLI (`kavrik --render in out slug "
    "key=value`) and in .kvstyle files. save_style stores a look in the user's library (list_styles "
    "shows it; render takes it as `style`). Each call draws a new grain pattern and reports it as "
    "`grain_seed` in `settings`: pass it back in `settings` to keep the same pattern between a crop "
    "and the saved file, or `grain_seed: \"name\"` to derive it from the file's name. suggest_stocks "
    "proposes films for a photo with sourced reasons; look at the photo and pass what you see as "
    "`subject`. With the Kavrik app open, the window_ tools work on what the user sees: window_state "
    "reads it, window_open and window_select choose the photos, and window_set changes the selected "
    "ones live, each call one step of the app's undo, so the user judges on screen. They do not need "
    "a file to be written; with no window they fail with a clear error and the other tools carry on. "
    "Tools only read and render, except `save_to` (writes the file you name, never the input and "
    "never over a file that exists: use a new name each time), render_batch (adds files to the folder "
    "you name, never over one that exists), save_style (adds a file to the styles library) and "
    "window_set, window_open and window_select (change the open window, never a file).";

namespace {

// Longest piece of the input an error text quotes, and longest error text
// of the reader (bounds what a long line can make it say).
constexpr std::size_t QUOTE_BYTES = 256;
constexpr std::size_t MESSAGE_BYTES = 1024;

constexpr std::string_view BOM = "\xEF\xBB\xBF";

struct TooDeep {};

Json success(const Json& id, Json result) {
    Json out = Json::object();
    out["id"] = id;
    out["jsonrpc"] = "2.0";
    out["result"] = std::move(result);
    return out;
}

// The code point at the start of valid UTF-8 text and its length.
std::pair<char32_t, std::size_t> first_code_point(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
    const char32_t c = b(0);
    if (c < 0x80) return {c, 1};
    if (c < 0xE0) return {(c & 0x1F) << 6 | (b(1) & 0x3F), 2};
    if (c < 0xF0) return {(c & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F), 3};
    return {(c & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F), 4};
}

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Valid UTF-8 text without white space at either end; `leading` is told how
// many bytes were cut at the start.
std::string_view trimmed(std::string_view text, std::size_t& leading) {
    leading = 0;
    while (!text.empty()) {
        auto [c, n] = first_code_point(text);
        if (!is_white_space(c)) break;
        text.remove_prefix(n);
        leading += n;
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        if (!is_white_space(first_code_point(text.substr(start)).first)) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

// At most `bytes` of a text, cut at a character boundary, control
// characters escaped. The reader quotes the input it read up to the fault, so
// a quote keeps its end (`from_end`) and a whole message its start; "…" marks
// the cut.
std::string excerpt(std::string_view text, std::size_t bytes, bool from_end) {
    if (text.size() <= bytes) return util::text::escape_controls(text);
    auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    if (from_end) {
        std::size_t start = text.size() - bytes;
        while (start < text.size() && continuation(start)) ++start;
        return "…" + util::text::escape_controls(text.substr(start));
    }
    std::size_t end = bytes;
    while (end > 0 && continuation(end)) --end;
    return util::text::escape_controls(text.substr(0, end)) + "…";
}

// What the JSON reader says may follow the piece of input it quotes.
constexpr std::string_view EXPECTED[] = {
    "'[', '{', or a literal", "end of input", "string literal", "number literal", "true literal", "false literal",
    "null literal", "'['", "'{'", "']'", "'}'", "':'", "','", "<parse error>", "<uninitialized>", "unknown token"};

// The JSON reader's whole message without its own prefix, escaped, with a
// long piece of quoted input cut to its end: "[json.exception.parse_error.101]
// parse error at line 1, column 4: syntax error ...; last read: 'tru x'"
// gives "syntax error ...; last read: 'tru x'".
std::string reader_message(std::string_view what) {
    if (auto column = what.find(", column "); column != std::string_view::npos) {
        if (auto colon = what.find(": ", column); colon != std::string_view::npos) what.remove_prefix(colon + 2);
    } else if (auto bracket = what.find("] "); bracket != std::string_view::npos) {
        what.remove_prefix(bracket + 2);
    }
    // The quoted input runs from "last read: '" (else the first " '") to the
    // quote that ends the message or stands before one of the reader's own
    // "; expected" texts. The reader's words come first, so the first find
    // is theirs even when the input holds the same words.
    constexpr std::string_view LAST_READ = "; last read: '";
    std::size_t open = what.find(LAST_READ);
    if (open != std::string_view::npos) {
        open += LAST_READ.size();
    } else if ((open = what.find(" '")) != std::string_view::npos) {
        open += 2;
    } else {
        return excerpt(what, MESSAGE_BYTES, false);
    }
    std::string_view tail = "'";
    for (std::string_view expected : EXPECTED) {
        const std::string suffix = "'; expected " + std::string(expected);
        if (what.size() >= open + suffix.size() && what.ends_with(suffix)) {
            tail = what.substr(what.size() - suffix.size());
            break;
        }
    }
    if (what.size() < open + tail.size() || !what.ends_with(tail)) return excerpt(what, MESSAGE_BYTES, false);
    const std::string_view quoted = what.substr(open, what.size() - open - tail.size());
    return excerpt(what.substr(0, open), MESSAGE_BYTES, false) + excerpt(quoted, QUOTE_BYTES, true) +
           std::string(tail);
}

// The column of the container that goes one level too deep (1-based). Only
// called once the reader got there, so everything before it is valid JSON.
std::size_t too_deep_column(std::string_view text) {
    int depth = 0;
    bool in_string = false, escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MAX_DEPTH) return i + 1;
        } else if (c == ']' || c == '}') {
            depth = std::max(depth - 1, 0);
        }
    }
    return text.size();
}

// One JSON value, white space around it allowed; the error is the reader's
// description of the fault and where it is (columns count bytes from the
// start of the line).
util::Result<Json, std::string> parse(std::string_view text, std::size_t leading) {
    const Json::parser_callback_t limit = [](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= MAX_DEPTH)
            throw TooDeep{};
        return true;
    };
    // The reader would skip a byte-order mark and take a NUL byte for the
    // end of the text; neither is JSON.
    if (text.starts_with(BOM)) {
        return util::fail(fmt::format("syntax error while parsing value - unexpected byte-order mark U+FEFF; "
                                      "expected '[', '{{', or a literal at line 1 column {}",
                                      leading + 1));
    }
    try {
        Json value = Json::parse(text.begin(), text.end(), limit, true, false);
        // A NUL inside a string fails the parse; one the reader stopped at
        // came after the value.
        if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
            return util::fail(fmt::format(
                "syntax error while parsing value - unexpected '<U+0000>'; expected end of input at line 1 column {}",
                leading + nul + 1));
        }
        return value;
    } catch (const TooDeep&) {
        return util::fail(fmt::format("recursion limit exceeded at line 1 column {}", leading + too_deep_column(text)));
    } catch (const Json::parse_error& e) {
        return util::fail(fmt::format("{} at line 1 column {}", reader_message(e.what()), leading + e.byte));
    } catch (const Json::exception& e) {  // a number too large for a double
        return util::fail(reader_message(e.what()));
    }
}

// The reader's own text of the request's "id" when that is a number it holds
// as a double: a whole number beyond 64 bits would not be written back the
// same from the double.
struct IdText : nlohmann::json_sax<Json> {
    int depth = 0;
    bool at_id = false;  // the value coming is the request's "id"
    std::optional<std::string> text;

    bool value() {
        if (depth == 1 && at_id) text.reset();
        at_id = false;
        return true;
    }
    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t& raw) override {
        const bool mine = depth == 1 && at_id;
        value();
        if (mine) text = raw;
        return true;
    }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override {
        value();
        ++depth;
        return true;
    }
    bool key(string_t& name) override {
        at_id = depth == 1 && name == "id";
        return true;
    }
    bool end_object() override {
        --depth;
        return true;
    }
    bool start_array(std::size_t) override {
        value();
        ++depth;
        return true;
    }
    bool end_array() override {
        --depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

std::optional<std::string> id_text(std::string_view text) {
    IdText sax;
    if (!Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true, false))
        return std::nullopt;
    return sax.text;
}

// An answer line whose "id" is `id`, a number in the request's own text.
std::string line_with_id(Json answer, std::string_view id) {
    answer.erase("id");
    std::string out = compact(answer);
    // "id" sorts right before "jsonrpc": after "error", before "result".
    constexpr std::string_view JSONRPC = "{\"jsonrpc\"";
    const std::size_t at = out.starts_with(JSONRPC) ? 1 : out.size() - std::string_view("\"jsonrpc\":\"2.0\"}").size();
    out.insert(at, fmt::format("\"id\":{},", id));
    return out + "\n";
}

std::string utf8_fault_text(const util::text::Utf8Fault& fault) {
    if (!fault.length) return fmt::format("incomplete utf-8 byte sequence from index {}", fault.index);
    return fmt::format("invalid utf-8 sequence of {} bytes from index {}", *fault.length, fault.index);
}

}  // namespace

Json error(const Json& id, std::int64_t code, std::string_view message) {
    Json out = Json::object();
    out["error"] = Json{{"code", code}, {"message", std::string(message)}};
    out["id"] = id;
    out["jsonrpc"] = "2.0";
    return out;
}

Json initialize(const Json& params) {
    std::string_view version = PROTOCOL_VERSIONS[0];
    if (params.is_object()) {
        auto asked = params.find("protocolVersion");
        if (asked != params.end() && asked->is_string()) {
            const std::string& text = asked->get_ref<const std::string&>();
            for (std::string_view known : PROTOCOL_VERSIONS)
                if (text == known) version = known;
        }
    }
    Json result = Json::object();
    result["capabilities"] = Json{{"tools", Json::object()}};
    result["instructions"] = std::string(INSTRUCTIONS);
    result["protocolVersion"] = std::string(version);
    result["serverInfo"] = Json{{"name", "kavrik"}, {"version", std::string(diag::VERSION)}};
    return result;
}

Json handle(const Json& id, const Json& params, std::span<const Tool> tools) {
    const Json* name = nullptr;
    if (params.is_object()) {
        if (auto it = params.find("name"); it != params.end()) name = &*it;
    }
    const Tool* tool = name && name->is_string() ? find(tools, name->get_ref<const std::string&>()) : nullptr;
    if (tool == nullptr) {
        if (name != nullptr && !name->is_null())
            return error(id, INVALID_PARAMS, fmt::format("unknown tool {} (one of: {})", compact(*name), names(tools)));
        return error(id, INVALID_PARAMS, "tools/call needs a tool name");
    }
    Json arguments = Json::object();
    if (auto it = params.find("arguments"); it != params.end()) arguments = *it;
    auto outcome = diag::guarded([&] { return tool->call(arguments); });
    Json result = Json::object();
    if (outcome) {
        result["content"] = Json(std::move(*outcome));
        result["isError"] = false;
    } else {
        result["content"] = Json::array({content::text(outcome.error())});
        result["isError"] = true;
    }
    return success(id, std::move(result));
}

std::optional<std::string> answer(std::string_view line, std::span<const Tool> tools) {
    if (auto fault = util::text::utf8_fault(line)) {
        return line_of(error(nullptr, PARSE_ERROR, "parse error: input is not UTF-8: " + utf8_fault_text(*fault)));
    }
    std::size_t leading = 0;
    const std::string_view text = trimmed(line, leading);
    if (text.empty()) return std::nullopt;
    auto parsed = parse(text, leading);
    if (!parsed) return line_of(error(nullptr, PARSE_ERROR, "parse error: " + parsed.error()));
    const Json& message = *parsed;
    if (!message.is_object()) return std::nullopt;
    auto id = message.find("id");
    if (id == message.end()) return std::nullopt;

    std::string method;
    if (auto it = message.find("method"); it != message.end() && it->is_string()) method = it->get<std::string>();
    static const Json null_params;
    auto params_at = message.find("params");
    const Json& params = params_at != message.end() ? *params_at : null_params;

    Json reply;
    if (method == "ping") reply = success(*id, Json::object());
    else if (method == "initialize") reply = success(*id, initialize(params));
    else if (method == "tools/list") reply = success(*id, Json{{"tools", tools_list(tools)}});
    else if (method == "tools/call") reply = handle(*id, params, tools);
    else reply = error(*id, METHOD_NOT_FOUND, "method not found: " + method);
    if (id->is_number_float()) {
        if (auto same = id_text(text)) return line_with_id(std::move(reply), *same);
    }
    return line_of(reply);
}

std::string too_long(std::size_t cap) {
    return line_of(error(nullptr, PARSE_ERROR,
                         fmt::format("parse error: the line is longer than {} bytes; skipped to the next line", cap)));
}

std::string line_of(const Json& answer) { return compact(answer) + "\n"; }

}  // namespace mcp
