#include "util/text.hpp"

#include <cstdint>

#include <fmt/format.h>

namespace util::text {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when the
// bytes there are not one (RFC 3629 table: no overlongs, no surrogates).
std::size_t sequence_length(std::string_view s) {
    auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t c = b(0);
    if (c < 0x80) return 1;
    auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (s.size() < 3 || !cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && b(1) < 0xA0) return 0;  // overlong
        if (c == 0xED && b(1) > 0x9F) return 0;  // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (s.size() < 4 || !cont(1) || !cont(2) || !cont(3)) return 0;
        if (c == 0xF0 && b(1) < 0x90) return 0;  // overlong
        if (c == 0xF4 && b(1) > 0x8F) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

// How many bytes of the ill-formed sequence at the start of `s` belong to it:
// the lead byte plus the continuation bytes that were still acceptable; none
// when `s` ends before the sequence could be told apart from a valid one.
std::optional<std::size_t> fault_length(std::string_view s) {
    const auto c = static_cast<std::uint8_t>(s[0]);
    std::size_t need = 0;
    if (c >= 0xC2 && c <= 0xDF) need = 1;
    else if (c >= 0xE0 && c <= 0xEF) need = 2;
    else if (c >= 0xF0 && c <= 0xF4) need = 3;
    else return 1;
    for (std::size_t i = 1; i <= need; ++i) {
        if (i >= s.size()) return std::nullopt;
        const auto b = static_cast<std::uint8_t>(s[i]);
        // The second byte's range is narrower after E0, ED, F0 and F4.
        std::uint8_t low = 0x80, high = 0xBF;
        if (i == 1) {
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        }
        if (b < low || b > high) return i;
    }
    return need + 1;  // not reached: such a sequence is well formed
}

}  // namespace

std::optional<Utf8Fault> utf8_fault(std::string_view text) {
    std::size_t index = 0;
    while (index < text.size()) {
        const std::string_view rest = text.substr(index);
        const std::size_t n = sequence_length(rest);
        if (n == 0) return Utf8Fault{index, fault_length(rest)};
        index += n;
    }
    return std::nullopt;
}

bool valid_utf8(std::string_view text) {
    while (!text.empty()) {
        std::size_t n = sequence_length(text);
        if (n == 0) return false;
        text.remove_prefix(n);
    }
    return true;
}

std::string lossy_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::size_t n = sequence_length(text);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            n = 1;
        } else {
            out.append(text.substr(0, n));
        }
        text.remove_prefix(n);
    }
    return out;
}

std::string escape_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::size_t n = sequence_length(text);
        const auto c = static_cast<std::uint8_t>(text[0]);
        if (n == 0) {
            out += fmt::format("\\x{:02x}", c);
            n = 1;
        } else if (n == 1) {
            switch (c) {
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20 || c == 0x7F) {
                        out += fmt::format("\\x{:02x}", c);
                    } else {
                        out += static_cast<char>(c);
                    }
            }
        } else if (n == 2 && c == 0xC2 && static_cast<std::uint8_t>(text[1]) < 0xA0) {
            // C1 controls U+0080..U+009F (U+009B is a terminal's CSI)
            out += fmt::format("\\u{{{:x}}}", static_cast<std::uint8_t>(text[1]));
        } else {
            out.append(text.substr(0, n));
        }
        text.remove_prefix(n);
    }
    return out;
}

std::size_t characters(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
}

void append_utf8(std::string& out, char32_t c) {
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

}  // namespace util::text
