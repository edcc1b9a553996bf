// The wire format's readers and writers.
//
// The readers are one small recursive-descent reader over the line's bytes.
// Inside this file a fault is thrown as a `Fault` and caught at the two public
// entries, which turn it into the error text. A fault carries the byte index
// its position is reported at; a fault raised by a record's own rules (a
// missing or repeated key, a wrong length) gets the index where the reader
// stands once it has closed that record.
#include "window_link/wire.hpp"

#include <clocale>
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

namespace window_link {

namespace {

using Json = nlohmann::json;

// Containers nested deeper than this are refused (commands and answers are
// shallow; skipped unknown values are not counted, as they are not built).
constexpr int MAX_DEPTH = 128;

constexpr std::string_view EOF_VALUE = "EOF while parsing a value";
constexpr std::string_view EOF_STRING = "EOF while parsing a string";
constexpr std::string_view EOF_LIST = "EOF while parsing a list";
constexpr std::string_view EOF_OBJECT = "EOF while parsing an object";
constexpr std::string_view EXPECTED_VALUE = "expected value";
constexpr std::string_view EXPECTED_IDENT = "expected ident";
constexpr std::string_view EXPECTED_COLON = "expected `:`";
constexpr std::string_view LIST_COMMA_OR_END = "expected `,` or `]`";
constexpr std::string_view OBJECT_COMMA_OR_END = "expected `,` or `}`";
constexpr std::string_view KEY_NOT_STRING = "key must be a string";
constexpr std::string_view TRAILING_COMMA = "trailing comma";
constexpr std::string_view TRAILING_CHARACTERS = "trailing characters";
constexpr std::string_view INVALID_NUMBER = "invalid number";
constexpr std::string_view OUT_OF_RANGE = "number out of range";
constexpr std::string_view INVALID_ESCAPE = "invalid escape";
constexpr std::string_view CONTROL_CHARACTER = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view LONE_SURROGATE = "lone leading surrogate in hex escape";
constexpr std::string_view END_OF_HEX_ESCAPE = "unexpected end of hex escape";
constexpr std::string_view RECURSION_LIMIT = "recursion limit exceeded";

constexpr std::string_view VARIANTS = "one of `State`, `Edit`, `Open`, `Select`";

struct Fault {
    std::string message;
    std::optional<std::size_t> at;  // byte index of the reported position
};

bool is_digit(std::optional<char> c) { return c && *c >= '0' && *c <= '9'; }

// A float as the reader's messages write it: the shortest digits that read
// back as the same value, plain up to 16 digits before the point, with an
// exponent otherwise; always with a point or an exponent.
std::string shortest(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    std::string sign;
    if (text.starts_with('-')) {
        sign = "-";
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    std::string digits(text.substr(0, e));
    if (digits.size() > 1) digits.erase(1, 1);  // the point after the first digit
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    const int length = static_cast<int>(digits.size());
    const int point = exponent + 1;  // digits before the decimal point
    const int k = point - length;    // value = digits × 10^k
    if (k >= 0 && point <= 16) return sign + digits + std::string(std::size_t(k), '0') + ".0";
    if (point > 0 && point <= 16) return sign + digits.substr(0, std::size_t(point)) + "." + digits.substr(std::size_t(point));
    if (point > -5 && point <= 0) return sign + "0." + std::string(std::size_t(-point), '0') + digits;
    const std::string mantissa = length == 1 ? digits : digits.substr(0, 1) + "." + digits.substr(1);
    return sign + mantissa + "e" + std::to_string(point - 1);
}

// A text as the reader's messages quote it: in double quotes with quotes,
// backslashes and control characters escaped.
std::string in_quotes(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{{{:x}}}", c);
                else out += ch;
        }
    }
    return out + "\"";
}

// A number as read: a non-negative whole number, a negative one, or a float.
struct Number {
    enum class Kind : std::uint8_t {
        Unsigned,  // `unsigned_value`
        Negative,  // `negative_value`
        Float,     // `float_value`
    };
    Kind kind = Kind::Unsigned;
    std::uint64_t unsigned_value = 0;
    std::int64_t negative_value = 0;
    double float_value = 0.0;

