/*
 * Models light that crosses the film base, mirrors off its rear face and returns to the emulsion
 * some distance away. Rays over 400000 angles are summed into 1 µm distance bins, and because that
 * is costly, rings keeps finished profiles in a process-wide list behind one mutex. A caller
 * passes such a profile to kernel, which turns light per ring into light per area, samples it over
 * square cells and scales the taps to sum to 1.
 */
#include "film/halation/psf.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <list>
#include <mutex>
#include <numbers>
#include <tuple>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace film::halation::psf {

namespace {

constexpr int ANGLE_STEPS = 400000;
constexpr std::size_t KEPT_MAX = 4;
constexpr int RETURNS = 4;

struct Kept {
    double thickness;
    double index;
    Rings profile;
};

std::mutex g_kept_mutex;
std::list<Kept>& kept() {
    static std::list<Kept> list;
    return list;
}

// The bin count follows from the critical angle: a ray there returns at 2a / sqrt(n² − 1), and the
// profile reaches seven times as far. With a = 100 and n = 1.5 that is 178.9, so 1253 bins. n must
// be above 1, or the tangent becomes huge or asin gives NaN.
std::vector<double> compute_rings(double a, double n) {
    const double reach = 2.0 * a * std::tan(std::asin(1.0 / n));
    const auto bins = static_cast<std::size_t>(std::floor(reach * 7.0)) + 1;
    std::vector<double> profile(bins, 0.0);
    const double dtheta = (std::numbers::pi / 2.0) / ANGLE_STEPS;
    const double limit = static_cast<double>(bins);
    for (int i = 0; i < ANGLE_STEPS; ++i) {
        const double theta = (i + 0.5) * dtheta;
        const double sin_t = std::sin(theta);
        const double cos_t = std::cos(theta);
        double reflect = 1.0;
        // Past the critical angle reflection is total and stays 1; the root below would get a
        // negative argument there.
        if (n * sin_t < 1.0) {
            const double ct = std::sqrt(1.0 - (n * sin_t) * (n * sin_t));
            const double rs = (n * cos_t - ct) / (n * cos_t + ct);
            const double rp = (cos_t - n * ct) / (cos_t + n * ct);
            reflect = (rs * rs + rp * rp) / 2.0;
        }
        const double m = reflect * std::pow(10.0, -0.04 / cos_t);
        const double d = 2.0 * a * std::tan(theta);
        // The factor cos·2·sin·dθ sums to 1 over the hemisphere. Each round trip leaves m / 2 of
        // the light, so return k carries (m / 2)^k of it and lands at k·d.
        double w = cos_t * 2.0 * sin_t * dtheta * m * 0.5;
        for (int k = 1; k <= RETURNS; ++k) {
            const double at = k * d;
            if (at < limit) profile[static_cast<std::size_t>(std::floor(at))] += w;
            w *= 0.5 * m;
        }
    }
    return profile;
}

}  // namespace

Rings rings(double thickness_um, double index) {
    std::lock_guard lock(g_kept_mutex);
    auto& list = kept();
    // A hit does not move its entry, so the profile computed longest ago is dropped first; callers
    // still holding it keep it alive.
    for (const auto& entry : list) {
        if (std::bit_cast<std::uint64_t>(entry.thickness) == std::bit_cast<std::uint64_t>(thickness_um) &&
            std::bit_cast<std::uint64_t>(entry.index) == std::bit_cast<std::uint64_t>(index)) {
            return entry.profile;
        }
    }
    auto profile = std::make_shared<const std::vector<double>>(compute_rings(thickness_um, index));
    list.push_front(Kept{thickness_um, index, profile});
    while (list.size() > KEPT_MAX) list.pop_back();
    return profile;
}

Kernel kernel(const std::vector<double>& profile, double cell_um) {
    const std::size_t bins = profile.size();
    std::vector<double> density(bins);
    for (std::size_t i = 0; i < bins; ++i) {
        // Ring i has the area π(2i + 1), so bin 1 spreads its light over three times the area of
        // bin 0.
        const double ring = static_cast<double>((i + 1) * (i + 1) - i * i);
        density[i] = profile[i] / (std::numbers::pi * ring);
    }
    Kernel out;
    const double cell = cell_um > 0.0 ? cell_um : 1.0;
    out.radius = static_cast<std::size_t>(std::ceil(static_cast<double>(bins) / cell));
    const std::size_t r = out.radius;
    const std::size_t side = 2 * r + 1;
    out.taps.assign(side * side, 0.0);
    static constexpr double OFFSETS[5] = {-0.4, -0.2, 0.0, 0.2, 0.4};
    const double limit = static_cast<double>(bins);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, side, 4), [&](const auto& range) {
        for (std::size_t ky = range.begin(); ky != range.end(); ++ky) {
            for (std::size_t kx = 0; kx < side; ++kx) {
                const double cy = static_cast<double>(ky) - static_cast<double>(r);
                const double cx = static_cast<double>(kx) - static_cast<double>(r);
                double sum = 0.0;
                for (double dy : OFFSETS) {
                    for (double dx : OFFSETS) {
                        const double rho = std::hypot(cell_um * (cx + dx), cell_um * (cy + dy));
                        if (rho < limit) {
                            const auto bin = std::min(static_cast<std::size_t>(std::floor(rho)), bins - 1);
                            sum += density[bin];
                        }
                    }
                }
                // Not divided by the 25 samples, as the scaling by the total cancels constant
                // factors. Each task writes only its own rows.
                out.taps[ky * side + kx] = sum;
            }
        }
    });
    double total = 0.0;
    for (double t : out.taps) total += t;  // in tap order, as the taps were made
    if (total > 0.0) {
        for (double& t : out.taps) t /= total;
    } else {
        out.taps[r * side + r] = 1.0;
    }
    return out;
}

}  // namespace film::halation::psf
