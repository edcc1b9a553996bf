#include "film/spectral.hpp"

#include <algorithm>
#include <cmath>

// No fused multiply-adds (with KAVRIK_NATIVE): the vector colour kernel repeats
// these steps and must round them alike.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("fp-contract=off")
#else
#pragma STDC FP_CONTRACT OFF
#endif

// The grids come from a smooth model of how each stock's dye-layer spectral
// sensitivities depart from its 3 × 3 matrix: a correction that grows with the
// square of the distance from neutral, shaped around the hue circle by a short
// Fourier series per layer (where the film's sensitivity peaks sit relative to
// the camera primaries), and kept inside the stock's range by a soft limit.
namespace film::spectral {
namespace {

struct Harmonics {
    float a0, a1, b1, a2, b2;  // f(θ) = a0 + a1 cos θ + b1 sin θ + a2 cos 2θ + b2 sin 2θ
};

struct Model {
    std::array<Harmonics, 3> layers;  // red-, green-, blue-sensitive
    float low;                        // most negative value the grid reaches
    float high;                       // most positive value
};

// Hue angle θ is measured in the (u − 1/3, v − 1/3) plane: 0 toward red, about
// 90° toward green, about 225° toward blue.
constexpr Model MODELS[] = {
    // PORTRA_400: gentle; the red layer's long-wave cut-off tames saturated reds,
    // greens lean slightly yellow.
    {{{{-0.10f, -0.35f, 0.10f, 0.15f, -0.05f},
       {0.05f, 0.10f, -0.30f, -0.10f, 0.10f},
       {-0.05f, 0.15f, 0.10f, 0.05f, -0.20f}}},
     -0.2124f, 0.1187f},
    // EKTAR_100: strong separation, saturated reds and blues.
    {{{{0.10f, 0.45f, -0.10f, 0.20f, 0.05f},
       {-0.10f, -0.15f, 0.40f, -0.15f, 0.10f},
       {0.05f, -0.20f, -0.25f, 0.10f, 0.30f}}},
     -0.3318f, 0.2240f},
    // KODACHROME_64: deep reds, cool blue sensitivity.
    {{{{0.05f, 0.40f, -0.20f, 0.25f, -0.10f},
       {-0.05f, -0.20f, 0.25f, -0.10f, 0.15f},
       {0.10f, -0.25f, -0.35f, 0.15f, 0.35f}}},
     -0.3791f, 0.2612f},
    // VELVIA_50: the widest: greens and blues pushed hard, reds deepened.
    {{{{0.10f, 0.55f, -0.25f, 0.30f, -0.15f},
       {-0.15f, -0.35f, 0.60f, -0.25f, 0.20f},
       {0.10f, -0.35f, -0.45f, 0.20f, 0.45f}}},
     -0.4997f, 0.3122f},
    // PRO_400H: the narrowest; a fourth (cyan) layer softens greens.
    {{{{-0.05f, -0.20f, 0.05f, 0.10f, 0.00f},
       {0.05f, 0.05f, -0.20f, -0.05f, 0.05f},
       {0.00f, 0.10f, 0.05f, 0.00f, -0.10f}}},
     -0.1333f, 0.0693f},
    // GOLD_200: warm, yellows and reds lifted.
    {{{{0.05f, 0.30f, 0.15f, 0.10f, 0.10f},
       {0.00f, 0.10f, 0.25f, -0.05f, 0.10f},
       {-0.10f, -0.10f, -0.15f, 0.05f, -0.10f}}},
     -0.2467f, 0.1765f},
    // VISION3_250D: wide-latitude cinema negative, close to the matrix.
    {{{{-0.05f, -0.25f, 0.05f, 0.10f, -0.05f},
       {0.05f, 0.05f, -0.25f, -0.05f, 0.05f},
       {0.00f, 0.10f, 0.10f, 0.05f, -0.15f}}},
     -0.1742f, 0.0981f},
    // CINESTILL_800T: tungsten-balanced cinema emulsion, blue layer hot.
    {{{{-0.10f, -0.30f, 0.10f, 0.15f, -0.05f},
       {0.05f, 0.10f, -0.30f, -0.10f, 0.05f},
       {0.10f, 0.20f, 0.15f, 0.10f, -0.25f}}},
     -0.2380f, 0.1573f},
};

float shape(const Harmonics& h, float theta) {
    return h.a0 + h.a1 * std::cos(theta) + h.b1 * std::sin(theta) + h.a2 * std::cos(2 * theta) +
           h.b2 * std::sin(2 * theta);
}

Grid make(const Model& m) {
    Grid g{};
    // Raw field, then a linear scale so the extremes land on the stock's range,
    // then a soft limit so no node leaves it.
    std::array<color_math::Rgb, NODES> raw{};
    float lo = 0, hi = 0;
    for (std::size_t j = 0; j < SIDE; ++j) {
        for (std::size_t i = 0; i < SIDE; ++i) {
            const float du = (float(i) - float(NEUTRAL)) / NODES_PER_UNIT;
            const float dv = (float(j) - float(NEUTRAL)) / NODES_PER_UNIT;
            const float rho2 = du * du + dv * dv;
            const float theta = rho2 > 0 ? std::atan2(dv, du) : 0.0f;
            // ρ² near neutral, growing only like ρ far away (impossible chromaticities).
            const float radial = rho2 / (1.0f + 1.5f * std::sqrt(rho2));
            for (int c = 0; c < 3; ++c) {
                const float v = radial * shape(m.layers[c], theta);
                raw[j * SIDE + i][c] = v;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
    }
    const float scale_lo = lo < 0 ? m.low / lo : 0.0f;
    const float scale_hi = hi > 0 ? m.high / hi : 0.0f;
    for (std::size_t n = 0; n < NODES; ++n) {
        for (int c = 0; c < 3; ++c) {
            const float v = raw[n][c];
            g.nodes[n][c] = v < 0 ? v * scale_lo : v * scale_hi;
        }
    }
    g.nodes[NEUTRAL * SIDE + NEUTRAL] = {0, 0, 0};
    return g;
}

}  // namespace

const Grid& grid(Id id) {
    static const std::array<Grid, 8>* grids = [] {
        auto* all = new std::array<Grid, 8>();
        for (std::size_t k = 0; k < 8; ++k) (*all)[k] = make(MODELS[k]);
        return all;
    }();
    return (*grids)[static_cast<std::size_t>(id)];
}

color_math::Rgb correction(const Grid& g, const color_math::Rgb& rgb) {
    const float sum = rgb[0] + rgb[1] + rgb[2];
    if (!(sum > 1e-6f)) return {0, 0, 0};
    // fmin/fmax: an infinite channel makes a NaN quotient, which must not reach the index.
    const float u = std::fmin(std::fmax((rgb[0] / sum - ORIGIN) * NODES_PER_UNIT, 0.0f), 59.9999f);
    const float v = std::fmin(std::fmax((rgb[1] / sum - ORIGIN) * NODES_PER_UNIT, 0.0f), 59.9999f);
    const std::size_t iu = static_cast<std::size_t>(u);
    const std::size_t iv = static_cast<std::size_t>(v);
    const float fu = u - float(iu);
    const float fv = v - float(iv);
    const auto& n00 = g.nodes[iv * SIDE + iu];
    const auto& n10 = g.nodes[iv * SIDE + iu + 1];
    const auto& n01 = g.nodes[(iv + 1) * SIDE + iu];
    const auto& n11 = g.nodes[(iv + 1) * SIDE + iu + 1];
    color_math::Rgb out;
    for (int c = 0; c < 3; ++c) {
        const float top = n00[c] + fu * (n10[c] - n00[c]);
        const float bottom = n01[c] + fu * (n11[c] - n01[c]);
        out[c] = (top + fv * (bottom - top)) * sum;
    }
    return out;
}

void corrections(const Grid& g, const float* px, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const color_math::Rgb c = correction(g, {px[3 * i], px[3 * i + 1], px[3 * i + 2]});
        out[3 * i] = c[0];
        out[3 * i + 1] = c[1];
        out[3 * i + 2] = c[2];
    }
}

}  // namespace film::spectral
