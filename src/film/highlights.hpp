#pragma once
// Highlight expansion: a developed photo squeezes its highlights under white,
// a negative saw the scene's light several stops above it. `expand_px` takes the
// photo's light back to the scene's, `compress_px` the other way. Stops are
// log2 of the value over grey (0.18).
#include <cstddef>
#include <span>

#include "color_math/color_math.hpp"

namespace film::highlights {

using color_math::Rgb;

inline constexpr float HL_KNEE = 1.5f;             // stops over grey where the bend starts
inline constexpr float HL_K = 1.433f;              // bend strength (pole at 2·HL_K past the knee)
inline constexpr float HL_P_MAX = 2.5f;            // photo stops where the luminance curve goes straight
inline constexpr float HL_GREY = 0.18f;            // zero of the stops scale
inline constexpr float HL_S_CEILING = 30.0f;       // highest scene stop given
inline constexpr float HL_HEADROOM = 0.1f;         // how far past the gamut a colour may reach
inline constexpr float HL_UNSQUEEZE_REACH = 0.99f; // cap of the squeeze's inverse

float bend(float q);
float unbend(float t);
// HL_KNEE + bend(HL_P_MAX − HL_KNEE) ≈ 3.0359056: where the channel curve goes straight.
float p_max_channel();

// One half of the curve and its inverse; values at or below the knee (also ≤ 0 and NaN) pass.
float half(float v, float p_max);
float unhalf(float v, float p_max);

// A colour past the photo's gamut brought toward its luminance, and back.
Rgb squeeze(const Rgb& rgb);
Rgb unsqueeze(const Rgb& rgb);

// The photo's light to the scene's, and back.
Rgb expand_px(const Rgb& rgb);
Rgb compress_px(const Rgb& rgb);
// compress_px, then brought inside 0..1 toward its luminance.
Rgb photo_px(const Rgb& rgb);

// expand_px on every whole pixel of interleaved RGB (a trailing partial pixel is
// left alone), in parallel, through the vector kernel: the same values but for a
// few last bits of a rare pixel above the knee.
void expand_rgb(std::span<float> exposure);

}  // namespace film::highlights
