/*
 * Tidies a message into a sentence: trims it, upper-cases its first character and closes it with a
 * full stop where needed, so " file not found " becomes "File not found."
 */
#include "app/widgets/dialog.hpp"

#include <unicode/utf8.h>

#include "style/text.hpp"

namespace app::dialog {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Needs a non-empty text, since it reads the last byte. The ellipsis takes several bytes in UTF-8
// and is compared as a whole.
bool ends_a_sentence(std::string_view text) {
    constexpr std::string_view ellipsis = "\u2026";
    const char last = text.back();
    return last == '.' || last == '!' || last == '?' ||
           (text.size() >= ellipsis.size() && text.substr(text.size() - ellipsis.size()) == ellipsis);
}

}  // namespace

std::string as_sentence(std::string_view text) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (text.empty()) return {};
    std::string out;
    std::int32_t at = 0;
    UChar32 first = 0;
    // Moves `at` past the first character, however many bytes it has, and sets `first` negative if
    // those bytes are malformed.
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), at, std::int32_t(text.size()), first);
    if (first < 0) {
        out.assign(text);  // not UTF-8 at its start: left as it is
    } else {
        // The full mapping: one letter may become two ("ß" is "SS").
        out = style::text::upper(text.substr(0, std::size_t(at)));
        out.append(text.substr(std::size_t(at)));
    }
    if (!ends_a_sentence(out)) out += '.';
    return out;
}

}  // namespace app::dialog
