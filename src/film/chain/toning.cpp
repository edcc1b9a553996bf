/*
 * Moves shares of a print's silver between toned forms, one bath at a time. Each bath takes from
 * one share what it adds to another, so their sum stays 1, and it works on what earlier baths
 * left, so order matters.
 */
#include "film/chain/toning.hpp"

#include <algorithm>
#include <cmath>

#include "film/chain/maths.hpp"

namespace film::chain::toning {

void Mix::bath(params::Toning toning, double a, double d) {
    using maths::smoothstep;
    const double e = std::min(d / 0.74, 1.0);
    // Density changes below must use the silver from before this bath, after the field itself has
    // been updated.
    const double s_before = silver;
    switch (toning) {
        case params::Toning::None: return;
        case params::Toning::Selenium: {
            // Acts on the dense parts first (above a density of 1.4 − a).
            const double c = a * smoothstep((d - (1.4 - a)) / 0.8);
            // With a 0.5 and d 1.3, c is smoothstep(0.5) / 2 = 0.25.
            const double converted = c * s_before + c * gold;
            selenium += converted;
            silver = s_before - c * s_before;
            gold -= c * gold;
            density_change += 0.2 * converted;
            return;
        }
        case params::Toning::Sepia: {
            // Acts on the light parts (below 0.3 + 1.6 a) and bleaches dense silver slightly.
            const double c = std::sqrt(a) * (1 - smoothstep((d - (0.3 + 1.6 * a)) / 0.8)) * s_before;
            silver = s_before - c;
            // The square root strengthens weak baths: 0.25 converts half the iron blue.
            const double m = std::sqrt(a) * iron_blue;
            sepia += c + m;
            iron_blue -= m;
            density_change += -0.1 * a * smoothstep(d - 1) * s_before - 0.25 * e * m;
            return;
        }
        case params::Toning::Gold: {
            const double c = a * (1 - smoothstep((d - (0.6 + 0.6 * a)) / (1.2 - 0.2 * a))) * s_before;
            silver = s_before - c;
            gold += c;
            const double h = sepia;
            sepia = h - a * h;
            // Sepia converts by strength alone, whatever the density.
            gold_over_sepia += a * h;
            density_change += a * (0.03 * smoothstep((d - 1.5) / 0.6) -
                                   0.02 * smoothstep(d / 0.2) * (1 - smoothstep((d - 0.4) / 0.6))) *
                                  s_before +
                              0.05 * e * a * h;
            return;
        }
        case params::Toning::IronBlue: {
            // Strength 0.5 converts half the silver up to density 0.3, but only a quarter from
            // 1.5.
            const double c = a * (1 - (1 - a) * smoothstep((d - 0.3) / 1.2)) * s_before;
            silver = s_before - c;
            iron_blue += c;
            density_change += 0.25 * e * c;
            return;
        }
    }
}

}  // namespace film::chain::toning
