#pragma once
// The short texts the window shows about settings: one line per settings
// group (a folded develop section, a style's recipe) and an exposure with
// its sign. Pure; they read only their arguments and the interface
// language (a decimal comma in Spanish).
#include <string>

#include "film/params.hpp"
#include "style/group.hpp"

namespace app::styles {

// One line of the group's settings, parts joined with " · ": the film's name
// and what differs from a plain print of it (film); the format, exposure,
// push and a black-and-white filter (negative); the output with grade,
// exposure, development, bleach, sharpness, paper and toning (print); the
// grain's character, amount and ISO (grain). Always at least the first part.
std::string summary(style::Group group, const film::params::FilmParams& params);

// An exposure in stops with one decimal at most and its sign: "+0.5",
// "−1" (U+2212), "0"; the decimal comma in Spanish.
std::string signed_ev(float x);

// The whole number nearest to x, halves away from zero.
long long rounded(double x);

}  // namespace app::styles
