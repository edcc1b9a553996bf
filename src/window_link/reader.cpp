/*
 * Turns JSON text into strings, numbers and nlohmann values by moving one index, m_at, forward
 * over the bytes. The byte steps feed the token readers (string_body, number, ident), and those
 * feed the value readers, where value builds a result and skip_value merely checks the form. Lists
 * and objects are walked with next_element or next_key, which stop in front of the closing bracket
 * and leave it for end_list or end_object. A failure is thrown as a Fault, and where m_at stands
 * at that moment decides the reported column.
 */
#include "window_link/reader.hpp"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "settings/settings.hpp"
#include "util/text.hpp"

namespace window_link::json_reader {

namespace {

bool is_digit(std::optional<char> c) { return c && *c >= '0' && *c <= '9'; }

// A float as the reader's messages write it: the shortest digits that read
// back as the same value, plain up to 16 digits before the point, with an
// exponent otherwise; always with a point or an exponent.
std::string shortest(double value) {
    // The shortest scientific form of a double takes at most 24 characters, as
    // -2.2250738585072014e-308 does, so the buffer is large enough and ec needs no check.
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
    // Whole values: 1500 has digits 15, point 4 and k 2, giving 1500.0; zero has digits 0 and
    // point 1, giving 0.0.
    if (k >= 0 && point <= 16) return sign + digits + std::string(std::size_t(k), '0') + ".0";
    if (point > 0 && point <= 16) return sign + digits.substr(0, std::size_t(point)) + "." + digits.substr(std::size_t(point));
    // Small values: 1e-05 has point -4, so four zeros come before the digit; 1e-06 has point -5
    // and takes the exponent form.
    if (point > -5 && point <= 0) return sign + "0." + std::string(std::size_t(-point), '0') + digits;
    const std::string mantissa = length == 1 ? digits : digits.substr(0, 1) + "." + digits.substr(1);
    return sign + mantissa + "e" + std::to_string(point - 1);
}

}  // namespace

std::string Number::shown() const {
    switch (kind) {
        case Kind::Unsigned: return fmt::format("integer `{}`", unsigned_value);
        case Kind::Negative: return fmt::format("integer `{}`", negative_value);
        case Kind::Float: return fmt::format("floating point `{}`", shortest(float_value));
    }
    return {};
}

nlohmann::json Number::json() const {
    switch (kind) {
        case Kind::Unsigned: return nlohmann::json(unsigned_value);
        case Kind::Negative: return nlohmann::json(negative_value);
        case Kind::Float: return nlohmann::json(float_value);
    }
    return {};
}

std::string Reader::describe(const Fault& fault) const {
    if (!fault.at) return fault.message;
    // Columns count bytes, not characters, from the last newline before the index. In `[1 2]` the
    // 2 is at index 3, peek_error records 4, and the text says column 4.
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

void Reader::end() {
    if (white()) throw peek_error(TRAILING_CHARACTERS);
}

std::optional<char> Reader::peek() const {
    if (m_at >= m_text.size()) return std::nullopt;
    return m_text[m_at];
}

std::optional<char> Reader::next() {
    auto c = peek();
    if (c) ++m_at;
    return c;
}

std::optional<char> Reader::white() {
    for (;;) {
        auto c = peek();
        if (!c || (*c != ' ' && *c != '\n' && *c != '\t' && *c != '\r')) return c;
        eat();
    }
}

// A fault's index counts the bytes up to and including the offending one. That byte is still
// unread here, hence the one added; at the end of the text there is none to add, so the index
// stops at the size.
Fault Reader::peek_error(std::string_view message) const {
    return Fault{std::string(message), std::min(m_at + 1, m_text.size())};
}

void Reader::enter() {
    // m_depth starts at MAX_DEPTH and is tested after the decrement, so 127 containers may be open
    // at once and opening the 128th throws.
    if (--m_depth == 0) throw peek_error(RECURSION_LIMIT);
}

void Reader::close_tagged() {
    const auto c = white();
    if (c == '}') return eat();
    if (c) throw error(EXPECTED_VALUE);
    throw error(EOF_OBJECT);
}

void Reader::ident(std::string_view rest) {
    for (const char expected : rest) {
        const auto c = next();
        if (!c) throw error(EOF_VALUE);
        if (*c != expected) throw error(EXPECTED_IDENT);
    }
}

std::uint16_t Reader::hex4() {
    // Callers keep m_at within the text, so the subtraction cannot wrap. With fewer than four
    // bytes left the reader moves to the end, and the fault is reported there.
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

void Reader::escape(std::string& out, bool skipping) {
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
    // Skipped text stops here: surrogates are not paired, so a lone one passes in an unknown key's
    // value though a built string refuses it.
    if (skipping) return;
    if (first >= 0xDC00 && first <= 0xDFFF) throw error(LONE_SURROGATE);
    if (first < 0xD800 || first > 0xDBFF) return util::text::append_utf8(out, first);
    for (const char expected : {'\\', 'u'}) {
        const auto p = peek();
        if (!p) throw error(EOF_STRING);
        eat();
        if (*p != expected) throw error(END_OF_HEX_ESCAPE);
    }
    const std::uint16_t second = hex4();
    if (second < 0xDC00 || second > 0xDFFF) throw error(LONE_SURROGATE);
    // Each half carries ten bits: D83D and DE00 leave 0x3D and 0x200, which join to 0xF600 and,
    // with 0x10000 added, give U+1F600.
    util::text::append_utf8(out, 0x10000 + ((char32_t(first) - 0xD800) << 10 | (char32_t(second) - 0xDC00)));
}

std::string Reader::string_body(bool skipping) {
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
        // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 text, would
        // otherwise compare below 0x20.
        if (static_cast<unsigned char>(c) < 0x20) {
            if (!skipping) eat();
            throw error(CONTROL_CHARACTER);
        }
        out += c;
        eat();
    }
}

Number Reader::number(bool positive, std::size_t start, bool value) {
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
            // Tested before multiplying, as unsigned arithmetic would wrap: 1844674407370955161
            // can take a 5, which reaches the 64-bit maximum, but a 6 sets overflow. Later digits
            // are still taken, since the number then becomes a float.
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
    // Leaving before the conversion is what lets a skipped 1e999 pass.
    if (!value) return out;
    if (!fraction && !overflow) {
        if (positive) {
            out.unsigned_value = significand;
            return out;
        }
        // Negates in unsigned arithmetic, where wrapping is defined: 5 becomes -5, and 2^63
        // becomes the lowest signed value. Zero stays 0 and 2^63 + 1 wraps to a positive number,
        // so both go on to the float case, which keeps the sign of -0.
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
    // The copy gives strtod_l the closing NUL that a view into the line lacks; `start` lies on the
    // minus sign, if there is one.
    const std::string digits(m_text.substr(start, m_at - start));
    out.kind = Number::Kind::Float;
    out.float_value = ::strtod_l(digits.c_str(), nullptr, c_locale);
    // strtod gives infinity for 1e400, which JSON cannot express; a value too small for a double
    // becomes zero or a subnormal and passes.
    if (!std::isfinite(out.float_value)) throw error(OUT_OF_RANGE);
    return out;
}

// Scalars are read whole, so the fault's index lies behind them. A bracket is not taken, so for a
// list or an object the index lies in front of it.
void Reader::refuse_type(std::string_view expected) {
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
        case '"': eat(); got = "string " + settings::quoted_escaped(string_body(false)); break;
        case '[': got = "sequence"; break;
        case '{': got = "map"; break;
        default:
            if (c < '0' || c > '9') throw peek_error(EXPECTED_VALUE);
            got = number(true, m_at).shown();
    }
    throw Fault{fmt::format("invalid type: {}, expected {}", got, expected), m_at};
}

void Reader::colon() {
    const auto c = white();
    if (c == ':') return eat();
    throw peek_error(c ? EXPECTED_COLON : EOF_OBJECT);
}

// Shared by lists and objects. `first` starts true and turns false at the first item; from then on
// a comma must come before the next one. The closing bracket is left untaken, and one that follows
// a comma is returned like another byte, so that the callers can report a trailing comma.
std::optional<char> Reader::next_item(bool& first, char close, std::string_view comma_or_end, std::string_view eof) {
    auto c = white();
    if (c == close) return std::nullopt;
    if (c == ',' && !first) {
        eat();
        c = white();
    } else if (c) {
        if (!first) throw peek_error(comma_or_end);
        first = false;
    } else {
        throw peek_error(eof);
    }
    if (!c) throw peek_error(EOF_VALUE);
    return c;
}

bool Reader::next_element(bool& first) {
    const auto c = next_item(first, ']', LIST_COMMA_OR_END, EOF_LIST);
    if (!c) return false;
    if (*c == ']') throw peek_error(TRAILING_COMMA);
    return true;
}

std::optional<std::string> Reader::next_key(bool& first) {
    const auto c = next_item(first, '}', OBJECT_COMMA_OR_END, EOF_OBJECT);
    if (!c) return std::nullopt;
    if (*c == '"') {
        eat();
        return string_body(false);
    }
    throw peek_error(*c == '}' ? TRAILING_COMMA : KEY_NOT_STRING);
}

// A comma can be waiting here when the visitor stopped early, as pair does after its second
// string: `["a","b","c"]` ends as trailing characters, `["a","b",]` as a trailing comma.
void Reader::end_list() {
    const auto c = white();
    if (c == ']') return eat();
    if (c == ',') {
        eat();
        throw peek_error(white() == ']' ? TRAILING_COMMA : TRAILING_CHARACTERS);
    }
    throw peek_error(c ? TRAILING_CHARACTERS : EOF_LIST);
}

void Reader::end_object() {
    const auto c = white();
    if (c == '}') return eat();
    if (c == ',') throw peek_error(TRAILING_COMMA);
    throw peek_error(c ? TRAILING_CHARACTERS : EOF_OBJECT);
}

std::string Reader::text_value(std::string_view expected) {
    const auto c = white();
    if (!c) throw peek_error(EOF_VALUE);
    if (*c != '"') refuse_type(expected);
    eat();
    return string_body(false);
}

std::optional<std::string> Reader::optional_text() {
    if (white() == 'n') {
        eat();
        ident("ull");
        return std::nullopt;
    }
    return text_value("a string");
}

void Reader::unit() {
    const auto c = white();
    if (!c) throw peek_error(EOF_VALUE);
    if (*c != 'n') refuse_type("unit");
    eat();
    ident("ull");
}

std::size_t Reader::place() {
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
    // -0 and 1.0 arrive as floats and are refused as an invalid type, whereas -5 is a whole number
    // and is refused as an invalid value.
    switch (n.kind) {
        case Number::Kind::Unsigned: return n.unsigned_value;
        case Number::Kind::Negative: throw Fault{fmt::format("invalid value: {}, expected usize", n.shown()), m_at};
        case Number::Kind::Float: throw Fault{fmt::format("invalid type: {}, expected usize", n.shown()), m_at};
    }
    return 0;
}

std::pair<std::string, std::string> Reader::pair() {
    const auto c = white();
    if (!c) throw peek_error(EOF_VALUE);
    if (*c != '[') refuse_type("a tuple of size 2");
    std::pair<std::string, std::string> out;
    container(true, [&] {
        bool first = true;
        // Unplaced, as the list is not closed yet: container takes the bracket first and then sets
        // the index. For `[]` at the start of a text this gives column 2.
        if (!next_element(first)) throw unplaced("invalid length 0, expected a tuple of size 2");
        out.first = text_value("a string");
        if (!next_element(first)) throw unplaced("invalid length 1, expected a tuple of size 2");
        out.second = text_value("a string");
    });
    return out;
}

nlohmann::json Reader::value() {
    const auto c = white();
    if (!c) throw peek_error(EOF_VALUE);
    switch (*c) {
        case 'n': eat(); ident("ull"); return nlohmann::json(nullptr);
        case 't': eat(); ident("rue"); return nlohmann::json(true);
        case 'f': eat(); ident("alse"); return nlohmann::json(false);
        case '-': {
            const std::size_t start = m_at;
            eat();
            return number(false, start).json();
        }
        case '"': eat(); return nlohmann::json(string_body(false));
        case '[': {
            // Made an array up front, as a default-built json is null and `[]` would come out as
            // null.
            nlohmann::json out = nlohmann::json::array();
            container(true, [&] {
                bool first = true;
                while (next_element(first)) out.push_back(value());
            });
            return out;
        }
        case '{': {
            nlohmann::json out = nlohmann::json::object();
            container(false, [&] {
                bool first = true;
                while (auto key = next_key(first)) {
                    colon();
                    // A repeated key overwrites the earlier one: `{"a":1,"a":2}` gives 2, unlike
                    // the fields of a command, where a repeat is a fault.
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

// Each turn reads one value, then handles the commas and closings behind it. `frame` is the
// innermost open bracket and `open` holds those around it; frame is pushed back just before the
// next value is read.
void Reader::skip_value() {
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
        // False right after an opening bracket, where `[]` may close but `[,` has to fail.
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
            // A closed container is itself a finished value, so the loop goes on in its parent: in
            // `[[1]]` the first `]` makes the outer list the frame again, and the second returns.
            eat();
            if (open.empty()) return;
            frame = open.back();
            open.pop_back();
            accept_comma = true;
        }
        // The next item of an object starts with a key. After a comma, a `}` fails here as a key
        // that is no string, whereas next_key calls it a trailing comma.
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

}  // namespace window_link::json_reader
