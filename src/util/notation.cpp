// The reader and the small writers of the stored-state notation.
#include "util/notation.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

#include "util/text.hpp"

namespace util::notation {

namespace {

// Recursive descent with one shared cursor, m_at: on success each parsing method leaves it just
// past what it read, and the next one goes on from there. The text is only viewed, so it must
// outlive the reader; values get their own copies.
class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    // Chooses the form from the first character alone. Groups and arguments come back here through
    // items(), which bounds the recursion.
    util::Result<Value, std::string> value() {
        skip_space();
        if (at_end()) return fail("a value is missing");
        const char c = m_text[m_at];
        if (c == '"') return string();
        if (c == '(' || c == '[') {
            Value v;
            v.kind = Value::Kind::Group;
            v.square = c == '[';
            if (auto r = items(v); !r) return util::fail(r.error());
            return v;
        }
        if (c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')) return number();
        if (is_ident_start(c)) {
            Value v;
            v.kind = Value::Kind::Ident;
            while (!at_end() && is_ident_char(m_text[m_at])) v.text += m_text[m_at++];
            // These are spelled like identifiers but count as numbers, so what float_text() writes
            // reads back as one kind. "-inf" starts with a sign and goes through number() instead.
            if (v.text == "inf" || v.text == "NaN") {
                v.kind = Value::Kind::Number;
                return v;
            }
            // Space may stand before the arguments: "Some (3)" reads as "Some(3)". Only a round
            // bracket opens them.
            skip_space();
            if (!at_end() && m_text[m_at] == '(') {
                v.has_args = true;
                if (auto r = items(v); !r) return util::fail(r.error());
            }
            return v;
        }
        return fail(fmt::format("unexpected character '{}'", c));
    }

    void skip_space() {
        while (!at_end()) {
            const char c = m_text[m_at];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++m_at;
            } else if (c == '/' && m_at + 1 < m_text.size() && m_text[m_at + 1] == '/') {
                while (!at_end() && m_text[m_at] != '\n') ++m_at;
            } else {
                break;
            }
        }
    }
    bool at_end() const { return m_at >= m_text.size(); }

private:
    static bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
    static bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }

    // The offset is where the cursor stands now, which for a bad escape is already past it. Errors
    // from nested values are passed up with util::fail() instead, so the offset is added once.
    util::Failure<std::string> fail(std::string why) const {
        return util::fail(fmt::format("{} at offset {}", why, m_at));
    }

    // "(" or "[", then items separated by commas (a trailing comma allowed),
    // each a value or "name: value", then the matching closer.
    util::Result<void, std::string> items(Value& into) {
        // Stored state is a few levels deep; a limit keeps a hostile text
        // from exhausting the stack.
        if (m_depth >= MAX_DEPTH) return fail("values nested too deeply");
        // Counts the brackets open at this moment, not those seen: 64 levels pass and the 65th
        // fails, while siblings cost nothing. It is lowered after a failure too, before the result
        // is returned.
        ++m_depth;
        auto done = items_inside(into);
        --m_depth;
        return done;
    }

    // Expects the cursor on the opening bracket. Each item adds one entry to both items and
    // item_names, so the two stay the same length and share indexes.
    util::Result<void, std::string> items_inside(Value& into) {
        const char closer = m_text[m_at] == '(' ? ')' : ']';
        ++m_at;
        for (;;) {
            skip_space();
            if (at_end()) return fail("a closing bracket is missing");
            if (m_text[m_at] == closer) {
                ++m_at;
                return {};
            }
            std::string name;
            // Whether a word is a field name shows only at the colon after it. In "[12, 5]" the
            // "12" is gathered, a comma follows, and the cursor returns to the mark so that
            // value() reads it as a number.
            const std::size_t mark = m_at;
            while (!at_end() && is_ident_char(m_text[m_at])) name += m_text[m_at++];
            skip_space();
            if (!name.empty() && !at_end() && m_text[m_at] == ':') {
                ++m_at;
            } else {
                name.clear();
                m_at = mark;
            }
            auto v = value();
            if (!v) return util::fail(v.error());
            into.items.push_back(std::move(*v));
            into.item_names.push_back(std::move(name));
            skip_space();
            if (!at_end() && m_text[m_at] == ',') {
                ++m_at;
                continue;
            }
            skip_space();
            // The closer is only looked at here; the top of the loop consumes it, as it does after
            // a trailing comma.
            if (at_end() || m_text[m_at] != closer) return fail("a comma or closing bracket is missing");
        }
    }

