#pragma once
// Per-pixel film colour: from scene-linear RGB to display-linear RGB in 0..1,
// blending the film render, a flat rendering (film colour without its curve)
// and a neutral rendering (the photo's own colour), steered by c = film_color / 100
// and k = curve / 100. Also OKLab, shared by the chain and the grain.
#include <array>

#include "color_math/color_math.hpp"
#include "film/chain/chain.hpp"
#include "film/profile.hpp"

namespace film::color {

using color_math::Rgb;

// OKLab of linear Rec. 709 light (L, a, b), and back (32-bit).
Rgb linear_to_oklab(const Rgb& rgb);
Rgb oklab_to_linear(const Rgb& lab);

// The look's table at stops log2(max(e, 1e−6) / 0.18) for one channel; above +10
// stops it approaches 1 from `top`.
float tone(const chain::Look& look, int channel, float exposure);

// The stock's dye-layer exposures of a scene-linear colour (never negative).
Rgb layer_exposures(const Profile& profile, const chain::Look& look, const Rgb& rgb);
// layer_exposures of `n` interleaved pixels into three planes l0, l1, l2.
void layer_exposures_block(const Profile& profile, const chain::Look& look, const float* px, std::size_t n,
                           float* l0, float* l1, float* l2);

// The full film render of a scene-linear colour.
Rgb render(const Profile& profile, const chain::Look& look, const Rgb& rgb);

// Film lightness blended toward the flat rendering's by k.
Rgb with_curve(const Rgb& flat, const Rgb& film, const Rgb& floor, float k);
// The blend toward the neutral rendering's colour by c (and the curve by k).
Rgb with_colour(const Rgb& neutral, const Rgb& flat, const Rgb& film, const Rgb& floor, float c, float k);

// The neutral rendering: monochrome the filtered grey, colour the clamped value.
Rgb neutral(const Profile& profile, const chain::Look& look, const Rgb& rgb);

}  // namespace film::color

namespace film {

// One pixel's film colour (see film::color).
color_math::Rgb color_pixel(const color_math::Rgb& rgb, const Profile& profile, const chain::Look& look, float c,
                            float k);

// color_pixel over interleaved rows, through the vectorised row kernel of
// film::color_fast (within 1e−5 of color_pixel per channel, and independent of how
// the rows are split): `in` and `out` hold the same number of values (whole
// pixels); rows in parallel. `in` and `out` may be the same buffer.
void color_pixels(const float* in, float* out, std::size_t width, std::size_t height, const Profile& profile,
                  const chain::Look& look, float c, float k);

}  // namespace film
