#pragma once
// Shape-preserving piecewise cubic (PCHIP) through monotone data.
#include <span>
#include <vector>

namespace film::chain::maths {

struct Pchip {
    std::vector<double> xs;  // ascending
    std::vector<double> ys;
    std::vector<double> slopes;

    // Requires at least two points and xs ascending.
    static Pchip new_(std::span<const double> xs, std::span<const double> ys);
    static Pchip new_(std::span<const float> xs, std::span<const float> ys);
    // ys[0] at or before the first x, the last y at or past the last x.
    double eval(double x) const;
};

inline double smoothstep(double t) {
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return t * t * (3 - 2 * t);
}

}  // namespace film::chain::maths
