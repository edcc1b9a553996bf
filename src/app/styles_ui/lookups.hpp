#pragma once
// Look-ups that tie the styles list to the style library: the rows a search
// text shows, the ids in list order, and the style a lost link should point
// to. Pure; they read only their arguments (and the language, for the
// no-film stock's name).
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "film/params.hpp"
#include "style/library.hpp"
#include "style/style.hpp"

namespace app::styles {

using style::library::StyleId;

// One row: the style's index in the library's order and its entry.
using Row = std::pair<std::size_t, const style::library::Entry*>;

// The styles listed for a search text, in library order: all of them for a
// blank text; else those whose name holds the trimmed text (case and common
// accents aside), or, failing that, whose stock's name holds it.
std::vector<Row> shown(const style::library::Library& library, std::string_view query);

// Every library style's id, in library order.
std::vector<StyleId> ordered(const style::library::Library& library);

// The library entry of that file (paths compared component by component),
// or null.
const style::library::Entry* entry_at(const style::library::Library& library, const std::filesystem::path& path);

// Whether the path is one of the ids (as paths: component by component).
bool among(const std::vector<StyleId>& ids, const std::filesystem::path& path);

// The style a photo's lost link should point to. With the lost style's last
// known content: the first entry holding the same content under any name,
// preferring one whose path is not in `pass_over` (the ids from before the
// change). Otherwise, or when none holds it: the one entry outside
// `pass_over` that leaves `params` exactly as they are; none when no entry
// or several do.
std::optional<StyleId> find_again(const style::library::Library& library, const style::Style* known,
                                  const std::vector<StyleId>& pass_over, const film::params::FilmParams& params);

}  // namespace app::styles
