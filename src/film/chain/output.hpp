#pragma once
// The black a scan (or a slide's every render) removes.
#include "film/params.hpp"
#include "film/profile.hpp"

namespace film::chain::output {

// The share of the chain's darkest output removed as black; y_black is the
// neutral output at −7 stops. 0 for a negative not on Output scan.
double black_lift(const Profile& profile, const params::FilmParams& edit, double y_black);

}  // namespace film::chain::output
