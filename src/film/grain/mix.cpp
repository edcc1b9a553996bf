/*
 * Builds the 3×3 weights that mix three noise layers into output channels, layer 1 feeding every
 * channel and strengths taken relative to ratios[1], which must not be zero.
 */
#include "film/grain/mix.hpp"

#include <algorithm>
#include <cmath>

namespace film::grain::mix {

Mix3 mix_dye_layers(const std::array<float, 3>& ratios, float grain_color) {
    const double x = std::clamp(double(grain_color), 0.0, 1.0);
    const double a = x <= 0.45 ? 1.0 - x / 0.45 : 0.0;  // variance share of the common part
    const double c = x > 0.45 ? (x - 0.45) / 0.55 : 0.0;  // how far cross-talk has faded
    // Amplitudes are roots of variance shares, so g² + f² = 1: colour 0.225 gives a = 0.5, g = f ≈
    // 0.707.
    const double g = std::sqrt(a), f = std::sqrt(1.0 - a);
    const double m1 = 0.55 * (1 - c), m2 = 0.05 * (1 - c), m3 = 0.45 * (1 - c), e = 0.35 * (1 - c);
    // Row lengths, which keep each cross-talk mix at unit variance for independent unit layers; c
    // = 0 gives a0 ≈ 1.142.
    const double a0 = std::sqrt(1 + m1 * m1 + m2 * m2);
    const double a1 = std::sqrt(1 + 2 * m3 * m3);
    const double t = std::sqrt(1 + m2 * m2 + e * e);
    const double pr = double(ratios[0]) / ratios[1], pb = double(ratios[2]) / ratios[1];
    Mix3 m{};
    // The common part rides on layer 1, so colour 0 leaves only that column and colour 1 only the
    // diagonal.
    m[0] = {float(pr * f / a0), float(pr * (g + f * m1 / a0)), float(pr * f * m2 / a0)};
    m[1] = {float(f * m3 / a1), float(g + f / a1), float(f * m3 / a1)};
    m[2] = {float(pb * f * m2 / t), float(pb * (g + e * f / t)), float(pb * f / t)};
    return m;
}

Mix3 scan_matrix(const std::array<float, 3>& ratios, float grain_color, bool reduction_on) {
    const double gs = reduction_on ? 1.0 : 1.5;
    const double k = reduction_on ? 0.9 : 3.2;
    // Scales only columns 0 and 2, so colour 0 leaves layer 1 alone; 0.45 with reduction gives i ≈
    // 0.636.
    const double i = double(grain_color) * k / 0.45 / std::sqrt(2.0);
    const double r0 = gs * ratios[0] / ratios[1], r1 = gs, r2 = gs * ratios[2] / ratios[1];
    Mix3 m{};
    m[0] = {float(r0 * 0.7146 * i), float(r0), float(r0 * 0.3149 * i)};
    m[1] = {float(r1 * -0.2137 * i), float(r1), float(r1 * -0.0262 * i)};
    m[2] = {float(r2 * 0.0123 * i), float(r2), float(r2 * -0.6676 * i)};
    return m;
}

}  // namespace film::grain::mix
