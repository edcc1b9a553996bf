#pragma once
// A query that ends in a number ("iso 800", "grain amount 35%") offers to
// set a setting to that number: the query's words and number, the number a
// text shows, and the value entries put first among the results.
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "app/windows/search/index.hpp"
#include "app/windows/search/matcher.hpp"
#include "film/params.hpp"

namespace app::omnibox::values {

// The query's words and its number, slices of the query: the number is the
// text after the last white space, with a digit and nothing but digits and
// % + , - . x X − ×; the words are what comes before it, not empty.
std::optional<std::pair<std::string_view, std::string_view>> split(std::string_view query);

// The number a text shows: commas as points, − as -, everything but digits,
// points and minus signs left out ("+1,5" 1.5, "35%" 35, "×1.2" 1.2); none
// when that is no finite number.
std::optional<float> same_number(std::string_view text);

// The entries that set a develop slider, number or whole number to the
// typed number, one per row whose control entry in `index` the words match:
// "ISO → 800" with the current value at the right. Each is checked on a
// copy of the first selected photo it applies to; an entry whose setting
// shows the number (within 1 %, or 0.01) is exact, and once one is, the
// others go. Best score first, enabled before disabled, panel order after.
// None without a selected photo.
std::vector<index::Entry> entries(std::string_view words, std::string_view number,
                                  const std::vector<index::Entry>& index,
                                  std::span<const film::params::FilmParams> selected);

// The value entries at the top: the first Controls group, its entries the
// value entries and then its old ones that no value entry replaces (same
// id), at most 8, moved to the front. Nothing changes without value entries.
void put_first(matcher::Results& groups, const std::vector<index::Entry>& value_entries);

}  // namespace app::omnibox::values
