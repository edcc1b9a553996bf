/*
 * Decides how much of the darkest output to subtract as black. A base share from the stock and
 * scanner rises towards 1 with age, push and underexposure, and scan_black then moves the
 * remaining black to a chosen lightness.
 */
#include "film/chain/output.hpp"

#include <algorithm>
#include <cmath>

#include "color_math/color_math.hpp"
#include "film/chain/model.hpp"

namespace film::chain::output {

double black_lift(const Profile& profile, const params::FilmParams& edit, double y_black) {
    double r0 = profile.scan_black_base;
    if (profile.kind != Kind::Slide) {
        // A print keeps its paper black; scan_black means nothing off a scan.
        if (edit.output != params::Output::Scan) return 0.0;
        if (edit.scanner == params::Scanner::Frontier) r0 = std::max(r0, 0.85);
        else if (edit.scanner == params::Scanner::Noritsu) r0 = 0.7 * r0;
    }
    const double lambda = model::age_of(profile, edit).speed_loss;
    const double h = profile.monochrome ? 0.25 : 0.8;
    const double fog_stops = (profile.monochrome ? 0.6 : 1.2) * (lambda / model::LOG10_2) / 3.0;
    const double u = std::min(h, fog_stops) +
                     (std::max(int(edit.push), 0) + std::max(-double(edit.shot_ev), 0.0)) / 3.0;
    // Closes part of the gap to 1: r0 0.7 with u 0.5 gives 0.85.
    double lift = r0 + std::min(u, 1.0) * (1 - r0);

    const double w = double(edit.scan_black) / 100.0;
    if (y_black > 0 && std::fabs(w - 0.5) >= 1e-6) {
        const double e = 100.0 * color_math::y_to_lstar(float(y_black * (1 - lift) / (1 - y_black * lift)));
        // Zero asks for pure black, and 1 for at least L* 25.
        const double wanted = w < 0.5 ? 2 * w * e : e + 2 * (w - 0.5) * std::max(25 - e, 0.0);
        const double y = color_math::lstar_to_y(float(wanted / 100.0));
        // Inverts the rescaling used for e; the lift turns negative when the wanted black is
        // lighter than y_black.
        lift = (y_black - y) / (y_black * (1 - y));
    }
    return lift;
}

}  // namespace film::chain::output
