/*
 * Converts colours from a photo's compressed highlights to scene light and back. Forward,
 * expand_px pulls in colours past the gamut, lifts the luminance, then lifts each channel;
 * compress_px undoes these steps in reverse order, and photo_px adds a fit into 0..1. The curves
 * leave values up to the knee untouched and work in stops over grey above it. The vector kernel
 * behind expand_rgb repeats this arithmetic, so a change to the scalar steps has to be made in
 * both.
 */
#include "film/highlights.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>

#include "film/color_fast.hpp"

// No fused multiply-adds (with KAVRIK_NATIVE): the vector colour kernel repeats
// these steps and must round them alike.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("fp-contract=off")
#else
#pragma STDC FP_CONTRACT OFF
#endif

namespace film::highlights {
namespace {

// Largest channel, ignoring a NaN one.
float max3(const Rgb& c) { return color_math::max_num(color_math::max_num(c[0], c[1]), c[2]); }

float lum(const Rgb& c) { return color_math::luminance(c); }

}  // namespace

float bend(float q) { return q / (1.0f - q / (2.0f * HL_K)); }

float unbend(float t) { return t / (1.0f + t / (2.0f * HL_K)); }

// Channels are curved after the luminance, so their limit is HL_P_MAX as the luminance curve
// leaves it: a grey then turns straight in both curves at the same photo value.
float p_max_channel() { return HL_KNEE + bend(HL_P_MAX - HL_KNEE); }

// Values below this are certainly at or below the knee (0.18 × 2^1.5 ≈ 0.509), so
// most pixels skip the logarithm; the exact test follows for the rest.
constexpr float BELOW_KNEE = 0.5f;

float half(float v, float p_max) {
    if (!(v > BELOW_KNEE)) return v;
    const float p = std::log2(v / HL_GREY);
    if (!(p > HL_KNEE)) return v;  // also v ≤ 0 and NaN
    // For v = 1 and p_max = 2.5, p is 2.474, s is about 2.975 and the result about 1.42. From
    // p_max on the slope is 1, which keeps bend away from its pole.
    const float s = p < p_max ? HL_KNEE + bend(p - HL_KNEE) : HL_KNEE + bend(p_max - HL_KNEE) + (p - p_max);
    // The ceiling keeps the result finite even for an infinite v.
    return HL_GREY * std::exp2(color_math::min_num(s, HL_S_CEILING));
}

float unhalf(float v, float p_max) {
    if (!(v > BELOW_KNEE)) return v;
    const float s = std::log2(v / HL_GREY);
    if (!(s > HL_KNEE)) return v;
    const float s_max = HL_KNEE + bend(p_max - HL_KNEE);
    const float p = s < s_max ? HL_KNEE + unbend(s - HL_KNEE) : p_max + (s - s_max);
    return HL_GREY * std::exp2(p);
}

Rgb squeeze(const Rgb& rgb) {
    const float y = lum(rgb);
    const float reach = max3(rgb) - y;
    const float room = color_math::max_num(1.0f - y, 0.0f);
    if (!(reach > room)) return rgb;
    // The excess u becomes u / (1 + u), which stays below 1, so the reach ends under room +
    // HL_HEADROOM. Luminance 0.5 with a largest channel of 1.1 gives u = 1 and k ≈ 0.917, and that
    // channel ends at 1.05.
    const float u = (reach - room) / HL_HEADROOM;
    const float k = (room + HL_HEADROOM * u / (1.0f + u)) / reach;
    return {y + (rgb[0] - y) * k, y + (rgb[1] - y) * k, y + (rgb[2] - y) * k};
}

Rgb unsqueeze(const Rgb& rgb) {
    const float y = lum(rgb);
    const float reach = max3(rgb) - y;
    const float room = color_math::max_num(1.0f - y, 0.0f);
    if (!(reach > room)) return rgb;
    // The inverse has a pole at t = 1; the cap limits the excess to 99 times HL_HEADROOM.
    const float t = color_math::min_num((reach - room) / HL_HEADROOM, HL_UNSQUEEZE_REACH);
    const float k = (room + HL_HEADROOM * t / (1.0f - t)) / reach;
    return {y + (rgb[0] - y) * k, y + (rgb[1] - y) * k, y + (rgb[2] - y) * k};
}

Rgb expand_px(const Rgb& rgb) {
    Rgb x = squeeze(rgb);
    const float y = lum(x);
    if (y > 0.0f) {
        const float f = half(y, HL_P_MAX) / y;
        x = {x[0] * f, x[1] * f, x[2] * f};
    }
    const float pc = p_max_channel();
    return {half(x[0], pc), half(x[1], pc), half(x[2], pc)};
}

Rgb compress_px(const Rgb& rgb) {
    const float pc = p_max_channel();
    Rgb x = {unhalf(rgb[0], pc), unhalf(rgb[1], pc), unhalf(rgb[2], pc)};
    const float y = lum(x);
    if (y > 0.0f) {
        const float f = unhalf(y, HL_P_MAX) / y;
        x = {x[0] * f, x[1] * f, x[2] * f};
    }
    return unsqueeze(x);
}

Rgb photo_px(const Rgb& rgb) {
    const Rgb x = compress_px(rgb);
    auto inside = [](float c) { return c >= 0.0f && c <= 1.0f; };
    if (inside(x[0]) && inside(x[1]) && inside(x[2])) return x;
    const float y = lum(x);
    if (!(y > 0.0f)) return {0.0f, 0.0f, 0.0f};
    if (y >= 1.0f) return {1.0f, 1.0f, 1.0f};
    // Finds the largest k that brings the channels inside: y = 0.4 with a channel at 1.6 gives
    // 0.5. Since 0 < y < 1 here, neither divisor can be zero.
    float k = 1.0f;
    for (float c : x) {
        if (c > 1.0f) k = color_math::min_num(k, (1.0f - y) / (c - y));
        else if (c < 0.0f) k = color_math::min_num(k, y / (y - c));
    }
    Rgb out;
    // The clamp removes what rounding leaves just outside the range.
    for (int i = 0; i < 3; ++i) out[i] = std::clamp(y + (x[i] - y) * k, 0.0f, 1.0f);
    return out;
}

void expand_rgb(std::span<float> exposure) {
    const std::size_t pixels = exposure.size() / 3;
    // Ranges count pixels, not floats, so no pixel is split between two tasks.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pixels, 65536), [&](const tbb::blocked_range<std::size_t>& r) {
        color_fast::expand(exposure.data() + r.begin() * 3, r.size());
    });
}

}  // namespace film::highlights
