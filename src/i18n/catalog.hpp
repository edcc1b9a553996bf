#pragma once
// The catalog maps behind i18n::text: dotted key -> text, one per language.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "i18n/i18n.hpp"
#include "util/result.hpp"

namespace i18n::catalog {

// Looked up by string_view without a copy of the key.
struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};
using Map = std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>>;

// The application's name and the problem-report contact that fill
// "{product}" and "{contact}" when a catalog is read.
inline constexpr std::string_view PRODUCT = "Kavrik";
inline constexpr std::string_view CONTACT = "soporte@kavrik.app";

// Reads one catalog file into `into`: every text leaf under its dotted key
// ("style_file.warning.unknown"), "{product}" and "{contact}" filled. Fails
// with the TOML reader's message, "{key}: only text and tables" for any
// other value, or "{key}: defined twice" for a key `into` already holds.
util::Result<void, std::string> parse(std::string_view source, Map& into);

// The text of `key` in `current`, else in `reference`; null in neither.
const std::string* find(const Map& current, const Map& reference, std::string_view key);

// The text of "{key}.one" when n is 1, else of "{key}.other", as find().
const std::string* find_plural(const Map& current, const Map& reference, std::string_view key, long long n);

// The merged catalog of a language, read from the compiled-in files on first
// use (once, thread-safe) and kept for the process. A broken catalog is a
// build defect: the program stops with its message.
const Map& of(Lang lang);

}  // namespace i18n::catalog