    std::string shown() const {
        switch (kind) {
            case Kind::Unsigned: return fmt::format("integer `{}`", unsigned_value);
            case Kind::Negative: return fmt::format("integer `{}`", negative_value);
            case Kind::Float: return fmt::format("floating point `{}`", shortest(float_value));
        }
        return {};
    }
    Json json() const {
        switch (kind) {
            case Kind::Unsigned: return Json(unsigned_value);
            case Kind::Negative: return Json(negative_value);
            case Kind::Float: return Json(float_value);
        }
        return {};
    }
};

class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    std::string describe(const Fault& fault) const {
        if (!fault.at) return fault.message;
        const std::size_t at = std::min(*fault.at, m_text.size());
        std::size_t line_start = 0, line = 1;
        for (std::size_t i = 0; i < at; ++i) {
            if (m_text[i] == '\n') {
                ++line;
                line_start = i + 1;
            }
        }
        return fmt::format("{} at line {} column {}", fault.message, line, at - line_start);
    }

    // Nothing but white space may follow the value.
    void end() {
        if (white()) throw peek_error(TRAILING_CHARACTERS);
    }

    Command command() {
        const auto c = white();
        if (!c) throw peek_error(EOF_VALUE);
        if (*c == '"') {
            eat();
            const Command::Kind kind = variant(string_body(false));
            if (kind == Command::Kind::State) return Command::state();
            throw Fault{"invalid type: unit variant, expected struct variant", m_at};
        }
        if (*c == '{') {
            enter();
            eat();
            const Command::Kind kind = variant(text_value("variant identifier"));
            colon();
            Command out;
            if (kind == Command::Kind::State) unit();
            else out = payload(kind);
            leave();
            close_tagged();
            return out;
        }
        throw peek_error(EXPECTED_VALUE);
    }

    Reply answer() {
        const auto c = white();
        if (!c) throw peek_error(EOF_VALUE);
        if (*c == '"') {
            eat();
            answer_variant(string_body(false));
            throw Fault{"invalid type: unit variant, expected newtype variant", m_at};
        }
        if (*c != '{') throw peek_error(EXPECTED_VALUE);
        enter();
        eat();
        const bool ok = answer_variant(text_value("variant identifier"));
        colon();
        Reply reply = ok ? Reply(value()) : Reply(util::fail(text_value("a string")));
        leave();
        close_tagged();
        return reply;
    }

private:
    std::optional<char> peek() const {
        if (m_at >= m_text.size()) return std::nullopt;
        return m_text[m_at];
    }
    void eat() { ++m_at; }
    std::optional<char> next() {
        auto c = peek();
        if (c) ++m_at;
        return c;
    }
    // The next byte that is no white space, not taken.
    std::optional<char> white() {
        for (;;) {
            auto c = peek();
            if (!c || (*c != ' ' && *c != '\n' && *c != '\t' && *c != '\r')) return c;
            eat();
        }
    }

    // Faults at the byte just read, and at the byte about to be read.
    Fault error(std::string_view message) const { return Fault{std::string(message), m_at}; }
    Fault peek_error(std::string_view message) const {
        return Fault{std::string(message), std::min(m_at + 1, m_text.size())};
    }
    static Fault unplaced(std::string message) { return Fault{std::move(message), std::nullopt}; }

    void enter() {
        if (--m_depth == 0) throw peek_error(RECURSION_LIMIT);
    }
    void leave() { ++m_depth; }

    // The "}" after a tagged value's payload.
    void close_tagged() {
        const auto c = white();
        if (c == '}') return eat();
        if (c) throw error(EXPECTED_VALUE);
        throw error(EOF_OBJECT);
    }

