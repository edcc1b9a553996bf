#include "app/windows/search/values.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "style/text.hpp"

namespace app::omnibox::values {

namespace {

constexpr std::size_t GROUP_LIMIT = 8;
constexpr UChar32 MINUS = 0x2212;
constexpr UChar32 TIMES = 0xD7;

bool number_char(UChar32 c) {
    return (c >= '0' && c <= '9') || c == '%' || c == '+' || c == ',' || c == '-' || c == '.' || c == 'x' ||
           c == 'X' || c == MINUS || c == TIMES;
}

}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> split(std::string_view query) {
    // Trimmed as a slice of the query itself.
    const std::string trimmed = style::text::trim(query);
    const std::size_t begin = query.find(trimmed);
    if (trimmed.empty() || begin == std::string_view::npos) return std::nullopt;
    const std::string_view q = query.substr(begin, trimmed.size());

    // The last white space.
    std::optional<std::pair<std::size_t, std::size_t>> last;  // its start and end
    int32_t at = 0;
    const int32_t length = int32_t(q.size());
    while (at < length) {
        const int32_t start = at;
        UChar32 c = 0;
        U8_NEXT(q.data(), at, length, c);
        if (c >= 0 && u_isUWhiteSpace(c)) last = std::pair{std::size_t(start), std::size_t(at)};
    }
    if (!last) return std::nullopt;

    const std::string_view number = q.substr(last->second);
    bool digit = false;
    at = 0;
    const int32_t n = int32_t(number.size());
    while (at < n) {
        UChar32 c = 0;
        U8_NEXT(number.data(), at, n, c);
        if (c < 0 || !number_char(c)) return std::nullopt;
        digit = digit || (c >= '0' && c <= '9');
    }
    if (!digit) return std::nullopt;

    const std::string words = style::text::trim(q.substr(0, last->first));
    if (words.empty()) return std::nullopt;
    return std::pair{q.substr(q.find(words), words.size()), number};
}

std::optional<float> same_number(std::string_view text) {
    std::string kept;
    int32_t at = 0;
    const int32_t length = int32_t(text.size());
    while (at < length) {
        UChar32 c = 0;
        U8_NEXT(text.data(), at, length, c);
        if (c == ',' || c == '.') kept += '.';
        else if (c == MINUS || c == '-') kept += '-';
        else if (c >= '0' && c <= '9') kept += char(c);
    }
    float value = 0.0f;
    const auto [end, error] = std::from_chars(kept.data(), kept.data() + kept.size(), value);
    if (error != std::errc() || end != kept.data() + kept.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

void put_first(matcher::Results& groups, const std::vector<index::Entry>& value_entries) {
    if (value_entries.empty()) return;
    std::vector<index::Entry> old;
    auto controls = std::find_if(groups.begin(), groups.end(),
                                 [](const auto& g) { return g.first == index::Group::Controls; });
    if (controls != groups.end()) {
        old = std::move(controls->second);
        groups.erase(controls);
    }
    std::vector<index::Entry> entries = value_entries;
    for (index::Entry& e : old) {
        const bool replaced = std::any_of(value_entries.begin(), value_entries.end(),
                                          [&](const index::Entry& v) { return v.id == e.id; });
        if (!replaced) entries.push_back(std::move(e));
    }
    if (entries.size() > GROUP_LIMIT) entries.resize(GROUP_LIMIT);
    groups.insert(groups.begin(), {index::Group::Controls, std::move(entries)});
}

}  // namespace app::omnibox::values
