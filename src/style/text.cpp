/*
 * Cleans, trims, recases and measures UTF-8 text, one code point at a time with ICU's macros or by
 * way of UTF-16. Both case functions take the same path: decode into a UnicodeString, change it in
 * place, then encode its buffer through utf8_of. Nothing is shared between calls, so they may come
 * in any order.
 */
#include "style/text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace style::text {

// U8_NEXT yields a negative c for an ill-formed sequence and still moves i past it, so the loop
// ends on any bytes. The output can outgrow the reserved size: "a", FF, "b" is 3 bytes in and 5
// out.
std::string lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    int32_t length = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < length) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

// An ill-formed sequence is not white space: it stops the scan at its end and stays in the result.
std::string trim(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    // When the text is all white space, begin has reached length, so this loop is skipped and the
    // result is empty.
    int32_t end = length;
    while (end > begin) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(s, 0, prev, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = prev;
    }
    return std::string(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

std::string lower(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    return utf8_of(std::u16string_view(u.getBuffer(), std::size_t(u.length())));
}

std::string upper(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toUpper(icu::Locale::getRoot());
    return utf8_of(std::u16string_view(u.getBuffer(), std::size_t(u.length())));
}

std::string utf8_of(std::u16string_view units) {
    std::string out;
    int32_t size = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(nullptr, 0, &size, units.data(), int32_t(units.size()), 0xFFFD, nullptr, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return out;
    out.resize(std::size_t(size));
    // The measuring call normally leaves U_BUFFER_OVERFLOW_ERROR here, and ICU functions return at
    // once when entered with a failure status, so it must be reset before the real conversion.
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), size, nullptr, units.data(), int32_t(units.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) out.clear();
    return out;
}

// Counts the bytes that are not continuation bytes (10xxxxxx): "é" is C3 A9 and counts once.
std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace style::text
