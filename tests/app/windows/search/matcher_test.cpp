/*
 * Checks how a typed query becomes ranked results. Text is folded to plain lower-case words, each
 * query word is scored against an entry, and the scored entries are grouped, ordered and cut to a
 * limit. A query that ends in a number is also split into words and number, and the value entries
 * made from it are put ahead of the ordinary results. The entries are built by hand, so neither a
 * photo nor the panel is needed.
 */
#include "app/windows/search/matcher.hpp"

#include <gtest/gtest.h>

#include "app/windows/search/values.hpp"

namespace app::omnibox {
namespace {

using index::Entry;
using index::Group;

// Builds an entry with only the fields that matching reads. The id equals the name unless a test
// replaces it, and the defaults suit a plain film entry.
Entry entry(std::string name, Group group = Group::Films, std::string keywords = "", std::string context = "",
            std::optional<std::string> detail = std::nullopt, bool enabled = true) {
    Entry e;
    // Copied before the next line moves from name; in the other order the id would be taken from a
    // moved-from string.
    e.id = name;
    e.name = std::move(name);
    e.group = group;
    e.keywords = std::move(keywords);
    e.context = std::move(context);
    e.detail = std::move(detail);
    e.enabled = enabled;
    return e;
}

TEST(Fold, LowerCaseAccentsAndSeparators) {
    const std::pair<const char*, const char*> cases[] = {
        {"Película", "pelicula"},
        {"T-Max 400", "t max 400"},
        {"×1.2", "x1 2"},
        {"  ÉCLAIR  ", "eclair"},
        {"eclair", "eclair"},
        {"straße", "straße"},          // ß stays
        {"ÅNGSTRÖM", "ångstrom"},      // å beyond the table stays, ö folds
        {"Ñandú", "nandu"},
        {"!!! ?? ..", ""},
        {"Ilford HP5 Plus 400", "ilford hp5 plus 400"},
        {"ΣΊΣΥΦΟΣ", "σίσυφοσ"},        // Greek lowered per character, accents kept
        {"日本 語", "日本 語"},
        {"a\xff" "b", "a b"},          // an invalid byte is no letter
    };
    // The input is printed on failure, since all cases share this one line.
    for (const auto& [in, out] : cases) EXPECT_EQ(matcher::fold(in), out) << in;
}

TEST(Score, TiersOfTheWorkedExamples) {
    const Entry iso = entry("ISO", Group::Controls, "sensitivity speed asa", "Film");
    const Entry tmax = entry("Kodak T-Max 400", Group::Films, "", "", "Film");
    const Entry portra = entry("Kodak Portra 400", Group::Films, "", "", "Film");
    const Entry halation = entry("Halation", Group::Controls, "halo glow bloom lights street lamps neon cinestill",
                                 "Film");
    const Entry none = entry("No film", Group::Films, "", "", "Film");
    // A match on the first name word earns 120, on a later one 100, on two neighbouring words
    // joined 75, on a keyword 60, on the detail 35, and as scattered letters 20.
    EXPECT_EQ(matcher::score("iso", iso), 120u);
    // Folding turns "T-Max" into the two words "t" and "max", so "tmax" matches only when they are
    // joined.
    EXPECT_EQ(matcher::score("tmax", tmax), 75u);
    EXPECT_EQ(matcher::score("max", tmax), 100u);
    EXPECT_EQ(matcher::score("pra", portra), 20u);
    EXPECT_EQ(matcher::score("glow", halation), 60u);
    EXPECT_EQ(matcher::score("film", portra), 35u) << "the context word of every film";
    EXPECT_EQ(matcher::score("film", none), 100u) << "the second name word";
    // Scores of the query's words are added, but one word that matches nothing brings the total to
    // 0 instead of leaving the 120 of "iso".
    EXPECT_EQ(matcher::score("iso xyz", iso), 0u) << "a word that earns nothing";
    EXPECT_EQ(matcher::score("q", portra), 0u) << "one letter is no subsequence";
    EXPECT_EQ(matcher::score("kodak kodak", portra), 240u) << "a word typed twice counts twice";
    EXPECT_EQ(matcher::score("  ..  ", portra), 0u);
    EXPECT_EQ(matcher::score("PORTRA", portra), 100u);
    EXPECT_EQ(matcher::score("ptr", portra), 20u) << "subsequence of the pair portra400";
    EXPECT_EQ(matcher::score("rt", portra), 0u) << "the first character must start the pair";
}

TEST(Search, GroupsAtMostEightBestFirstTiesInGroupOrder) {
    std::vector<Entry> entries;
    // Ten controls with equal scores, of which number 1 is disabled. Enabled ones go first in
    // their given order, so the ranking is 0, 2, 3 up to 9, then 1, and the limit of eight cuts
    // off 9 and 1.
    for (int i = 0; i < 10; ++i)
        entries.push_back(entry("Grain " + std::to_string(i), Group::Controls, "", "", std::nullopt, i != 1));
    entries.push_back(entry("Grainy film", Group::Films));
    entries.push_back(entry("Grain options", Group::Commands));
    const matcher::Results r = matcher::search("grain", entries);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].first, Group::Films) << "equal best scores: Films before Controls";
    EXPECT_EQ(r[1].first, Group::Controls);
    EXPECT_EQ(r[2].first, Group::Commands);
    ASSERT_EQ(r[1].second.size(), 8u);
    EXPECT_EQ(r[1].second[0].name, "Grain 0");
    EXPECT_EQ(r[1].second[1].name, "Grain 2") << "the disabled one goes after the enabled of its score";
    EXPECT_EQ(r[1].second[7].name, "Grain 8");

