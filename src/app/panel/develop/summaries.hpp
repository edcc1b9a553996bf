#pragma once
// The one-line texts of the develop sections while they are folded, per
// photo; the section shows one when every selected photo gives the same,
// else "–" (Edit::common_text). The Negative and Print sections use the
// group summaries of app::styles.
#include <optional>
#include <string>

#include "film/params.hpp"

namespace app::panel {

// The film's name, and " · expired {n} years" once it has expired.
std::string film_summary(const film::params::FilmParams& params);
// "ISO 400 · amount ×1.0", or "No grain" without grain.
std::string grain_summary(const film::params::FilmParams& params);

// The text a folded section shows: the common text, or "–" (U+2013).
std::string folded_text(const std::optional<std::string>& common);

}  // namespace app::panel
