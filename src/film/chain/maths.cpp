/*
 * Fits a cubic through tabulated points and reads it back without overshooting between neighbours.
 * new_ stores the points and works out one slope per point, and eval blends the two values and
 * slopes around x.
 */
#include "film/chain/maths.hpp"

#include <cassert>

namespace film::chain::maths {

Pchip Pchip::new_(std::span<const double> xs, std::span<const double> ys) {
    assert(xs.size() == ys.size() && xs.size() >= 2 && "Pchip: need two or more points of equal count");
    Pchip p;
    p.xs.assign(xs.begin(), xs.end());
    p.ys.assign(ys.begin(), ys.end());
    const std::size_t n = xs.size();
    std::vector<double> h(n - 1), delta(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        h[i] = xs[i + 1] - xs[i];
        delta[i] = (ys[i + 1] - ys[i]) / h[i];
    }
    p.slopes.assign(n, 0.0);
    // The end points take the slope of their only segment.
    p.slopes[0] = delta[0];
    p.slopes[n - 1] = delta[n - 2];
    for (std::size_t i = 1; i + 1 < n; ++i) {
        // At a peak, dip or flat step the slope must be zero, or the curve would bulge past the
        // data.
        if (delta[i - 1] * delta[i] <= 0) {
            p.slopes[i] = 0;
        } else {
            const double w1 = 2 * h[i] + h[i - 1];
            const double w2 = h[i] + 2 * h[i - 1];
            // The weighted harmonic mean leans to the gentler side: equal steps with slopes 1 and
            // 3 give 6 / (3 + 1) = 1.5, not 2.
            p.slopes[i] = (w1 + w2) / (w1 / delta[i - 1] + w2 / delta[i]);
        }
    }
    return p;
}

Pchip Pchip::new_(std::span<const float> xs, std::span<const float> ys) {
    std::vector<double> dx(xs.begin(), xs.end());
    std::vector<double> dy(ys.begin(), ys.end());
    return new_(std::span<const double>(dx), std::span<const double>(dy));
}

double Pchip::eval(double x) const {
    const std::size_t n = xs.size();
    if (!(x > xs[0])) return ys[0];  // NaN reads the first value
    if (x >= xs[n - 1]) return ys[n - 1];
    std::size_t k = n - 2;
    while (k > 0 && xs[k] > x) --k;
    const double hk = xs[k + 1] - xs[k];
    const double t = (x - xs[k]) / hk;
    const double t2 = t * t;
    const double t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * ys[k] + hk * (t3 - 2 * t2 + t) * slopes[k] + (3 * t2 - 2 * t3) * ys[k + 1] +
           hk * (t3 - t2) * slopes[k + 1];
}

}  // namespace film::chain::maths
