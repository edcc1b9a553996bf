/*
 * Flattens the TOML texts compiled into the program into one map per language and looks keys up in
 * it. of() builds a map on first request: load() sends the embedded files of that language through
 * parse() and walk() into the same map, so a key must be unique across those files.
 */
#include "i18n/catalog.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "i18n/embedded.hpp"

namespace i18n::catalog {

namespace {

// The search resumes after the inserted text, so a replacement containing `from` is not expanded
// again. `from` must not be empty: it would match at every position and the loop would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

util::Result<void, std::string> walk(const toml::table& table, const std::string& prefix, Map& into) {
    for (const auto& [name, node] : table) {
        std::string key = prefix.empty() ? std::string(name.str()) : prefix + "." + std::string(name.str());
        if (const auto* text = node.as_string()) {
            std::string value = replace_all(text->get(), "{product}", PRODUCT);
            value = replace_all(std::move(value), "{contact}", CONTACT);
            // A quoted key "a.b" and a key b inside table a both become a.b and collide here.
            // Entries added before a failure stay in `into`.
            if (!into.emplace(key, std::move(value)).second) return util::fail(fmt::format("{}: defined twice", key));
        } else if (const auto* inner = node.as_table()) {
            auto walked = walk(*inner, key, into);
            if (!walked) return walked;
        } else {
            return util::fail(fmt::format("{}: only text and tables", key));
        }
    }
    return {};
}

// Indexed by the numeric value of Lang, so the order must follow the enum.
constexpr const char* TAGS[] = {"es", "en"};

Map load(Lang lang) {
    Map map;
    const char* tag = TAGS[static_cast<int>(lang)];
    for (std::size_t i = 0; i < embedded::file_count; ++i) {
        const embedded::File& file = embedded::files[i];
        if (std::string_view(file.language) != tag) continue;
        auto parsed = parse(file.text, map);
        if (!parsed) {
            std::fprintf(stderr, "catalogs/%s/%s: %s\n", tag, file.name, parsed.error().c_str());
            std::abort();
        }
    }
    return map;
}

}  // namespace

util::Result<void, std::string> parse(std::string_view source, Map& into) {
    toml::table table;
    try {
        table = toml::parse(source);
    } catch (const toml::parse_error& error) {
        const auto& where = error.source().begin;
        return util::fail(fmt::format("line {}, column {}: {}", where.line, where.column, error.description()));
    }
    return walk(table, "", into);
}

const std::string* find(const Map& current, const Map& reference, std::string_view key) {
    if (auto found = current.find(key); found != current.end()) return &found->second;
    if (&current == &reference) return nullptr;
    if (auto found = reference.find(key); found != reference.end()) return &found->second;
    return nullptr;
}

const std::string* find_plural(const Map& current, const Map& reference, std::string_view key, long long n) {
    // Fallback works per form: when `current` lacks the ".one" text, the reference's ".one" is
    // used, not the current ".other". Zero and negative counts take ".other".
    return catalog::find(current, reference, fmt::format("{}.{}", key, n == 1 ? "one" : "other"));
}

const Map& of(Lang lang) {
    // One flag per language, so asking for one does not load the other.
    static std::once_flag once[2];
    static Map maps[2];
    const int slot = lang == Lang::English ? 1 : 0;
    std::call_once(once[slot], [&] { maps[slot] = load(slot == 1 ? Lang::English : Lang::Spanish); });
    return maps[slot];
}

}  // namespace i18n::catalog
