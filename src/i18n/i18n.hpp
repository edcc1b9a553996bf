#pragma once
// Message catalogs: every visible text by dotted key ("decode.too_large"),
// from the Spanish reference catalog and the English one compiled into the
// program (src/i18n/catalogs/<lang>/*.toml). A lookup answers from the
// current language, else from Spanish, else with the key itself; it never
// fails. "{product}" and "{contact}" are already filled in every text.
//
//   auto t = i18n::fill(i18n::text("export.wrote"), {{"name", path}, {"n", 3}});
//   auto p = i18n::plural_key("app.status.added", count);   // .one / .other
//
// The language is chosen once per run: English before a command-line mode
// (set_language), i18n::init() in the window start.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace i18n {

enum class Lang : std::uint8_t {
    Spanish = 0,  // the reference catalog
    English = 1,  // command-line modes and the agent server
};

// The language of a tag: its part before the first '-', '_' or '.',
// lower-cased; "es" is Spanish, "en" English, anything else (empty too) none.
// So es-ES, es_MX, EN and en.UTF-8 are recognised, pt-BR and "C" are not.
std::optional<Lang> from_tag(std::string_view tag);

// The user's preferred language tags, most preferred first: the entries of
// LANGUAGE (colon-separated), then the locale of messages, which is the
// first of LC_ALL, LC_MESSAGES and LANG that is set and not empty.
std::vector<std::string> system_languages();

// The language to use: `forced` (the KAVRIK_LANG value) when it is valid
// UTF-8 and recognised, else the first recognised entry of `system`, else
// English.
Lang choose(std::optional<std::string_view> forced, std::span<const std::string> system);

// Chooses from KAVRIK_LANG and system_languages() and makes it current.
void init();

// The current language (English until set).
Lang language();
void set_language(Lang lang);

// The text of `key` in the current language, else in Spanish, else `key`
// itself. The returned view stays valid for the whole process.
std::string_view text(std::string_view key);

// The text of `key` in the current language's catalog only.
std::optional<std::string_view> lookup(std::string_view key);

// The text of "{key}.one" when n is 1, else of "{key}.other" (current
// language, else Spanish); `key` itself when neither catalog holds it.
std::string_view plural_key(std::string_view key, long long n);

// One placeholder value for fill(): a name and its display text.
struct Arg {
    std::string_view name;
    std::string value;

    Arg(std::string_view name, std::string_view value) : name(name), value(value) {}
    Arg(std::string_view name, const std::string& value) : name(name), value(value) {}
    Arg(std::string_view name, const char* value) : name(name), value(value) {}
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    Arg(std::string_view name, T value) : name(name), value(std::to_string(value)) {}
    Arg(std::string_view name, bool value) : name(name), value(value ? "true" : "false") {}
    Arg(std::string_view name, double value);
};

// A copy of `text` in which every "{name}" of an argument is replaced by its
// value, in one pass over the text: a value is inserted as it is, never
// filled again. A placeholder with no argument stays unchanged; with two
// arguments of the same name the first wins.
std::string fill(std::string_view text, std::span<const Arg> args);
std::string fill(std::string_view text, std::initializer_list<Arg> args);

}  // namespace i18n
