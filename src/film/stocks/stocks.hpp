#pragma once
// The stock data files, one per stock, and the data they share. Each function
// returns its stock's profile; film::profile() calls each once.
#include <array>

#include "film/profile.hpp"

namespace film::stocks {

Profile ravev();
Profile portra400();
Profile ektar100();
Profile kodachrome64();
Profile trix400();
Profile hp5plus400();
Profile acros100();
Profile velvia50();
Profile pro400h();
Profile gold200();
Profile tmax400();
Profile vision250d();
Profile orthoplus80();
Profile doublex5222();
Profile cinestill800t();

// Every colour negative is printed on the same paper and splits its grain at −1.5 stops.
inline constexpr float COLOR_D_MIN = 0.08f;
inline constexpr float COLOR_D_MAX = 2.3f;
inline constexpr float COLOR_GRAIN_SPLIT = -1.5f;
// Every black-and-white stock's paper.
inline constexpr float BW_D_MIN = 0.06f;
inline constexpr float BW_D_MAX = 2.05f;
inline constexpr float BW_PRINT_GAMMA = 0.18f;

// Inter-image effects of the three Kodak consumer negatives that show them.
inline constexpr Matrix3 KODAK_INTERIMAGE = {{{0.0f, 0.2f, 0.0f}, {0.19f, 0.0f, 0.04f}, {0.21f, 0.14f, 0.0f}}};

inline constexpr Matrix3 PORTRA_MATRIX = {{{0.847f, 0.148f, 0.005f}, {0.024f, 0.84f, 0.136f}, {0.028f, 0.077f, 0.895f}}};

inline constexpr std::array<HueTweak, 6> PORTRA_HUE_TWEAKS = {{
    {20, 0, 1.05f}, {50, -3, 1.08f}, {95, 0, 0.95f}, {140, 0, 0.85f}, {250, 0, 1.0f}, {320, 0, 1.0f},
}};

inline constexpr std::array<ExposureFactor, 18> PORTRA_EXPOSURE_FACTORS = {{
    {-8, 0.93f}, {-6, 0.97f}, {-5, 1.14f}, {-4.5f, 1.33f}, {-4, 1.57f}, {-3.5f, 1.72f},
    {-3, 1.70f}, {-2.5f, 1.48f}, {-2, 1.30f}, {-1, 1.15f}, {0, 1.0f}, {1, 0.90f},
    {2, 0.96f}, {3, 1.04f}, {4, 1.02f}, {5, 0.97f}, {6, 0.89f}, {7, 0.82f},
}};

// T-grain consumer negative: a smoother fall from the shadows.
inline constexpr std::array<ExposureFactor, 18> GOLD_EXPOSURE_FACTORS = {{
    {-8, 0.90f}, {-6, 0.95f}, {-5, 1.10f}, {-4.5f, 1.26f}, {-4, 1.45f}, {-3.5f, 1.60f},
    {-3, 1.62f}, {-2.5f, 1.46f}, {-2, 1.31f}, {-1, 1.14f}, {0, 1.0f}, {1, 0.92f},
    {2, 0.97f}, {3, 1.05f}, {4, 1.06f}, {5, 1.01f}, {6, 0.93f}, {7, 0.86f},
}};

inline constexpr std::array<PushRow, 5> PORTRA_PUSH = {{
    {0.93f, -0.25f, -0.01f, {0.986f, 0.997f, 1.017f}, {0, 0, 0}, 0.93f, 0.98f},
    PUSH_NONE,
    {1.218f, 0.257f, 0.0f, {1.014f, 1.003f, 0.983f}, {0, 0, 0}, 1.12f, 1.03f},
    {1.334f, 0.483f, 0.01f, {0.991f, 1.041f, 0.968f}, {0, 0, 0}, 1.28f, 1.07f},
    {1.45f, 0.71f, 0.021f, {0.991f, 1.041f, 0.968f}, {0, 0, 0}, 1.45f, 1.12f},
}};

// Shared by ektar100, pro400h, gold200, vision250d and cinestill800t.
inline constexpr std::array<PushRow, 5> COLOR_NEGATIVE_PUSH = {{
    {0.92f, -0.24f, -0.01f, {0.99f, 1.0f, 1.01f}, {0, 0, 0}, 0.92f, 0.98f},
    PUSH_NONE,
    {1.2f, 0.25f, 0.005f, {1.01f, 1.0f, 0.985f}, {0, 0, 0}, 1.15f, 1.04f},
    {1.36f, 0.47f, 0.012f, {1.0f, 1.03f, 0.97f}, {0, 0, 0}, 1.32f, 1.08f},
    {1.5f, 0.68f, 0.022f, {1.0f, 1.04f, 0.96f}, {0, 0, 0}, 1.5f, 1.13f},
}};

// Shared by trix400 and doublex5222: classic cubic-grain emulsions.
inline constexpr std::array<PushRow, 5> CUBIC_BW_PUSH = {{
    {0.85f, -0.25f, -0.01f, {1, 1, 1}, {0, 0, 0}, 0.9f, 0.97f},
    PUSH_NONE,
    {1.2f, 0.24f, 0.02f, {1, 1, 1}, {0, 0, 0}, 1.2f, 1.05f},
    {1.4f, 0.45f, 0.04f, {1, 1, 1}, {0, 0, 0}, 1.45f, 1.1f},
    {1.6f, 0.63f, 0.07f, {1, 1, 1}, {0, 0, 0}, 1.75f, 1.16f},
}};

// The weights of a black-and-white stock seen through each lens filter, from its
// unfiltered weights and the filters' transmission of scene red, green and blue.
// A filter that lets almost nothing through the film's sensitivity gives zeros.
constexpr std::array<Rgb, 6> filter_weights(const Rgb& none) {
    constexpr Rgb transmission[6] = {
        {1.0f, 1.0f, 1.0f},      // none
        {1.0f, 0.915f, 0.088f},  // yellow #8
        {1.0f, 0.277f, 0.0054f}, // orange #21
        {1.0f, 0.018f, 0.0f},    // red #25
        {0.242f, 1.0f, 0.185f},  // green #11
        {0.085f, 0.11f, 1.0f},   // blue #47
    };
    std::array<Rgb, 6> out{};
    const float total = none[0] + none[1] + none[2];
    for (int f = 0; f < 6; ++f) {
        Rgb w = {none[0] * transmission[f][0], none[1] * transmission[f][1], none[2] * transmission[f][2]};
        const float sum = w[0] + w[1] + w[2];
        if (f == 0) out[f] = none;
        else if (sum < 0.02f * total) out[f] = {0, 0, 0};
        else out[f] = {w[0] / sum, w[1] / sum, w[2] / sum};
    }
    return out;
}

// A black-and-white stock's layer matrix: the unfiltered weights on the first row.
constexpr Matrix3 mono_matrix(const Rgb& none) { return {{none, {0, 0, 0}, {0, 0, 0}}}; }

}  // namespace film::stocks
