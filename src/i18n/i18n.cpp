/*
 * Chooses the language from the environment, keeps it in one atomic and answers text lookups in
 * it. text() and plural_key() try the current catalog, then the Spanish one, then return the
 * interned key, while lookup() stops at the current catalog. Each call reads the language afresh,
 * so set_language() affects later lookups but not views already handed out. fill() works on
 * whatever text it is given and touches no catalog.
 */
#include "i18n/i18n.hpp"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "i18n/catalog.hpp"
#include "util/text.hpp"

namespace i18n {

namespace {

// Relaxed access is enough because no other data is published through this value; the catalogs are
// synchronised by their own call_once.
std::atomic<std::uint8_t> g_current{static_cast<std::uint8_t>(Lang::English)};

// Keys handed back as their own text must outlive the caller's string.
std::string_view interned(std::string_view key) {
    static std::mutex mutex;
    // Set nodes do not move on later inserts and nothing is erased, so a returned view stays valid
    // after the lock is released. Each distinct missing key is stored once.
    static std::set<std::string, std::less<>> keys;
    std::lock_guard lock(mutex);
    auto found = keys.find(key);
    if (found == keys.end()) found = keys.emplace(key).first;
    return *found;
}

// Both maps are obtained before the search, so the Spanish catalog is loaded even when the current
// language holds the key.
const std::string* find_with_fallback(std::string_view key) {
    return catalog::find(catalog::of(language()), catalog::of(Lang::Spanish), key);
}

}  // namespace

std::optional<Lang> from_tag(std::string_view tag) {
    std::size_t end = tag.find_first_of("-_.");
    std::string prefix = util::text::ascii_lower(tag.substr(0, end));
    if (prefix == "es") return Lang::Spanish;
    if (prefix == "en") return Lang::English;
    return std::nullopt;
}

std::vector<std::string> system_languages() {
    std::vector<std::string> tags;
    if (const char* list = std::getenv("LANGUAGE")) {
        std::string_view rest(list);
        while (!rest.empty()) {
            std::size_t colon = rest.find(':');
            std::string_view one = rest.substr(0, colon);
            // Empty entries are skipped: "es::en" yields "es" and "en".
            if (!one.empty()) tags.emplace_back(one);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    // The locale of messages is the first of these that is set: LC_ALL
    // overrides LC_MESSAGES, which overrides LANG, so the later ones are no
    // preference at all when an earlier one is set.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            tags.emplace_back(value);
            break;
        }
    }
    return tags;
}

Lang choose(std::optional<std::string_view> forced, std::span<const std::string> system) {
    // A forced value that is malformed or not recognised is no error; the system list then
    // decides.
    if (forced && util::text::valid_utf8(*forced)) {
        if (auto lang = from_tag(*forced)) return *lang;
    }
    for (const std::string& tag : system) {
        if (auto lang = from_tag(tag)) return *lang;
    }
    return Lang::English;
}

void init() {
    const char* forced = std::getenv("KAVRIK_LANG");
    std::vector<std::string> system = system_languages();
    set_language(choose(forced != nullptr ? std::optional<std::string_view>(forced) : std::nullopt, system));
}

Lang language() { return static_cast<Lang>(g_current.load(std::memory_order_relaxed)); }

void set_language(Lang lang) { g_current.store(static_cast<std::uint8_t>(lang), std::memory_order_relaxed); }

std::string_view text(std::string_view key) {
    if (const std::string* text = find_with_fallback(key)) return *text;
    return interned(key);
}

std::optional<std::string_view> lookup(std::string_view key) {
    const catalog::Map& map = catalog::of(language());
    if (auto found = map.find(key); found != map.end()) return std::string_view(found->second);
    return std::nullopt;
}

std::string_view plural_key(std::string_view key, long long n) {
    if (const std::string* text =
            catalog::find_plural(catalog::of(language()), catalog::of(Lang::Spanish), key, n)) {
        return *text;
    }
    // The fallback is the bare key, without ".one" or ".other".
    return interned(key);
}

// fmt writes the shortest text that reads back as the same number, so 0.5 becomes "0.5", where
// std::to_string would give "0.500000".
Arg::Arg(std::string_view name, double value) : name(name), value(fmt::format("{}", value)) {}

std::string fill(std::string_view text, std::span<const Arg> args) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t open = text.find('{', at);
        if (open == std::string_view::npos) break;
        std::size_t close = text.find('}', open + 1);
        // An unclosed brace ends the scan, and the append after the loop copies the rest
        // unchanged.
        if (close == std::string_view::npos) break;
        std::string_view name = text.substr(open + 1, close - open - 1);
        // "{a{b}" holds the placeholder "{b}": restart at the inner brace.
        std::size_t inner = name.find('{');
        if (inner != std::string_view::npos) {
            out.append(text.substr(at, open + 1 + inner - at));
            // For "{a{b}", open is 0 and inner is 1, so "{a" is copied and the scan resumes at 2,
            // on the second brace.
            at = open + 1 + inner;
            continue;
        }
        out.append(text.substr(at, open - at));
        const Arg* match = nullptr;
        for (const Arg& arg : args) {
            if (arg.name == name) {
                match = &arg;
                break;
            }
        }
        if (match != nullptr) {
            out += match->value;
        } else {
            // An unknown placeholder is copied back with its braces, so a missing argument shows
            // in the result.
            out.append(text.substr(open, close - open + 1));
        }
        at = close + 1;
    }
    // `at` is at most text.size(), where substr gives an empty view, so a text ending in a
    // placeholder is fine.
    out.append(text.substr(at));
    return out;
}

std::string fill(std::string_view text, std::initializer_list<Arg> args) {
    return fill(text, std::span<const Arg>(args.begin(), args.size()));
}

}  // namespace i18n
