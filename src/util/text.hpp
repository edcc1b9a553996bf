#pragma once
// Small text helpers shared by every subsystem: UTF-8 checks and the escaping
// of control characters before a text reaches a terminal or the log.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace util::text {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF). The empty text is valid.
bool valid_utf8(std::string_view text);

// The first ill-formed UTF-8 sequence of a text: the byte index where it
// starts and, unless the text ends inside it, how many bytes it spans (the
// lead byte and the continuation bytes that still fitted).
struct Utf8Fault {
    std::size_t index = 0;
    std::optional<std::size_t> length;  // none: the text ends mid-sequence
};
// None for well-formed UTF-8.
std::optional<Utf8Fault> utf8_fault(std::string_view text);

// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD; valid
// text comes back unchanged.
std::string lossy_utf8(std::string_view text);

// `text` made safe to print on one line: \n, \r and \t become the two
// characters "\n", "\r" and "\t"; other C0 controls, DEL and the C1 controls
// (U+0080 to U+009F) become "\x1b" style escapes ("\u{9b}" for C1); bytes of
// ill-formed UTF-8 become "\xff" style escapes. Printable text, including
// non-ASCII letters, is kept as it is. A file name passed through it can
// neither start a new log line nor send a terminal escape sequence.
std::string escape_controls(std::string_view text);

// The characters (code points) of UTF-8 text: its bytes that do not continue
// a sequence.
std::size_t characters(std::string_view text);

// ASCII lower case of `text` (other bytes unchanged).
std::string ascii_lower(std::string_view text);

// Appends the UTF-8 form of a code point (at most U+10FFFF; the caller keeps
// surrogates out).
void append_utf8(std::string& out, char32_t c);

}  // namespace util::text
