/*
 * Renders film colour in scalar code, one pixel at a time, and runs whole images through the
 * vector row kernel. A pixel is turned into layer exposures, each exposure is looked up in the
 * look's tone table by stops, and the result is bent in OKLab and tinted. That film render is then
 * blended with a flat and a neutral rendering according to c and k. The vector kernel mirrors
 * these formulas and must stay within a small tolerance of them, so a change to a step or its
 * order here has to be made there too.
 */
#include "film/color.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "film/chain/maths.hpp"
#include "film/color_fast.hpp"

// No fused multiply-adds (with KAVRIK_NATIVE): the scalar and vector paths must
// round every step alike, the cube root bit for bit.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("fp-contract=off")
#else
#pragma STDC FP_CONTRACT OFF
#endif
#include "film/highlights.hpp"

namespace film::color {
namespace {

constexpr float DEG = 3.14159265358979323846f / 180.0f;

float clamp01(float v) { return color_math::min_num(color_math::max_num(v, 0.0f), 1.0f); }
Rgb clamp01(const Rgb& c) { return {clamp01(c[0]), clamp01(c[1]), clamp01(c[2])}; }

float dot(const std::array<float, 3>& a, const Rgb& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float smoothstep(float t) {
    t = clamp01(t);
    return t * t * (3 - 2 * t);
}

// The lut position of stops s, and a lookup of every channel at one position.
struct Position {
    bool above;   // s ≥ LUT_MAX: extrapolate from `top`
    float over;   // s − LUT_MAX when above
    std::size_t i;
    float t;
};

// The floor of 1e−6 keeps the logarithm finite for zero or negative exposure. Seventeen stops map
// to 1023 table steps, about 60 entries per stop; exposure 0.36 is one stop over 0.18.
Position position(float exposure) {
    const float s = std::log2(color_math::max_num(exposure, 1e-6f) / 0.18f);
    if (s >= chain::LUT_MAX) return {true, s - chain::LUT_MAX, 0, 0};
    const float f = color_math::max_num((s - chain::LUT_MIN) * 1023.0f / 17.0f, 0.0f);
    // Stopping at the last but one entry lets read() take entry i + 1 without a bounds check.
    const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(f), chain::LUT_SIZE - 2);
    return {false, 0, i, f - float(i)};
}

float read(const chain::Look& look, int ch, const Position& p) {
    // Each further stop halves the distance to 1, and at over = 0 this equals `top`. With top =
    // 0.9, one stop above gives 0.95 and two give 0.975.
    if (p.above) return 1.0f - (1.0f - look.top[ch]) * std::exp2(-p.over);
    const float a = look.lut[p.i][ch];
    return a + p.t * (look.lut[p.i + 1][ch] - a);
}

// fmod keeps the sign of its input, so −30 comes back as −30 and is lifted to 330.
float mod360(float v) {
    float m = std::fmod(v, 360.0f);
    if (m < 0) m += 360.0f;
    return m;
}

// Cube root for OKLab: a bit-level first guess (the third of the bits taken in
// float), a Newton step and a Halley step taken as a correction of its root,
// within one unit in the last place at half std::cbrt's cost (the colour chain
// takes some twenty roots per pixel). Zero, tiny, huge, infinite and NaN values
// take std::cbrt: outside 1e−27..1e27 the steps' products would leave the normal
// floats. The vector path repeats this bit for bit.
float cbrt_fast(float x) {
    const float a = std::fabs(x);
    if (!(a > 1e-27f && a < 1e27f)) return std::cbrt(x);
    // Taking a third of the bits divides the exponent by three, and the constant restores the
    // exponent bias lost that way. For a = 1 the guess is about 0.981, which the Newton step
    // brings to about 1.0004.
    float y = std::bit_cast<float>(std::int32_t(float(std::bit_cast<std::int32_t>(a)) * (1.0f / 3.0f)) + 709921077);
    y = y * (2.0f / 3.0f) + a * (1.0f / 3.0f) / (y * y);
    const float y3 = y * y * y;
    return std::copysign(y + y * (a - y3) / (2.0f * y3 + a), x);
}

// |(a, b)| for OKLab chroma; the values are small, so no overflow care is needed.
float length(float a, float b) { return std::sqrt(a * a + b * b); }

// Finds the pair of neighbouring rows whose arc holds the pixel's hue and eases shift and scale
// between them. Arcs are measured forward from each row, so they may cross 0: with rows at 350 and
// 20 the span is 30, and hue 5 lies 15 along it, giving t = 0.5 and the midpoint of both values. A
// hue in no arc keeps shift 0 and scale 1.
Rgb hue_tweak(std::span<const HueTweak> rows, const Rgb& rgb) {
    const Rgb lab = linear_to_oklab(rgb);
    const float chroma = length(lab[1], lab[2]);
    // Near grey the hue is only rounding noise. The negated test also returns a NaN chroma's pixel
    // untouched.
    if (!(chroma >= 1e-6f)) return rgb;
    const float hue = mod360(std::atan2(lab[2], lab[1]) / DEG);
    float shift = 0, scale = 1;
    const std::size_t n = rows.size();
    for (std::size_t i = 0; i < n; ++i) {
        const HueTweak& a = rows[i];
        const HueTweak& b = rows[(i + 1) % n];
        const float span = mod360(b.hue - a.hue);
        const float dist = mod360(hue - a.hue);
        if (dist <= span) {
            // Two rows at the same hue have span 0, which would otherwise divide zero by zero.
            const float t = span > 0 ? dist / span : 0.0f;
            const float s = t * t * (3 - 2 * t);
            shift = a.shift + s * (b.shift - a.shift);
            scale = a.scale + s * (b.scale - a.scale);
            break;
        }
    }
    const float h = (hue + shift) * DEG;
    return clamp01(oklab_to_linear({lab[0], chroma * scale * std::cos(h), chroma * scale * std::sin(h)}));
}

}  // namespace

// Each row of the first matrix sums to about 1, so a grey gives three equal roots and a and b near
// 0: grey 0.125 has roots 0.5 and L = 0.5. Negative input is allowed, since the cube root keeps
// its sign.
Rgb linear_to_oklab(const Rgb& c) {
    const float l = cbrt_fast(0.41222146f * c[0] + 0.53633255f * c[1] + 0.051445995f * c[2]);
    const float m = cbrt_fast(0.2119035f * c[0] + 0.6806995f * c[1] + 0.10739696f * c[2]);
    const float s = cbrt_fast(0.08830246f * c[0] + 0.28171885f * c[1] + 0.6299787f * c[2]);
    return {0.21045426f * l + 0.7936178f * m - 0.004072047f * s, 1.9779985f * l - 2.4285922f * m + 0.4505937f * s,
            0.025904037f * l + 0.78277177f * m - 0.80867577f * s};
}

// Cubing undoes the cube root. A Lab colour moved by a blend can land outside 0..1, so the callers
// here clamp the result.
Rgb oklab_to_linear(const Rgb& lab) {
    const float l_ = lab[0] + 0.39633778f * lab[1] + 0.21580376f * lab[2];
    const float m_ = lab[0] - 0.105561346f * lab[1] - 0.06385417f * lab[2];
    const float s_ = lab[0] - 0.08948418f * lab[1] - 1.2914855f * lab[2];
    const float l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    return {4.0767417f * l - 3.3077116f * m + 0.23096994f * s, -1.268438f * l + 2.6097574f * m - 0.34131938f * s,
            -0.0041960863f * l - 0.7034186f * m + 1.7076147f * s};
}

float tone(const chain::Look& look, int channel, float exposure) { return read(look, channel, position(exposure)); }

Rgb layer_exposures(const Profile& profile, const chain::Look& look, const Rgb& rgb) {
    if (profile.monochrome) {
        const float e = color_math::max_num(dot(look.mono_weights, rgb), 0.0f);
        return {e, e, e};
    }
    Rgb corr = {0, 0, 0};
    if (profile.spectral) corr = spectral::correction(*profile.spectral, rgb);
    Rgb out;
    // The correction is added before the floor at 0, so a negative correction cannot push an
    // exposure below zero.
    for (int r = 0; r < 3; ++r) out[r] = color_math::max_num(dot(profile.matrix[r], rgb) + corr[r], 0.0f);
    return out;
}

void layer_exposures_block(const Profile& profile, const chain::Look& look, const float* px, std::size_t n,
                           float* l0, float* l1, float* l2) {
    if (profile.monochrome) {
        const Rgb w = look.mono_weights;
        for (std::size_t i = 0; i < n; ++i) {
            const float e = color_math::max_num(dot(w, Rgb{px[3 * i], px[3 * i + 1], px[3 * i + 2]}), 0.0f);
            l0[i] = l1[i] = l2[i] = e;
        }
        return;
    }
    color_fast::layer_exposures(profile.spectral, profile.matrix, px, n, l0, l1, l2);
}

Rgb render(const Profile& profile, const chain::Look& look, const Rgb& rgb) {
    const Rgb l = layer_exposures(profile, look, rgb);
    if (profile.monochrome) {
        // The three mono exposures are equal, so one position serves every channel. Monochrome
        // stocks return here and skip all the colour steps below, tint included.
        const Position p = position(l[0]);
        return {read(look, 0, p), read(look, 1, p), read(look, 2, p)};
    }
    Rgb toned = {tone(look, 0, l[0]), tone(look, 1, l[1]), tone(look, 2, l[2])};

    // Print skew limit: the film may bend a saturated colour's hue and chroma, but
    // only so far from the scene's, and less so below 3.5 stops over grey on a negative.
    const float y = color_math::luminance(l);
    // The scene's hue and chroma are taken from the layer exposures, not from the input RGB.
    const Rgb sc = linear_to_oklab(l);
    const float scene_chroma = length(sc[1], sc[2]);
    if (y > 0 && scene_chroma >= 1e-4f) {
        const Position py = position(y);
        // What the table makes of a grey of the same luminance. Film chroma is measured from this
        // point and added back to it, so the limit leaves the stock's own cast on greys alone.
        const Rgb grey = linear_to_oklab({read(look, 0, py), read(look, 1, py), read(look, 2, py)});
        const Rgb t = linear_to_oklab(toned);
        const float da = t[1] - grey[1], db = t[2] - grey[2];
        float chroma = length(da, db);
        if (chroma >= 1e-6f) {
            // The scene's chroma relative to its lightness, carried to the film's lightness so the
            // two chromas compare like with like.
            const float scene = scene_chroma / color_math::max_num(sc[0], 1e-4f) * t[0];
            const float gain = chroma / color_math::max_num(scene, 1e-6f);
            // Only chroma beyond the scene's is compressed: a gain of 4 becomes 4^0.35, about
            // 1.62. Chroma below the scene's stays as it is.
            if (gain > 1) chroma = scene * std::pow(gain, 0.35f);
            float kept = 0.25f;
            if (is_negative(profile.kind)) {
                const float top = color_math::max_num(color_math::max_num(color_math::max_num(l[0], l[1]), l[2]), 1e-6f);
                // The share of the hue bend that survives rises with the brightest layer: 0.25 up
                // to 1.5 stops over grey, 0.625 at 2.5 and 1 from 3.5.
                kept = 0.25f + 0.75f * smoothstep((std::log2(top / 0.18f) - 1.5f) / 2.0f);
            }
            // atan2 of the cross and dot products is the signed angle from the scene's hue to the
            // film's, without a wrap at 360. A 40 degree bend with kept = 0.25 becomes 10.
            const float angle = std::atan2(sc[1] * db - sc[2] * da, sc[1] * da + sc[2] * db) * kept;
            const float ua = sc[1] / scene_chroma, ub = sc[2] / scene_chroma;
            const float ca = std::cos(angle), sa = std::sin(angle);
            const float ha = ua * ca - ub * sa, hb = ua * sa + ub * ca;
            toned = clamp01(oklab_to_linear({t[0], grey[1] + chroma * ha, grey[2] + chroma * hb}));
        }
    }

    // Bleach bypass: kept silver pulls every channel's density toward their mean.
    if (look.silver > 0) {
        const float m = look.silver;
        float d[3];
        for (int c = 0; c < 3; ++c) {
            // The table's first entry bounds the density, and 1e−6 keeps the logarithm finite when
            // that entry is 0.
            const float black = color_math::max_num(look.lut[0][c], 1e-6f);
            d[c] = -std::log2(color_math::max_num(toned[c], black));
        }
        const float mean = (d[0] + d[1] + d[2]) / 3.0f;
        // With m = 0.5, densities 1, 2 and 3 become 1.5, 2 and 2.5; with m = 1 all three meet at
        // the mean and the colour is grey.
        for (int c = 0; c < 3; ++c) toned[c] = std::exp2(-(d[c] + m * (mean - d[c])));
    }

    if (!profile.hue_tweaks.empty()) toned = hue_tweak(profile.hue_tweaks, toned);

    if (look.saturation != 1.0f) {
        const float yy = color_math::luminance(toned);
        for (float& v : toned) v = clamp01(yy + (v - yy) * look.saturation);
    }
    // Tint comes last, so the hue tweaks and the saturation's luminance are worked out on the
    // untinted colour.
    return {toned[0] * look.tint[0], toned[1] * look.tint[1], toned[2] * look.tint[2]};
}

Rgb neutral(const Profile& profile, const chain::Look& look, const Rgb& v) {
    if (profile.monochrome) {
        const float g = clamp01(dot(look.neutral_weights, v));
        return {g, g, g};
    }
    return clamp01(v);
}

namespace {

// Film range and its OKLab, with lightness and chroma moved toward the flat rendering by k.
struct Blend {
    float l;
    float a, b;
};

Blend film_blend(const Rgb& flat, const Rgb& film, const Rgb& floor, float k, bool apply_curve) {
    Rgb range;
    // Rescales so the floor becomes 0 and 1 stays 1: film 0.51 over a floor of 0.02 gives 0.5. The
    // floor must be below 1.
    for (int c = 0; c < 3; ++c) range[c] = color_math::max_num((film[c] - floor[c]) / (1 - floor[c]), 0.0f);
    const Rgb f = linear_to_oklab(range);
    if (!apply_curve) return {f[0], f[1], f[2]};
    const float l0 = linear_to_oklab(flat)[0];
    const float l = l0 + k * (f[0] - l0);
    // Scales a and b with the lightness to hold the film's saturation. Below a film lightness of
    // 0.01 the second factor fades the colour out, reaching 0 at black instead of magnifying
    // noise.
    const float q = l / color_math::max_num(f[0], 0.01f) * color_math::min_num(f[0] / 0.01f, 1.0f);
    return {l, f[1] * q, f[2] * q};
}

}  // namespace

Rgb with_curve(const Rgb& flat, const Rgb& film, const Rgb& floor, float k) {
    // Returning early gives the film's exact values, with no rounding from the trip through OKLab.
    if (k >= 1) return film;
    const Blend b = film_blend(flat, film, floor, k, true);
    const Rgb out = clamp01(oklab_to_linear({b.l, b.a, b.b}));
    return {floor[0] + (1 - floor[0]) * out[0], floor[1] + (1 - floor[1]) * out[1], floor[2] + (1 - floor[2]) * out[2]};
}

Rgb with_colour(const Rgb& neutral_rgb, const Rgb& flat, const Rgb& film, const Rgb& floor, float c, float k) {
    const Blend f = film_blend(flat, film, floor, k, k < 1);
    const Rgb n = linear_to_oklab(neutral_rgb);
    const float flat_l = linear_to_oklab(flat)[0];
    // Removes the part of the flat-to-neutral lightness difference that c leaves out. With flat
    // 0.6, neutral 0.5, film 0.7 and c = 0.5, the result is 0.65; at c = 0 and k = 0 it is the
    // neutral lightness itself.
    const float l = color_math::max_num(f.l - (1 - c) * (flat_l - n[0]), 0.0f);
    const float scale = l / color_math::max_num(n[0], 1e-4f);
    // The neutral colour is first brought to the new lightness, so the mix by c compares chroma at
    // equal lightness.
    const float a0 = n[1] * scale, b0 = n[2] * scale;
    const float a = a0 + (f.a - a0) * c, b = b0 + (f.b - b0) * c;
    const Rgb out = clamp01(oklab_to_linear({l, a, b}));
    Rgb result;
    for (int ch = 0; ch < 3; ++ch) {
        // The film's raised black fades in with c, so black stays at 0 when c = 0.
        const float fl = floor[ch] * c;
        result[ch] = fl + (1 - fl) * out[ch];
    }
    return result;
}

}  // namespace film::color

