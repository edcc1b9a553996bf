#pragma once
// Unicode text helpers of the style layer (ICU underneath).
#include <string>
#include <string_view>

namespace style::text {

// Without Unicode white space at both ends.
std::string trim(std::string_view text);
// Full Unicode lower case (root locale); invalid bytes become U+FFFD.
std::string lower(std::string_view text);
// Full Unicode upper case (root locale: "ß" becomes "SS"); invalid bytes
// become U+FFFD.
std::string upper(std::string_view text);
// Invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy(std::string_view bytes);
// The number of Unicode scalar values of valid UTF-8.
std::size_t char_count(std::string_view text);
// UTF-16 as UTF-8, an unpaired surrogate as U+FFFD (what UnicodeString's
// toUTF8String gives, through ICU's C call: its byte sink would need ICU's
// type information as soon as the program starts).
std::string utf8_of(std::u16string_view units);

}  // namespace style::text
