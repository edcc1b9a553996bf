// Catalog lookups and placeholder filling with arbitrary keys, texts and
// values, and the language choice from arbitrary tags (KAVRIK_LANG and the
// locale variables come from outside). The input is split at NUL bytes:
// key, text, then name and value pairs; the first byte picks the language
// and the plural count. Besides "no crash": a text without "{" comes back
// from fill() unchanged.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/catalog.hpp"
#include "i18n/i18n.hpp"
#include "scratch.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 65536) return 0;
    const std::uint8_t control = data[0];
    std::vector<std::string_view> parts;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    while (true) {
        std::size_t nul = rest.find('\0');
        parts.push_back(rest.substr(0, nul));
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
    }
    const std::string_view key = parts[0];
    const std::string_view text = parts.size() > 1 ? parts[1] : std::string_view();

    i18n::set_language(control & 1 ? i18n::Lang::English : i18n::Lang::Spanish);
    // A missing key is kept for the life of the process (its text is the key,
    // and views stay valid): the program asks for a bounded set of keys, so
    // here only short missing ones are, or memory would grow with every input.
    const bool known = i18n::catalog::find(i18n::catalog::of(i18n::language()),
                                           i18n::catalog::of(i18n::Lang::Spanish), key) != nullptr;
    const std::string_view found = known ? i18n::text(key) : i18n::text(key.substr(0, 2));
    const bool plural = i18n::catalog::find_plural(i18n::catalog::of(i18n::language()),
                                                   i18n::catalog::of(i18n::Lang::Spanish), key, 1) != nullptr;
    (void)i18n::plural_key(plural ? key : key.substr(0, 2), static_cast<long long>(control >> 1) - 8);

    std::vector<i18n::Arg> args;
    for (std::size_t i = 2; i + 1 < parts.size(); i += 2) args.emplace_back(parts[i], parts[i + 1]);
    const std::string filled = i18n::fill(text, args);
    if (text.find('{') == std::string_view::npos && filled != text) fuzz::fault("fill changed a text without placeholders");
    (void)i18n::fill(found, args);
    (void)i18n::fill(i18n::text("style_file.warning.invalid"), args);

    std::vector<std::string> system;
    for (std::size_t i = 1; i < parts.size(); ++i) system.emplace_back(parts[i]);
    (void)i18n::from_tag(key);
    (void)i18n::choose(key, system);
    (void)i18n::choose(std::nullopt, system);
    return 0;
}