    Command::Kind variant(const std::string& name) const {
        if (name == "State") return Command::Kind::State;
        if (name == "Edit") return Command::Kind::Edit;
        if (name == "Open") return Command::Kind::Open;
        if (name == "Select") return Command::Kind::Select;
        throw Fault{fmt::format("unknown variant `{}`, expected {}", name, VARIANTS), m_at};
    }
    bool answer_variant(const std::string& name) const {
        if (name == "Ok") return true;
        if (name == "Err") return false;
        throw Fault{fmt::format("unknown variant `{}`, expected `Ok` or `Err`", name), m_at};
    }

    // The rest of a literal whose first byte was taken.
    void ident(std::string_view rest) {
        for (const char expected : rest) {
            const auto c = next();
            if (!c) throw error(EOF_VALUE);
            if (*c != expected) throw error(EXPECTED_IDENT);
        }
    }

    std::uint16_t hex4() {
        if (m_text.size() - m_at < 4) {
            m_at = m_text.size();
            throw error(EOF_STRING);
        }
        std::uint16_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_at + std::size_t(i)];
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0) {
                m_at += 4;
                throw error(INVALID_ESCAPE);
            }
            value = static_cast<std::uint16_t>(value * 16 + digit);
        }
        m_at += 4;
        return value;
    }

    static void put_utf8(std::string& out, char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    // One escape after its backslash. A skipped text only checks the form.
    void escape(std::string& out, bool skipping) {
        const auto c = next();
        if (!c) throw error(EOF_STRING);
        switch (*c) {
            case '"': out += '"'; return;
            case '\\': out += '\\'; return;
            case '/': out += '/'; return;
            case 'b': out += '\b'; return;
            case 'f': out += '\f'; return;
            case 'n': out += '\n'; return;
            case 'r': out += '\r'; return;
            case 't': out += '\t'; return;
            case 'u': break;
            default: throw error(INVALID_ESCAPE);
        }
        const std::uint16_t first = hex4();
        if (skipping) return;
        if (first >= 0xDC00 && first <= 0xDFFF) throw error(LONE_SURROGATE);
        if (first < 0xD800 || first > 0xDBFF) return put_utf8(out, first);
        for (const char expected : {'\\', 'u'}) {
            const auto p = peek();
            if (!p) throw error(EOF_STRING);
            eat();
            if (*p != expected) throw error(END_OF_HEX_ESCAPE);
        }
        const std::uint16_t second = hex4();
        if (second < 0xDC00 || second > 0xDFFF) throw error(LONE_SURROGATE);
        put_utf8(out, 0x10000 + ((char32_t(first) - 0xD800) << 10 | (char32_t(second) - 0xDC00)));
    }

    // A text after its opening quote, up to and with its closing quote.
    std::string string_body(bool skipping) {
        std::string out;
        for (;;) {
            if (m_at >= m_text.size()) throw error(EOF_STRING);
            const char c = m_text[m_at];
            if (c == '"') {
                eat();
                return out;
            }
            if (c == '\\') {
                eat();
                escape(out, skipping);
                continue;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                if (!skipping) eat();
                throw error(CONTROL_CHARACTER);
            }
            out += c;
            eat();
        }
    }

    // A number whose sign (if any) was taken; `start` is where it began. A
    // skipped number (`value` false) only has its form checked, not its range.
    Number number(bool positive, std::size_t start, bool value = true) {
        const auto first = next();
        if (!first) throw error(EOF_VALUE);
        std::uint64_t significand = 0;
        bool overflow = false;
        if (*first == '0') {
            if (is_digit(peek())) throw peek_error(INVALID_NUMBER);
        } else if (is_digit(first)) {
            significand = std::uint64_t(*first - '0');
            while (is_digit(peek())) {
                const auto digit = std::uint64_t(*peek() - '0');
                constexpr auto MAX = std::numeric_limits<std::uint64_t>::max();
                if (significand > (MAX - digit) / 10) overflow = true;
                if (!overflow) significand = significand * 10 + digit;
                eat();
            }
        } else {
            throw error(INVALID_NUMBER);
        }
        bool fraction = false;
        if (peek() == '.') {
            fraction = true;
            eat();
            if (!is_digit(peek())) throw peek_error(peek() ? INVALID_NUMBER : EOF_VALUE);
            while (is_digit(peek())) eat();
        }
        if (peek() == 'e' || peek() == 'E') {
            fraction = true;
            eat();
            if (peek() == '+' || peek() == '-') eat();
            const auto digit = next();
            if (!digit) throw error(EOF_VALUE);
            if (!is_digit(digit)) throw error(INVALID_NUMBER);
            while (is_digit(peek())) eat();
        }
        Number out;
        if (!value) return out;
        if (!fraction && !overflow) {
            if (positive) {
                out.unsigned_value = significand;
                return out;
            }
            const auto negative = static_cast<std::int64_t>(0 - significand);
            if (negative < 0) {
                out.kind = Number::Kind::Negative;
                out.negative_value = negative;
                return out;
            }
            out.kind = Number::Kind::Float;  // -0, or beyond the signed range
            out.float_value = -static_cast<double>(significand);
            return out;
        }
        // strtod in the "C" locale: the window may run under a locale with a
        // decimal comma.
        static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        const std::string digits(m_text.substr(start, m_at - start));
        out.kind = Number::Kind::Float;
        out.float_value = ::strtod_l(digits.c_str(), nullptr, c_locale);
        if (!std::isfinite(out.float_value)) throw error(OUT_OF_RANGE);
        return out;
    }

    // The expected-type fault for the value that starts here (read past it
    // first, so that a fault inside it is reported instead).
    [[noreturn]] void refuse_type(std::string_view expected) {
        std::string got;
        const char c = peek().value_or('\0');
        switch (c) {
            case 'n': eat(); ident("ull"); got = "null"; break;
            case 't': eat(); ident("rue"); got = "boolean `true`"; break;
            case 'f': eat(); ident("alse"); got = "boolean `false`"; break;
            case '-': {
                const std::size_t start = m_at;
                eat();
                got = number(false, start).shown();
                break;
            }
            case '"': eat(); got = "string " + in_quotes(string_body(false)); break;
            case '[': got = "sequence"; break;
            case '{': got = "map"; break;
            default:
                if (c < '0' || c > '9') throw peek_error(EXPECTED_VALUE);
                got = number(true, m_at).shown();
        }
        throw Fault{fmt::format("invalid type: {}, expected {}", got, expected), m_at};
    }

    void colon() {
        const auto c = white();
        if (c == ':') return eat();
        throw peek_error(c ? EXPECTED_COLON : EOF_OBJECT);
    }

    // Whether another element follows in a list (then the reader stands on it).
    bool next_element(bool& first) {
        auto c = white();
        if (c == ']') return false;
        if (c == ',' && !first) {
            eat();
            c = white();
        } else if (c) {
            if (!first) throw peek_error(LIST_COMMA_OR_END);
            first = false;
        } else {
            throw peek_error(EOF_LIST);
        }
        if (!c) throw peek_error(EOF_VALUE);
        if (*c == ']') throw peek_error(TRAILING_COMMA);
        return true;
    }

    // The next key of an object, or none at its end.
    std::optional<std::string> next_key(bool& first) {
        auto c = white();
        if (c == '}') return std::nullopt;
        if (c == ',' && !first) {
            eat();
            c = white();
        } else if (c) {
            if (!first) throw peek_error(OBJECT_COMMA_OR_END);
            first = false;
        } else {
            throw peek_error(EOF_OBJECT);
        }
        if (!c) throw peek_error(EOF_VALUE);
        if (*c == '"') {
            eat();
            return string_body(false);
        }
        throw peek_error(*c == '}' ? TRAILING_COMMA : KEY_NOT_STRING);
    }

    void end_list() {
        const auto c = white();
        if (c == ']') return eat();
        if (c == ',') {
            eat();
            throw peek_error(white() == ']' ? TRAILING_COMMA : TRAILING_CHARACTERS);
        }
        throw peek_error(c ? TRAILING_CHARACTERS : EOF_LIST);
    }

    void end_object() {
        const auto c = white();
        if (c == '}') return eat();
        if (c == ',') throw peek_error(TRAILING_COMMA);
        throw peek_error(c ? TRAILING_CHARACTERS : EOF_OBJECT);
    }

    // Reads a list or an object with `visit` (the opening bracket not yet
    // taken), closes it, and places a fault of the visit where it closed.
    template <class Visit>
    void container(bool list, Visit&& visit) {
        enter();
        eat();
        std::optional<Fault> failure;
        try {
            visit();
        } catch (Fault& fault) {
            failure = std::move(fault);
        }
        try {
            list ? end_list() : end_object();
        } catch (Fault& fault) {
            if (!failure) failure = std::move(fault);
        }
        leave();
        if (failure) {
            if (!failure->at) failure->at = m_at;
            throw *failure;
        }
    }

    std::string text_value(std::string_view expected) {
        const auto c = white();
        if (!c) throw peek_error(EOF_VALUE);
        if (*c != '"') refuse_type(expected);
        eat();
        return string_body(false);
    }

    std::optional<std::string> optional_text() {
        if (white() == 'n') {
            eat();
            ident("ull");
            return std::nullopt;
        }
        return text_value("a string");
    }

    void unit() {
        const auto c = white();
        if (!c) throw peek_error(EOF_VALUE);
        if (*c != 'n') refuse_type("unit");
        eat();
        ident("ull");
    }

    std::size_t place() {
        const auto c = white();
        if (!c) throw peek_error(EOF_VALUE);
        Number n;
        if (*c == '-') {
            const std::size_t start = m_at;
            eat();
            n = number(false, start);
        } else if (is_digit(c)) {
            n = number(true, m_at);
        } else {
            refuse_type("usize");
        }
        static_assert(sizeof(std::size_t) == sizeof(std::uint64_t));
        switch (n.kind) {
            case Number::Kind::Unsigned: return n.unsigned_value;
            case Number::Kind::Negative: throw Fault{fmt::format("invalid value: {}, expected usize", n.shown()), m_at};
            case Number::Kind::Float: throw Fault{fmt::format("invalid type: {}, expected usize", n.shown()), m_at};
        }
        return 0;
    }

    // A list whose elements `element` reads.
    template <class Element>
    void list_of(std::string_view expected, Element&& element) {
        const auto c = white();
        if (!c) throw peek_error(EOF_VALUE);
        if (*c != '[') refuse_type(expected);
        container(true, [&] {
            bool first = true;
            while (next_element(first)) element();
        });
    }

    std::pair<std::string, std::string> pair() {
        const auto c = white();
        if (!c) throw peek_error(EOF_VALUE);
        if (*c != '[') refuse_type("a tuple of size 2");
        std::pair<std::string, std::string> out;
        container(true, [&] {
            bool first = true;
            if (!next_element(first)) throw unplaced("invalid length 0, expected a tuple of size 2");
            out.first = text_value("a string");
            if (!next_element(first)) throw unplaced("invalid length 1, expected a tuple of size 2");
            out.second = text_value("a string");
        });
        return out;
    }

    // The payload of Edit, Open or Select, as an object or as an array of its
    // fields in order.
    Command payload(Command::Kind kind) {
        std::string_view name, length;
        switch (kind) {
            case Command::Kind::Edit: name = "Edit"; length = "3 elements"; break;
            case Command::Kind::Open: name = "Open"; length = "1 element"; break;
            default: name = "Select"; length = "1 element"; break;
        }
        const std::string expected = fmt::format("struct variant Command::{}", name);
        Command out;
        out.kind = kind;
        auto settings = [&] { list_of("a sequence", [&] { out.settings.push_back(pair()); }); };
        auto paths = [&] { list_of("a sequence", [&] { out.paths.push_back(text_value("a string")); }); };
        auto places = [&] { list_of("a sequence", [&] { out.places.push_back(place()); }); };

        const auto c = white();
        if (!c) throw peek_error(EOF_VALUE);
        if (*c == '[') {
            container(true, [&] {
                bool first = true;
                std::size_t index = 0;
                auto field = [&] {
                    if (!next_element(first))
                        throw unplaced(fmt::format("invalid length {}, expected {} with {}", index, expected, length));
                    ++index;
                };
                switch (kind) {
                    case Command::Kind::Edit:
                        field();
                        out.stock = optional_text();
                        field();
                        out.style = optional_text();
                        field();
                        settings();
                        break;
                    case Command::Kind::Open: field(); paths(); break;
                    default: field(); places(); break;
                }
            });
            return out;
        }
        if (*c != '{') refuse_type(expected);
        container(false, [&] {
            bool first = true;
            bool seen_stock = false, seen_style = false, seen_list = false;
            const std::string_view list_key = kind == Command::Kind::Edit   ? "settings"
                                              : kind == Command::Kind::Open ? "paths"
                                                                            : "places";
            auto once = [&](bool& seen, std::string_view key) {
                if (seen) throw unplaced(fmt::format("duplicate field `{}`", key));
                seen = true;
                colon();
            };
            while (auto key = next_key(first)) {
                if (kind == Command::Kind::Edit && *key == "stock") {
                    once(seen_stock, "stock");
                    out.stock = optional_text();
                } else if (kind == Command::Kind::Edit && *key == "style") {
                    once(seen_style, "style");
                    out.style = optional_text();
                } else if (*key == list_key) {
                    once(seen_list, list_key);
                    switch (kind) {
                        case Command::Kind::Edit: settings(); break;
                        case Command::Kind::Open: paths(); break;
                        default: places(); break;
                    }
                } else {
                    colon();
                    skip_value();
                }
            }
            if (!seen_list) throw unplaced(fmt::format("missing field `{}`", list_key));
        });
        return out;
    }

    // Any JSON value, built (an answer's value).
    Json value() {
        const auto c = white();
        if (!c) throw peek_error(EOF_VALUE);
        switch (*c) {
            case 'n': eat(); ident("ull"); return Json(nullptr);
            case 't': eat(); ident("rue"); return Json(true);
            case 'f': eat(); ident("alse"); return Json(false);
            case '-': {
                const std::size_t start = m_at;
                eat();
                return number(false, start).json();
            }
            case '"': eat(); return Json(string_body(false));
            case '[': {
                Json out = Json::array();
                container(true, [&] {
                    bool first = true;
                    while (next_element(first)) out.push_back(value());
                });
                return out;
            }
            case '{': {
                Json out = Json::object();
                container(false, [&] {
                    bool first = true;
                    while (auto key = next_key(first)) {
                        colon();
                        out[*key] = value();
                    }
                });
                return out;
            }
            default:
                if (!is_digit(c)) throw peek_error(EXPECTED_VALUE);
                return number(true, m_at).json();
        }
    }

    // Any JSON value, checked and dropped (an unknown key's). Iterative, with
    // its own stack of open brackets, so that no depth overflows the stack.
    void skip_value() {
        std::string open;
        for (;;) {
            const auto c = white();
            if (!c) throw peek_error(EOF_VALUE);
            char frame = 0;
            switch (*c) {
                case 'n': eat(); ident("ull"); break;
                case 't': eat(); ident("rue"); break;
                case 'f': eat(); ident("alse"); break;
                case '-': {
                    const std::size_t start = m_at;
                    eat();
                    (void)number(false, start, false);
                    break;
                }
                case '"': eat(); string_body(true); break;
                case '[':
                case '{': frame = *c; eat(); break;
                default:
                    if (!is_digit(c)) throw peek_error(EXPECTED_VALUE);
                    (void)number(true, m_at, false);
            }
            bool accept_comma = true;
            if (frame != 0) {
                accept_comma = false;
            } else if (open.empty()) {
                return;
            } else {
                frame = open.back();
                open.pop_back();
            }
            // After a value (or an opening bracket): a comma, or closings.
            for (;;) {
                const auto d = white();
                if (d == ',' && accept_comma) {
                    eat();
                    break;
                }
                const bool closes = (d == ']' && frame == '[') || (d == '}' && frame == '{');
                if (!closes) {
                    if (!d) throw peek_error(frame == '[' ? EOF_LIST : EOF_OBJECT);
                    if (accept_comma) throw peek_error(frame == '[' ? LIST_COMMA_OR_END : OBJECT_COMMA_OR_END);
                    break;
                }
                eat();
                if (open.empty()) return;
                frame = open.back();
                open.pop_back();
                accept_comma = true;
            }
            if (frame == '{') {
                const auto k = white();
                if (k != '"') throw peek_error(k ? KEY_NOT_STRING : EOF_OBJECT);
                eat();
                string_body(true);
                const auto colon_at = white();
                if (colon_at != ':') throw peek_error(colon_at ? EXPECTED_COLON : EOF_OBJECT);
                eat();
            }
            open.push_back(frame);
        }
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    int m_depth = MAX_DEPTH;
};

std::string json_text(const std::string& text) {
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Command Command::state() { return Command{}; }

Command Command::edit(std::optional<std::string> stock, std::optional<std::string> style, Pairs settings) {
    Command out;
    out.kind = Kind::Edit;
    out.stock = std::move(stock);
    out.style = std::move(style);
    out.settings = std::move(settings);
    return out;
}

Command Command::open(std::vector<std::string> paths) {
    Command out;
    out.kind = Kind::Open;
    out.paths = std::move(paths);
    return out;
}

Command Command::select(std::vector<std::size_t> places) {
    Command out;
    out.kind = Kind::Select;
    out.places = std::move(places);
    return out;
}

std::string command_text(const Command& command) {
    std::string out;
    out.reserve(128);
    auto optional = [](const std::optional<std::string>& text) { return text ? json_text(*text) : std::string("null"); };
    switch (command.kind) {
        case Command::Kind::State: return "\"State\"";
        case Command::Kind::Edit:
            out += "{\"Edit\":{\"stock\":" + optional(command.stock) + ",\"style\":" + optional(command.style) +
                   ",\"settings\":[";
            for (std::size_t i = 0; i < command.settings.size(); ++i) {
                if (i > 0) out += ',';
                out += "[" + json_text(command.settings[i].first) + "," + json_text(command.settings[i].second) + "]";
            }
            return out + "]}}";
        case Command::Kind::Open:
            out += "{\"Open\":{\"paths\":[";
            for (std::size_t i = 0; i < command.paths.size(); ++i) {
                if (i > 0) out += ',';
                out += json_text(command.paths[i]);
            }
            return out + "]}}";
        case Command::Kind::Select:
            out += "{\"Select\":{\"places\":[";
            for (std::size_t i = 0; i < command.places.size(); ++i) {
                if (i > 0) out += ',';
                out += std::to_string(command.places[i]);
            }
            return out + "]}}";
    }
    return out;
}

util::Result<Command, std::string> read_command(std::string_view line) {
    Reader reader(line);
    try {
        Command command = reader.command();
        reader.end();
        return command;
    } catch (const Fault& fault) {
        return util::fail(reader.describe(fault));
    }
}

std::string answer_line(const Reply& reply) {
    if (reply) return "{\"Ok\":" + reply->dump(-1, ' ', false, Json::error_handler_t::replace) + "}\n";
    return "{\"Err\":" + json_text(reply.error()) + "}\n";
}

util::Result<Reply, std::string> read_answer(std::string_view line) {
    Reader reader(line);
    try {
        Reply reply = reader.answer();
        reader.end();
        return reply;
    } catch (const Fault& fault) {
        return util::fail(reader.describe(fault));
    }
}

}  // namespace window_link
