#pragma once
// What the four develop sections (Film, Negative, Grain, Print) share in a
// frame: the reference settings of the selection, which the rows take as
// their defaults, the one-shot fold requests of the screenshot harness, and
// the rule by which a section is told to open or fold.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/panel/develop/edit.hpp"
#include "film/params.hpp"

namespace app::panel {

struct Look {
    std::vector<std::string> fold_sections;  // "film", "negative", "grain", "print": fold this frame
    film::params::FilmParams reference;      // the stock starting settings of the selection
    std::optional<bool> fold_all;            // false (folded) when every section is asked to fold
};

// From the frame's edit (its defaults already the user's): the first photo's
// stock defaults, with the ISO of ISO 400 (40) unless the photos share a
// stock or `same_iso`, and the user's default grain colour unless they
// share a stock.
Look look_of(const mixed::Edit& edit, bool same_iso, std::vector<std::string> fold_sections, bool fold_all);

// The open request of the develop section `section` in this frame: open
// when the waiting focus request (its setting key, if any) names a row of
// that section, so the control asked for shows; else folded when every
// section or this one is asked to fold; else none.
std::optional<bool> open_request(std::string_view section, const Look& look,
                                 std::optional<std::string_view> focus_key);

}  // namespace app::panel