namespace film {

color_math::Rgb color_pixel(const color_math::Rgb& rgb, const Profile& profile, const chain::Look& look, float c,
                            float k) {
    using namespace film::color;
    if (c <= 0 && k <= 0) return neutral(profile, look, rgb);
    // On negatives the flat and neutral renderings use the mapped photo, while render() below
    // still gets the unmapped rgb.
    const Rgb photo = is_negative(profile.kind) ? highlights::photo_px(rgb) : rgb;
    Rgb flat;
    if (profile.monochrome) {
        const float e = color_math::min_num(layer_exposures(profile, look, photo)[0], 1.0f);
        flat = {e, e, e};
    } else {
        flat = {color_math::min_num(color_math::max_num(photo[0], 0.0f), 1.0f), color_math::min_num(color_math::max_num(photo[1], 0.0f), 1.0f),
                color_math::min_num(color_math::max_num(photo[2], 0.0f), 1.0f)};
    }
    const Rgb film = render(profile, look, rgb);
    if (c >= 1) return with_curve(flat, film, look.floor, k);
    return with_colour(neutral(profile, look, photo), flat, film, look.floor, c, k);
}

void color_pixels(const float* in, float* out, std::size_t width, std::size_t height, const Profile& profile,
                  const chain::Look& look, float c, float k) {
    // Built once before the loop and only read by the parallel tasks.
    const color_fast::Plan plan = color_fast::plan(profile, look, c, k);
    // Aims at about 32768 pixels per task: a width of 4000 gives 8 rows. The inner max avoids
    // dividing by a zero width, and the outer one keeps at least one row for very wide images.
    const std::size_t grain = std::max<std::size_t>(1, 32768 / std::max<std::size_t>(width, 1));
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, height, grain), [&](const tbb::blocked_range<std::size_t>& rows) {
        for (std::size_t y = rows.begin(); y != rows.end(); ++y)
            color_fast::row(plan, in + y * width * 3, out + y * width * 3, width);
    });
}

}  // namespace film