    // Both score 120 + 100: the tie goes to Group order, Options before Commands.
    entries.push_back(entry("Options of grain", Group::Options));
    // Each of the two entries has one word first and the other later. The controls lack "options",
    // score 0 and drop out, which leaves two groups.
    const matcher::Results s = matcher::search("options grain", entries);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].first, Group::Options);
    EXPECT_EQ(s[1].first, Group::Commands);
    EXPECT_TRUE(matcher::search("zzz", entries).empty());
}

TEST(SearchValues, SplitAndSameNumber) {
    using values::split;
    // Returns "-" when the query does not split, so a failed split shows up as a mismatch and an
    // empty optional is never read.
    auto words = [](std::string_view q) { return split(q) ? std::string(split(q)->first) : std::string("-"); };
    auto number = [](std::string_view q) { return split(q) ? std::string(split(q)->second) : std::string("-"); };
    EXPECT_EQ(words("iso 800"), "iso");
    EXPECT_EQ(number("iso 800"), "800");
    // The number comes back exactly as typed, with its minus sign U+2212 and decimal comma;
    // turning it into a value is left to same_number.
    EXPECT_EQ(number("print ev −0,5"), "−0,5");
    EXPECT_EQ(words("  grain amount 35%  "), "grain amount");
    EXPECT_EQ(number("amount x2"), "x2");
    // A split needs words and a whole trailing number: a number alone, words alone, "8k", a bare
    // sign and blanks all give nothing.
    for (const char* no : {"800", "iso", "iso 8k", "iso -", "", "   "}) EXPECT_FALSE(split(no)) << no;

    EXPECT_EQ(values::same_number("+1,5"), 1.5f);
    EXPECT_EQ(values::same_number("35%"), 35.0f);
    EXPECT_EQ(values::same_number("×1.2"), 1.2f);
    EXPECT_EQ(values::same_number("−2"), -2.0f);
    // The last case is larger than a float can hold and is refused, not turned into infinity, just
    // as the word "inf" is.
    for (const char* no : {"", "-", "1.2.3", "inf", "1-2", "99999999999999999999999999999999999999999"}) EXPECT_FALSE(values::same_number(no)) << no;
}

TEST(SearchValues, PutFirstReplacesTheControlOfTheSameSetting) {
    matcher::Results groups;
    groups.push_back({Group::Films, {entry("Kodak Portra 400")}});
    std::vector<Entry> controls;
    for (int i = 0; i < 8; ++i) controls.push_back(entry("row " + std::to_string(i), Group::Controls));
    groups.push_back({Group::Controls, controls});
    Entry value = entry("800", Group::Controls);
    // Sharing the id of an existing control is what marks the value as its replacement; the names
    // differ.
    value.id = "row 3";
    // Two things change: the value takes the place of "row 3" at the front, so the count stays 8 −
    // 1 + 1 = 8, and the Controls group moves ahead of Films.
    values::put_first(groups, {value});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].first, Group::Controls);
    ASSERT_EQ(groups[0].second.size(), 8u);
    EXPECT_EQ(groups[0].second[0].name, "800");
    for (const Entry& e : groups[0].second) EXPECT_NE(e.name, "row 3");

    matcher::Results unchanged = groups;
    // With no values the groups keep their number, so a query without a number can go through the
    // same call.
    values::put_first(unchanged, {});
    EXPECT_EQ(unchanged.size(), groups.size());

    matcher::Results only_films = {{Group::Films, {entry("Kodak Gold 200")}}};
    values::put_first(only_films, {value});
    ASSERT_EQ(only_films.size(), 2u);
    EXPECT_EQ(only_films[0].first, Group::Controls) << "made when there was none";
}

}  // namespace
}  // namespace app::omnibox
