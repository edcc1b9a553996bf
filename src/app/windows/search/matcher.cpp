/*
 * Scores entries against the typed query and sorts the matches into display groups. Query and
 * entry texts both pass through fold, so they are compared in one normal form. score cuts the
 * query into words, asks tier for the rank of each and adds the ranks up; search sorts the entries
 * that scored and deals them out into groups. Nothing is kept between calls, and the word lists
 * are views into folded strings that must outlive them.
 */
#include "app/windows/search/matcher.hpp"

#include <algorithm>
#include <optional>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "style/text.hpp"

namespace app::omnibox::matcher {

namespace {

constexpr std::size_t GROUP_LIMIT = 8;

// The base letter of the accented letters from × (215) to ü (252) that
// fold to one; 0 for the others of that range, which stay as they are.
char folded_latin(UChar32 c) {
    // Only lower-case code points are listed because fold lower-cases before calling put. × is a
    // symbol, not a letter, so without its case "6×7" would fold to "6 7" instead of "6x7".
    switch (c) {
        case 0xD7: return 'x';
        case 0xE0: case 0xE1: case 0xE2: case 0xE4: return 'a';
        case 0xE7: return 'c';
        case 0xE8: case 0xE9: case 0xEA: case 0xEB: return 'e';
        case 0xEC: case 0xED: case 0xEE: case 0xEF: return 'i';
        case 0xF1: return 'n';
        case 0xF2: case 0xF3: case 0xF4: case 0xF6: return 'o';
        case 0xF9: case 0xFA: case 0xFB: case 0xFC: return 'u';
        default: return 0;
    }
}

// Unicode letters and digits, not only ASCII ones.
bool alphanumeric(UChar32 c) {
    switch (u_charType(c)) {
        case U_UPPERCASE_LETTER:
        case U_LOWERCASE_LETTER:
        case U_TITLECASE_LETTER:
        case U_MODIFIER_LETTER:
        case U_OTHER_LETTER:
        case U_DECIMAL_DIGIT_NUMBER: return true;
        default: return false;
    }
}

// U8_APPEND sets `error` for a code point it cannot encode; nothing is appended then, so `out`
// stays valid UTF-8.
void append_utf8(std::string& out, UChar32 c) {
    char buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, U8_MAX_LENGTH, c, error);
    if (!error) out.append(buffer, std::size_t(length));
}

// One character of the lower-cased text, written as fold's rules say;
// `space` marks a pending separator so runs of them make one space.
void put(std::string& out, bool& space, UChar32 c) {
    char base = folded_latin(c);
    // A separator is only noted here and written in front of the next kept character. That is why
    // the folded text cannot end in a space, and the check for an empty `out` keeps one from
    // starting it.
    if (base == 0 && !alphanumeric(c)) {
        space = true;
        return;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    if (base != 0) out += base;
    else append_utf8(out, c);
}

// The words are slices of `folded`, not copies, so the string behind it must stay alive and
// unchanged while they are used.
std::vector<std::string_view> words_of(std::string_view folded) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < folded.size()) {
        std::size_t end = folded.find(' ', at);
        if (end == std::string_view::npos) end = folded.size();
        if (end > at) out.push_back(folded.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Decodes to code points so that subsequence compares whole characters and cannot match on part of
// a multi-byte one.
std::vector<UChar32> chars_of(std::string_view text) {
    std::vector<UChar32> out;
    int32_t at = 0;
    const int32_t length = int32_t(text.size());
    while (at < length) {
        UChar32 c = 0;
        U8_NEXT(text.data(), at, length, c);
        out.push_back(c);
    }
    return out;
}

// The pair starts with the word's first character and holds every character
// of the word in order.
bool subsequence(const std::vector<UChar32>& word, const std::vector<UChar32>& pair) {
    if (word.size() < 2 || pair.empty() || pair.front() != word.front()) return false;
    std::size_t w = 0;
    for (UChar32 c : pair) {
        // `w` advances only on a match, so the letters may lie apart but must keep their order:
        // "ptr" is found in "portra400" as p, t, r.
        if (c == word[w] && ++w == word.size()) return true;
    }
    return false;
}

// An entry's folded texts, made once per score.
struct Folded {
    std::string name;
    std::vector<std::string> pairs;
    std::string keywords;
    std::string context;
    // These views point into the name, keywords and context strings above, so those must not
    // change once the lists are made.
    std::vector<std::string_view> name_words, keyword_words, context_words;
};

Folded folded(const index::Entry& entry) {
    Folded f;
    f.name = fold(entry.name);
    f.name_words = words_of(f.name);
    // Each word is joined to its right neighbour and the last one stands alone: "kodak portra 400"
    // gives "kodakportra", "portra400" and "400". This lets a query typed without the space still
    // match.
    for (std::size_t k = 0; k < f.name_words.size(); ++k) {
        std::string pair(f.name_words[k]);
        if (k + 1 < f.name_words.size()) pair += f.name_words[k + 1];
        f.pairs.push_back(std::move(pair));
    }
    f.keywords = fold(entry.keywords);
    f.keyword_words = words_of(f.keywords);
    // The detail counts as context for matching. The space keeps its first word apart from the
    // last context word, and fold drops it when there is no detail.
    f.context = fold(entry.detail ? entry.context + " " + *entry.detail : entry.context + " ");
    f.context_words = words_of(f.context);
    return f;
}

// The tests run from the highest rank down, so the first hit is the best one. For the name "Kodak
// Portra 400", "kod" earns 120, "portra" 100, "portra400" 75 and "ptr4" 20.
std::uint32_t tier(std::string_view w, const Folded& f) {
    auto any_starts = [&](const auto& list) {
        return std::any_of(list.begin(), list.end(), [&](const auto& piece) { return starts_with(piece, w); });
    };
    if (starts_with(f.name, w)) return 120;
    if (any_starts(f.name_words)) return 100;
    if (any_starts(f.pairs)) return 75;
    if (any_starts(f.keyword_words)) return 60;
    if (any_starts(f.context_words)) return 35;
    // The loose match comes last, as it has to decode the texts; a single character is left out
    // because it would say too little.
    const std::vector<UChar32> chars = chars_of(w);
    if (chars.size() >= 2) {
        for (const std::string& pair : f.pairs)
            if (subsequence(chars, chars_of(pair))) return 20;
    }
    return 0;
}

}  // namespace

std::string fold(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool space = false;
    int32_t at = 0;
    const int32_t length = int32_t(text.size());
    while (at < length) {
        // The start is kept because U8_NEXT moves `at` past the character, and its bytes are
        // needed as a slice for the lower-casing.
        const int32_t start = at;
        UChar32 c = 0;
        U8_NEXT(text.data(), at, length, c);
        if (c < 0) {
            space = true;  // invalid bytes are no letter
        } else if (c < 0x80) {
            // ASCII lower-cases to one character of its own: no need for ICU.
            put(out, space, (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c);
        } else {
            // The character's full lower-case mapping, which may be several.
            const std::string lowered = style::text::lower(text.substr(std::size_t(start), std::size_t(at - start)));
            int32_t i = 0;
            const int32_t n = int32_t(lowered.size());
            while (i < n) {
                UChar32 d = 0;
                U8_NEXT(lowered.data(), i, n, d);
                if (d < 0) space = true;
                else put(out, space, d);
            }
        }
    }
    return out;
}

std::uint32_t score(std::string_view query, const index::Entry& entry) {
    const std::string q = fold(query);
    const std::vector<std::string_view> words = words_of(q);
    // A query of nothing but spaces and punctuation folds to no words and matches no entry.
    if (words.empty()) return 0;
    const Folded f = folded(entry);
    std::uint32_t sum = 0;
    for (std::string_view w : words) {
        const std::uint32_t t = tier(w, f);
        // Every word has to match somewhere, but in any order: for "Kodak Portra 400" the query
        // "portra 4" scores 100 + 100 = 200, while "portra x" scores 0.
        if (t == 0) return 0;
        sum += t;
    }
    return sum;
}

// The entries are taken by value so that the matching ones can be moved, not copied, into the
// results.
Results search(std::string_view query, std::vector<index::Entry> entries) {
    std::vector<std::pair<std::uint32_t, index::Entry>> scored;
    for (index::Entry& e : entries) {
        if (const std::uint32_t s = score(query, e); s > 0) scored.emplace_back(s, std::move(e));
    }
    // A stable sort is needed so that entries equal in score and enabled state stay in index
    // order.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        return a.second.enabled && !b.second.enabled;
    });
    struct Made {
        index::Group group;
        std::uint32_t best;
        std::vector<index::Entry> entries;
    };
    std::vector<Made> groups;
    for (auto& scored_entry : scored) {
        const std::uint32_t s = scored_entry.first;
        index::Entry& e = scored_entry.second;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Made& m) { return m.group == e.group; });
        if (it == groups.end()) {
            // `scored` runs from best to worst, so the first entry met for a group carries that
            // group's best score.
            groups.push_back(Made{e.group, s, {}});
            it = groups.end() - 1;
        }
        // Entries past the limit are dropped. They are the group's weakest, so its `best` is not
        // affected.
        if (it->entries.size() < GROUP_LIMIT) it->entries.push_back(std::move(e));
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Made& a, const Made& b) {
        if (a.best != b.best) return a.best > b.best;
        return a.group < b.group;
    });
    Results out;
    for (Made& m : groups) out.emplace_back(m.group, std::move(m.entries));
    return out;
}

}  // namespace app::omnibox::matcher
