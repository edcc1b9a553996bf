/*
 * Offers to set a develop control straight from the query, so that "iso 800" lists the control
 * with that value. split cuts the query into words and a trailing number, entries tries the number
 * on each numeric control the words match, and put_first sets the outcome at the head of the
 * search results. The trial runs on a copy of a photo's settings; the photos change only if an
 * entry's actions are carried out. The caller passes the index the search used, because value
 * entries are made from its control entries.
 */
#include "app/windows/search/values.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <variant>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "app/widgets/typing.hpp"
#include "settings/settings.hpp"
#include "style/text.hpp"

namespace app::omnibox::values {

namespace {

// The same limit search keeps per group in matcher.cpp; change both together, or the Controls
// group gets a length of its own.
constexpr std::size_t GROUP_LIMIT = 8;
constexpr UChar32 MINUS = 0x2212;
constexpr UChar32 TIMES = 0xD7;

// Admits the signs and units a value may be typed with, such as "50%" or "2x". It does not check
// that they form a number.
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
        // Each hit overwrites the one before, so the last remains. Both ends are kept because a
        // white space character may take several bytes.
        if (c >= 0 && u_isUWhiteSpace(c)) last = std::pair{std::size_t(start), std::size_t(at)};
    }
    // One word alone is no value query: "800" names no control.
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
    // Signs alone, such as "+" or "x", pass number_char but hold no value.
    if (!digit) return std::nullopt;

    const std::string words = style::text::trim(q.substr(0, last->first));
    if (words.empty()) return std::nullopt;
    // trim returns a new string, so the words are found again in `q`; the returned views then
    // point into the caller's query and not into a local that is about to go.
    return std::pair{q.substr(q.find(words), words.size()), number};
}

// Reduces a typed or displayed value to its bare number so that the two can be compared: "40%"
// gives 40 and "−1,5" gives -1.5. A plus sign is dropped because from_chars does not accept one.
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
    // The whole text must be used up, so "1,000.5", kept as "1.000.5", gives none. Empty and
    // out-of-range text fails through `error`.
    if (error != std::errc() || end != kept.data() + kept.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::vector<index::Entry> entries(std::string_view words, std::string_view number,
                                  const std::vector<index::Entry>& index,
                                  std::span<const film::params::FilmParams> selected) {
    struct Made {
        std::uint32_t score;
        bool exact;
        index::Entry entry;
    };
    std::vector<Made> made;
    if (selected.empty()) return {};
    const std::optional<float> typed = same_number(number);
    for (const panel::rows::Row& row : panel::rows::all()) {
        const settings::Spec* spec = settings::find(row.key);
        // Only settings with a numeric value go on; choices and the seed cannot be offered this
        // way.
        if (spec == nullptr || spec->is_enum() || std::holds_alternative<settings::Seed>(spec->kind)) continue;
        const std::string id = "row:" + std::string(row.key);
        const auto control =
            std::find_if(index.begin(), index.end(), [&](const index::Entry& e) { return e.id == id; });
        if (control == index.end()) continue;
        // Only the words are scored, so the number does not have to match the control's texts.
        const std::uint32_t s = matcher::score(words, *control);
        if (s == 0) continue;

        // The trial uses the first photo the row has an effect on. If there is none, the first
        // selected photo stands in, so the entry can still be listed, but disabled.
        const auto applies = std::find_if(selected.begin(), selected.end(),
                                          [&](const film::params::FilmParams& p) { return index::row_applies(row, p); });
        film::params::FilmParams copy = applies != selected.end() ? *applies : selected.front();
        if (!widgets::typing::put(*spec, copy, number)) continue;
        // The name is read back from the changed copy, so it shows the value as the control would
        // show it and not as it was typed.
        std::optional<std::string> v = index::value_of(row, copy);
        if (!v) continue;

        // The copy keeps the control's id. put_first relies on this to find the control it
        // replaces, and a remembered choice leads back to the control, not to the value.
        index::Entry e = *control;
        e.name = *v;
        e.detail = control->name;
        e.value = control->value;
        if (!e.actions.empty()) e.actions.pop_back();  // the control's Focus, put back last
        // The action carries the text as typed, not the value displayed in the name.
        e.actions.push_back(actions::TypeSetting{row.key, std::string(number)});
        e.actions.push_back(actions::Focus{row.key});
        e.keywords.clear();
        e.enabled = applies != selected.end() && control->enabled;

        const std::optional<float> shown = same_number(*v);
        // The tolerance is 1% of the typed number but at least 0.01, which allows for rounding in
        // the display: 800 accepts 792 to 808, and 0.5 accepts 0.49 to 0.51.
        const bool exact = typed && shown &&
                           std::fabs(*typed - *shown) <= std::max(0.01f * std::fabs(*typed), 0.01f);
        made.push_back({s, exact, std::move(e)});
    }
    // One exact entry is enough to drop those that are not. If 800 was typed and one row shows 800
    // but another 100, only the first stays; with no exact entry all of them stay.
    if (std::any_of(made.begin(), made.end(), [](const Made& m) { return m.exact; }))
        std::erase_if(made, [](const Made& m) { return !m.exact; });
    // Entries equal in both respects keep the order of panel::rows::all().
    std::stable_sort(made.begin(), made.end(), [](const Made& a, const Made& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.entry.enabled && !b.entry.enabled;
    });
    std::vector<index::Entry> out;
    for (Made& m : made) out.push_back(std::move(m.entry));
    return out;
}

void put_first(matcher::Results& groups, const std::vector<index::Entry>& value_entries) {
    if (value_entries.empty()) return;
    std::vector<index::Entry> old;
    auto controls = std::find_if(groups.begin(), groups.end(),
                                 [](const auto& g) { return g.first == index::Group::Controls; });
    if (controls != groups.end()) {
        // The entries are moved out first because erase destroys the group that holds them.
        old = std::move(controls->second);
        groups.erase(controls);
    }
    std::vector<index::Entry> entries = value_entries;
    for (index::Entry& e : old) {
        // A value entry stands in for its plain control, so the same id is not listed twice.
        const bool replaced = std::any_of(value_entries.begin(), value_entries.end(),
                                          [&](const index::Entry& v) { return v.id == e.id; });
        if (!replaced) entries.push_back(std::move(e));
    }
    // The value entries are in front, so the cut falls on the plain controls first.
    if (entries.size() > GROUP_LIMIT) entries.resize(GROUP_LIMIT);
    // Controls goes to the front whatever its score was, ahead of the groups search had ranked
    // higher.
    groups.insert(groups.begin(), {index::Group::Controls, std::move(entries)});
}

}  // namespace app::omnibox::values