    // Gathers characters without checking that they form a number: "1e-5" and "1.2.3" both come
    // back as written, so whoever converts the text must check it.
    util::Result<Value, std::string> number() {
        Value v;
        v.kind = Value::Kind::Number;
        while (!at_end()) {
            const char c = m_text[m_at];
            // Lets "1e-5" through whole, while in "1-5" the sign ends the number after "1".
            const bool sign_after_e =
                (c == '-' || c == '+') && !v.text.empty() && (v.text.back() == 'e' || v.text.back() == 'E');
            if ((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '_' || sign_after_e ||
                ((c == '-' || c == '+') && v.text.empty())) {
                v.text += c;
                ++m_at;
            } else if (is_ident_char(c) && (v.text == "-" || v.text == "+")) {
                // -inf, +inf
                while (!at_end() && is_ident_char(m_text[m_at])) v.text += m_text[m_at++];
                break;
            } else {
                break;
            }
        }
        return v;
    }

    util::Result<Value, std::string> string() {
        Value v;
        v.kind = Value::Kind::String;
        ++m_at;
        while (!at_end()) {
            const char c = m_text[m_at++];
            if (c == '"') return v;
            if (c != '\\') {
                v.text += c;
                continue;
            }
            // A backslash as the last byte leaves the loop for the unclosed-string error.
            if (at_end()) break;
            const char e = m_text[m_at++];
            switch (e) {
                case 'n': v.text += '\n'; break;
                case 't': v.text += '\t'; break;
                case 'r': v.text += '\r'; break;
                case '0': v.text += '\0'; break;
                case '\\': v.text += '\\'; break;
                case '"': v.text += '"'; break;
                case '\'': v.text += '\''; break;
                case 'u': {
                    if (at_end() || m_text[m_at] != '{') return fail("a bad \\u escape");
                    const auto close = m_text.find('}', m_at);
                    if (close == std::string_view::npos) return fail("a bad \\u escape");
                    const std::string hex(m_text.substr(m_at + 1, close - m_at - 1));
                    m_at = close + 1;
                    char* end = nullptr;
                    const unsigned long cp = std::strtoul(hex.c_str(), &end, 16);
                    // Digits must fill the braces entirely, and surrogates are refused because
                    // UTF-8 cannot encode them. A value too big for strtoul comes back as its
                    // maximum and fails the range test.
                    if (hex.empty() || *end || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
                        return fail("a bad \\u escape");
                    util::text::append_utf8(v.text, static_cast<char32_t>(cp));
                    break;
                }
                default: return fail(fmt::format("an unknown escape \\{}", e));
            }
        }
        return fail("a string is not closed");
    }

    std::string_view m_text;
    static constexpr int MAX_DEPTH = 64;

    std::size_t m_at = 0;
    int m_depth = 0;
};

}  // namespace

std::string quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                // Without the cast, a signed char would make the bytes of UTF-8 sequences
                // negative, and they would be escaped one by one.
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(static_cast<unsigned char>(c)));
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string float_text(float v) {
    // Taken before formatting, since "nan" and "inf" contain no '.' or 'e' and would gain ".0"
    // below.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    std::string s = fmt::format("{}", v);
    // Keeps whole floats distinct from integers: 4 becomes "4.0", while "1e+20" stays as it is.
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

// Empty brackets still count as arguments, so "Some()" is not the word "Some".
bool is_word(const Value& v, std::string_view word) {
    return v.kind == Value::Kind::Ident && !v.has_args && v.text == word;
}

// A group matches whatever name is asked for, square ones included. The result points at `v`
// itself and is valid only as long as it is.
const Value* record_of(const Value& v, std::string_view name) {
    if (v.kind == Value::Kind::Group) return &v;
    if (v.kind == Value::Kind::Ident && v.has_args && (name.empty() || v.text == name)) return &v;
    return nullptr;
}

util::Result<Value, std::string> parse(std::string_view text) {
    Reader reader(text);
    auto v = reader.value();
    if (!v) return util::fail(v.error());
    reader.skip_space();
    if (!reader.at_end()) return util::fail(std::string("text after the value"));
    return std::move(*v);
}

}  // namespace util::notation
