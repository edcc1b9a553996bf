#pragma once
// Which index entries match the text typed in the search box, how well, and
// in which groups and order they are listed. Pure text work, run once a
// frame while the box is open.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/windows/search/index.hpp"

namespace app::omnibox::matcher {

// The normal form every comparison is made in: full Unicode lower case,
// the accented Latin letters of Spanish and French reduced to their base
// letter (and × to x), every character that is not a letter or digit a
// space, runs of spaces one space, no space at either end.
std::string fold(std::string_view text);

// 0: the entry does not match. Otherwise the sum over the query's words of
// the best tier each earns: 120 the name starts with it, 100 a name word,
// 75 two neighbouring name words written together, 60 a keyword, 35 a
// context word, 20 a subsequence of such a pair starting with its first
// letter. A word that earns nothing makes the whole score 0.
std::uint32_t score(std::string_view query, const index::Entry& entry);

using Results = std::vector<std::pair<index::Group, std::vector<index::Entry>>>;

// The matching entries, best first (enabled before disabled at equal
// scores, index order after that), grouped with at most 8 a group; groups
// by their best score, ties in Group order.
Results search(std::string_view query, std::vector<index::Entry> entries);

}  // namespace app::omnibox::matcher
