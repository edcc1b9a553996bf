#include "film/color_fast.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <bit>
#include <cstdio>
#include <limits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "film/highlights.hpp"
#include "film/color.hpp"

// Eight-lane vectors of the compiler's vector extension: two SSE2 registers by
// default, one AVX register with KAVRIK_NATIVE. The helpers are inlined, so the
// note about passing such vectors without AVX concerns no real call.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace film::color_fast {
namespace {

//  row ─ block<Mono, Mode> per 8 pixels:
//      load → photo (negatives: compress_px, into 0..1) → flat, neutral
//           → render: layers (spectral gather) → tones (table gather) → skew limit
//                     → silver → hue tweaks → saturation → tint
//           → with_curve / with_colour → store the valid pixels

constexpr int W = 8;
using F = float __attribute__((vector_size(4 * W)));
using I = std::int32_t __attribute__((vector_size(4 * W)));

#define KV_INLINE inline __attribute__((always_inline))

KV_INLINE F splat(float v) { return F{} + v; }
KV_INLINE F sel(I m, F a, F b) { return (F)(((I)a & m) | ((I)b & ~m)); }
KV_INLINE I sel(I m, I a, I b) { return (a & m) | (b & ~m); }
KV_INLINE F to_f(I v) { return __builtin_convertvector(v, F); }
KV_INLINE I to_i(F v) { return __builtin_convertvector(v, I); }  // toward zero

// NaN-ignoring max and min, as color_math::max_num and min_num.
KV_INLINE F max_num(F a, F b) { return sel((a > b) | (b != b), a, b); }
KV_INLINE F min_num(F a, F b) { return sel((a < b) | (b != b), a, b); }
KV_INLINE F max_num(F a, float b) { return sel(a > b, a, splat(b)); }
KV_INLINE F min_num(F a, float b) { return sel(a < b, a, splat(b)); }
KV_INLINE F clamp01(F v) { return min_num(max_num(v, 0.0f), 1.0f); }
KV_INLINE F abs(F v) { return (F)((I)v & 0x7fffffff); }
KV_INLINE I sign_bit(F v) { return (I)v & std::int32_t(0x80000000u); }

KV_INLINE F floor_(F x) {
    const I n = to_i(x);
    return to_f(n + (to_f(n) > x));  // the mask is −1 where truncation went up
}

// Cube root: the same bit-level first guess and two Halley steps as the scalar
// path; the guess is divided by three in float (vectors have no integer divide),
// which only moves the start. Huge and tiny magnitudes are scaled by 2^∓60 so the
// steps never overflow; zero and infinity come back as they are, NaN stays NaN.
KV_INLINE F cbrt(F x) {
#ifdef DBG_LIBM_CBRT
    { F r; for (int j = 0; j < W; ++j) r[j] = std::cbrt(x[j]); return r; }
#endif
#ifdef DBG_CBRT
    F r; for (int j = 0; j < W; ++j) { float xx = x[j];
    const float a = std::fabs(xx);
    if (!(a > 1e-30f && a < 1e30f)) { r[j] = std::cbrt(xx); continue; }
    float y = std::bit_cast<float>(std::bit_cast<std::uint32_t>(a) / 3u + 709921077u);
    for (int i = 0; i < 2; ++i) {
        const float y3 = y * y * y;
        y = y * (y3 + 2.0f * a) / (2.0f * y3 + a);
    }
    r[j] = std::copysign(y, xx); } return r;
#endif
    const I sign = sign_bit(x);
    const F a = abs(x);
    const I big = a > 1e30f, small = a < 1e-30f;
    const F scaled = a * sel(big, splat(0x1p-60f), sel(small, splat(0x1p60f), splat(1.0f)));
    const I seed = to_i(to_f((I)scaled) * (1.0f / 3.0f)) + 709921077;
    F y = (F)seed;
    for (int i = 0; i < 2; ++i) {
        const F y3 = y * y * y;
        y = y * (y3 + 2.0f * scaled) / (2.0f * y3 + scaled);
    }
    y *= sel(big, splat(0x1p20f), sel(small, splat(0x1p-20f), splat(1.0f)));
    y = sel((a == 0.0f) | (a == std::numeric_limits<float>::infinity()), a, y);
    return (F)((I)y | sign);
}

// log2 of a positive value (normal or infinite): exponent plus a minimax logarithm
// of the mantissa in [√½, √2), within about 1e−7.
KV_INLINE F log2(F x) {
#ifdef DBG_LOG
    { F r; for (int j = 0; j < W; ++j) r[j] = std::log2(x[j]); return r; }
#endif
    const I xi = (I)x;
    const I e = ((xi >> 23) & 0xff) - 126;
    F m = (F)((xi & 0x007fffff) | 0x3f000000);  // [0.5, 1)
    const I low = m < 0.70710678f;
    const F ef = to_f(e + low);
    m = sel(low, m + m, m) - 1.0f;
    const F z = m * m;
    F p = 7.0376836292e-2f * m - 1.1514610310e-1f;
    p = p * m + 1.1676998740e-1f;
    p = p * m - 1.2420140846e-1f;
    p = p * m + 1.4249322787e-1f;
    p = p * m - 1.6668057665e-1f;
    p = p * m + 2.0000714765e-1f;
    p = p * m - 2.4999993993e-1f;
    p = p * m + 3.3333331174e-1f;
    const F ln = m + (p * m * z - 0.5f * z);
    const F r = ef + ln * 1.44269504088896341f;
    return sel(x == std::numeric_limits<float>::infinity(), x, r);
}

// 2^x within about 1e−7 relative: infinite from 128 up, 0 below −127, NaN stays NaN.
KV_INLINE F exp2(F x) {
#ifdef DBG_EXP
    { F r; for (int j = 0; j < W; ++j) r[j] = std::exp2(x[j]); return r; }
#endif
    const F xc = min_num(max_num(x, -127.0f), 127.0f);
    const F n = floor_(xc + 0.5f);
    const F f = xc - n;
    F p = 1.535336188319500e-4f * f + 1.339887440266574e-3f;
    p = p * f + 9.618437357674640e-3f;
    p = p * f + 5.550332471162809e-2f;
    p = p * f + 2.402264791363012e-1f;
    p = p * f + 6.931472028550421e-1f;
    p = p * f + 1.0f;
    const F r = p * (F)((to_i(n) + 127) << 23);
    return sel(x != x, x, sel(x >= 128.0f, splat(std::numeric_limits<float>::infinity()), r));
}

KV_INLINE F pow(F x, float e) { return exp2(e * log2(x)); }

constexpr float PI = 3.14159265358979323846f;

// atan2 with the library's quadrants (the sign of y, and of x, taken from their
// sign bits); a minimax arc tangent on [0, tan π/8], within about 2e−7 radians.
KV_INLINE F atan2(F y, F x) {
#ifdef DBG_ATAN
    { F r; for (int j = 0; j < W; ++j) r[j] = std::atan2(y[j], x[j]); return r; }
#endif
    const F ax = abs(x), ay = abs(y);
    const I swap = ay > ax;
    const F mn = sel(swap, ax, ay), mx = sel(swap, ay, ax);
    const F a = sel(mx == 0.0f, splat(0.0f), mn / mx);
    const I mid = a > 0.41421356f;
    const F z = sel(mid, (a - 1.0f) / (a + 1.0f), a);
    const F zz = z * z;
    F p = 8.05374449538e-2f * zz - 1.38776856032e-1f;
    p = p * zz + 1.99777106478e-1f;
    p = p * zz - 3.33329491539e-1f;
    F r = sel(mid, splat(PI / 4), splat(0.0f)) + (p * zz * z + z);
    r = sel(swap, (PI / 2) - r, r);
    r = sel(sign_bit(x) != 0, PI - r, r);
    return (F)((I)r | sign_bit(y));
}

// sin and cos: reduced by quarter turns (three-part π/2), minimax on [−π/4, π/4].
KV_INLINE void sincos(F x, F& s, F& c) {
#ifdef DBG_SIN
    for (int j = 0; j < W; ++j) { s[j] = std::sin(x[j]); c[j] = std::cos(x[j]); } return;
#endif
    const F q = floor_(x * 0.63661977236758134f + 0.5f);
    const F r = ((x - q * 1.5703125f) - q * 4.837512969970703125e-4f) - q * 7.54978995489188216e-8f;
    const F z = r * r;
    const F sr = ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * r + r;
    const F cr = ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z -
                 0.5f * z + 1.0f;
    const I qi = to_i(q);
    const I odd = (qi & 1) != 0;
    const F s0 = sel(odd, cr, sr), c0 = sel(odd, sr, cr);
    s = (F)((I)s0 ^ ((qi & 2) << 30));
    c = (F)((I)c0 ^ (((qi + 1) & 2) << 30));
}

KV_INLINE F sqrt(F v) {
#if defined(__AVX__)
    return (F)_mm256_sqrt_ps((__m256)v);
#elif defined(__SSE2__)
    __m128 h[2];
    std::memcpy(h, &v, sizeof v);
    h[0] = _mm_sqrt_ps(h[0]);
    h[1] = _mm_sqrt_ps(h[1]);
    F r;
    std::memcpy(&r, h, sizeof r);
    return r;
#else
    F r;
    for (int j = 0; j < W; ++j) r[j] = std::sqrt(v[j]);
    return r;
#endif
}

// |(a, b)| for OKLab chroma; the values are small, so no overflow care is needed.
KV_INLINE F length(F a, F b) { return sqrt(a * a + b * b); }

struct V3 {
    F v[3];
    F& operator[](int i) { return v[i]; }
    const F& operator[](int i) const { return v[i]; }
};

KV_INLINE F lum(const V3& c) { return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]; }
KV_INLINE F dot(const Rgb& w, const V3& c) { return w[0] * c[0] + w[1] * c[1] + w[2] * c[2]; }
KV_INLINE V3 clamp01(const V3& c) { return {{clamp01(c[0]), clamp01(c[1]), clamp01(c[2])}}; }

KV_INLINE V3 oklab(const V3& c) {
    const F l = cbrt(0.41222146f * c[0] + 0.53633255f * c[1] + 0.051445995f * c[2]);
    const F m = cbrt(0.2119035f * c[0] + 0.6806995f * c[1] + 0.10739696f * c[2]);
    const F s = cbrt(0.08830246f * c[0] + 0.28171885f * c[1] + 0.6299787f * c[2]);
    return {{0.21045426f * l + 0.7936178f * m - 0.004072047f * s, 1.9779985f * l - 2.4285922f * m + 0.4505937f * s,
             0.025904037f * l + 0.78277177f * m - 0.80867577f * s}};
}

// OKLab of a grey (g, g, g): one root, the rows' sums' roots being constants.
struct GreyRoots {
    float l, m, s;
};
const GreyRoots GREY = {float(std::cbrt(double(0.41222146f) + double(0.53633255f) + double(0.051445995f))),
                        float(std::cbrt(double(0.2119035f) + double(0.6806995f) + double(0.10739696f))),
                        float(std::cbrt(double(0.08830246f) + double(0.28171885f) + double(0.6299787f)))};

KV_INLINE V3 oklab_grey(F g, const GreyRoots& k) {
    const F r = cbrt(g);
    const F l = r * k.l, m = r * k.m, s = r * k.s;
    return {{0.21045426f * l + 0.7936178f * m - 0.004072047f * s, 1.9779985f * l - 2.4285922f * m + 0.4505937f * s,
             0.025904037f * l + 0.78277177f * m - 0.80867577f * s}};
}

KV_INLINE V3 oklab_to_linear(F L, F a, F b) {
    const F l_ = L + 0.39633778f * a + 0.21580376f * b;
    const F m_ = L - 0.105561346f * a - 0.06385417f * b;
    const F s_ = L - 0.08948418f * a - 1.2914855f * b;
    const F l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    return {{4.0767417f * l - 3.3077116f * m + 0.23096994f * s, -1.268438f * l + 2.6097574f * m - 0.34131938f * s,
             -0.0041960863f * l - 0.7034186f * m + 1.7076147f * s}};
}

KV_INLINE F mod360(F v) {
    v = sel(v < 0.0f, v + 360.0f, v);
    return sel(v >= 360.0f, v - 360.0f, v);
}

// ---- highlights: the photo's light from the scene's, brought into 0..1 ----

KV_INLINE F unhalf(F v, float p_max, float s_max) {
    const F s = log2(max_num(v, 0.5f) * (1.0f / highlights::HL_GREY));
    const F t = s - highlights::HL_KNEE;
    const F p = sel(s < s_max, highlights::HL_KNEE + t / (1.0f + t / (2.0f * highlights::HL_K)), p_max + (s - s_max));
    return sel((v > 0.5f) & (s > highlights::HL_KNEE), highlights::HL_GREY * exp2(p), v);
}

KV_INLINE bool any(I m) {
    I acc = m;
    std::int32_t r = 0;
    for (int j = 0; j < W; ++j) r |= acc[j];
    return r != 0;
}

struct Curves {
    float pc;       // the channel curve's straight point (photo stops)
    float s_max_c;  // its scene stops
    float s_max_y;  // the luminance curve's scene stops
};
const Curves CURVES = {highlights::p_max_channel(), highlights::HL_KNEE + highlights::bend(highlights::p_max_channel() - highlights::HL_KNEE),
                       highlights::HL_KNEE + highlights::bend(highlights::HL_P_MAX - highlights::HL_KNEE)};

KV_INLINE F max3(const V3& c) { return max_num(max_num(c[0], c[1]), c[2]); }

KV_INLINE V3 photo_px(const V3& rgb) {
    V3 x = rgb;
    // Below the knee (0.5 is under 0.18 × 2^1.5) both halves are the identity, and
    // y · (y / y) is y; so a block with nothing above 0.5 skips the logarithms.
    if (any((rgb[0] > 0.5f) | (rgb[1] > 0.5f) | (rgb[2] > 0.5f))) {
        for (int i = 0; i < 3; ++i) x[i] = unhalf(rgb[i], CURVES.pc, CURVES.s_max_c);
        const F y = lum(x);
        const F f = unhalf(y, highlights::HL_P_MAX, CURVES.s_max_y) / y;
        for (int i = 0; i < 3; ++i) x[i] = sel(y > 0.0f, x[i] * f, x[i]);
    }
    {  // unsqueeze
        const F y = lum(x);
        const F reach = max3(x) - y;
        const F room = max_num(1.0f - y, 0.0f);
        const F t = min_num((reach - room) / highlights::HL_HEADROOM, highlights::HL_UNSQUEEZE_REACH);
        const F k = (room + highlights::HL_HEADROOM * t / (1.0f - t)) / reach;
        for (int i = 0; i < 3; ++i) x[i] = sel(reach > room, y + (x[i] - y) * k, x[i]);
    }
    const F y = lum(x);
    I inside = (x[0] >= 0.0f) & (x[0] <= 1.0f);
    for (int i = 1; i < 3; ++i) inside &= (x[i] >= 0.0f) & (x[i] <= 1.0f);
    F k = splat(1.0f);
    for (int i = 0; i < 3; ++i) {
        k = sel(x[i] > 1.0f, min_num(k, (1.0f - y) / (x[i] - y)), sel(x[i] < 0.0f, min_num(k, y / (y - x[i])), k));
    }
    V3 out;
    for (int i = 0; i < 3; ++i) {
        F v = y + (x[i] - y) * k;
        v = sel(v < 0.0f, splat(0.0f), sel(v > 1.0f, splat(1.0f), v));  // std::clamp: NaN passes
        v = sel(y >= 1.0f, splat(1.0f), v);
        v = sel(y > 0.0f, v, splat(0.0f));
        out[i] = sel(inside, x[i], v);
    }
    return out;
}

// ---- the film render ----

struct Lookup {
    I index;  // table entry, 0..LUT_SIZE − 2
    F t;      // fraction toward the next entry
    F over;   // 2^−(s − LUT_MAX), where s ≥ LUT_MAX
    I above;  // s ≥ LUT_MAX
};

KV_INLINE Lookup position(F e) {
    const F x = max_num(e, 1e-6f) * (1.0f / 0.18f);
    const F s = log2(x);
    const F f = max_num((s - chain::LUT_MIN) * (1023.0f / 17.0f), 0.0f);
    const F fi = min_num(f, float(chain::LUT_SIZE - 2));
    const I i = to_i(fi);
    return {i, f - to_f(i), exp2(chain::LUT_MAX - s), s >= chain::LUT_MAX};
}

KV_INLINE F read(const Plan& plan, int ch, const Lookup& p) {
    const float* tab = plan.tone.data() + std::size_t(ch) * chain::LUT_SIZE * 2;
    F a, d;
    for (int j = 0; j < W; ++j) {
        const float* e = tab + std::size_t(p.index[j]) * 2;
        a[j] = e[0];
        d[j] = e[1];
    }
    return sel(p.above, 1.0f - (1.0f - plan.top[ch]) * p.over, a + p.t * d);
}

KV_INLINE V3 layers(const Plan& plan, const V3& rgb) {
    V3 corr = {{splat(0.0f), splat(0.0f), splat(0.0f)}};
    if (plan.grid) {
        const F sum = rgb[0] + rgb[1] + rgb[2];
        const F u = min_num(max_num((rgb[0] / sum - spectral::ORIGIN) * spectral::NODES_PER_UNIT, 0.0f), 59.9999f);
        const F v = min_num(max_num((rgb[1] / sum - spectral::ORIGIN) * spectral::NODES_PER_UNIT, 0.0f), 59.9999f);
        const I iu = to_i(u), iv = to_i(v);
        const F fu = u - to_f(iu), fv = v - to_f(iv);
        const I cell = (iv * std::int32_t(spectral::SIDE) + iu) * 3;
        const float* nodes = plan.grid->nodes[0].data();
        constexpr std::size_t ROW = spectral::SIDE * 3;
        F n[4][3];
        for (int j = 0; j < W; ++j) {
            const float* p = nodes + cell[j];
            for (int c = 0; c < 3; ++c) {
                n[0][c][j] = p[c];
                n[1][c][j] = p[3 + c];
                n[2][c][j] = p[ROW + c];
                n[3][c][j] = p[ROW + 3 + c];
            }
        }
        const I valid = sum > 1e-6f;
        for (int c = 0; c < 3; ++c) {
            const F top = n[0][c] + fu * (n[1][c] - n[0][c]);
            const F bottom = n[2][c] + fu * (n[3][c] - n[2][c]);
            corr[c] = sel(valid, (top + fv * (bottom - top)) * sum, splat(0.0f));
        }
    }
    V3 out;
    for (int r = 0; r < 3; ++r) out[r] = max_num(dot(plan.matrix[r], rgb) + corr[r], 0.0f);
    return out;
}

KV_INLINE F smoothstep(F t) {
    t = clamp01(t);
    return t * t * (3.0f - 2.0f * t);
}

// The print skew limit of a colour stock: hue and chroma of the toned colour kept
// near the scene's (a rotation by cos and sin of the kept share of the angle).
KV_INLINE V3 skew_limit(const Plan& plan, const V3& l, const V3& toned) {
    const F y = lum(l);
    const V3 sc = oklab(l);
    const F scene_chroma = length(sc[1], sc[2]);
    const Lookup py = position(y);
    const V3 grey = oklab(V3{{read(plan, 0, py), read(plan, 1, py), read(plan, 2, py)}});
    const V3 t = oklab(toned);
    const F da = t[1] - grey[1], db = t[2] - grey[2];
    F chroma = length(da, db);
    const I apply = (y > 0.0f) & (scene_chroma >= 1e-4f) & (chroma >= 1e-6f);
    const F scene = scene_chroma / max_num(sc[0], 1e-4f) * t[0];
    const F gain = chroma / max_num(scene, 1e-6f);
    chroma = sel(gain > 1.0f, scene * pow(gain, 0.35f), chroma);
    F kept = splat(0.25f);
    if (plan.negative) {
        const F top = max_num(max3(l), 1e-6f);
        kept = 0.25f + 0.75f * smoothstep((log2(top * (1.0f / 0.18f)) - 1.5f) / 2.0f);
    }
    const F angle = atan2(sc[1] * db - sc[2] * da, sc[1] * da + sc[2] * db) * kept;
    const F ua = sc[1] / scene_chroma, ub = sc[2] / scene_chroma;
    F ca, sa;
    sincos(angle, sa, ca);
    const F ha = ua * ca - ub * sa, hb = ua * sa + ub * ca;
    const V3 skewed = clamp01(oklab_to_linear(t[0], grey[1] + chroma * ha, grey[2] + chroma * hb));
#ifdef DBG_PRINT
    printf("F toned %.9g %.9g %.9g\nF sc %.9g %.9g %.9g\nF grey %.9g %.9g %.9g\nF t %.9g %.9g %.9g\nF chroma' %.9g kept %.9g angle %.9g\nF skewed %.9g %.9g %.9g\n", toned[0][0], toned[1][0], toned[2][0], sc[0][0], sc[1][0], sc[2][0], grey[0][0], grey[1][0], grey[2][0], t[0][0], t[1][0], t[2][0], chroma[0], kept[0], angle[0], skewed[0][0], skewed[1][0], skewed[2][0]);
#endif
    V3 out;
    for (int i = 0; i < 3; ++i) out[i] = sel(apply, skewed[i], toned[i]);
    return out;
}

// Hue tweaks: the first row whose span holds the hue gives the smooth shift and
// scale; the rotation by the shift uses the colour's own (a, b) as cos and sin of its hue.
KV_INLINE V3 hue_tweak(const Plan& plan, const V3& rgb) {
    const V3 lab = oklab(rgb);
    const F chroma = length(lab[1], lab[2]);
    const F hue = mod360(atan2(lab[2], lab[1]) * (180.0f / PI));
    F shift = splat(0.0f), scale = splat(1.0f);
    I done = I{} == 1;
    for (const TweakRow& r : plan.tweaks) {
        const F dist = mod360(hue - r.hue);
        const I here = ~done & (dist <= r.span);
        const F t = dist * r.inv_span;
        const F s = t * t * (3.0f - 2.0f * t);
        shift = sel(here, r.shift + s * r.dshift, shift);
        scale = sel(here, r.scale + s * r.dscale, scale);
        done |= here;
    }
    F sn, cs;
    sincos(shift * (PI / 180.0f), sn, cs);
    const F a = scale * (lab[1] * cs - lab[2] * sn);
    const F b = scale * (lab[1] * sn + lab[2] * cs);
    const V3 tweaked = clamp01(oklab_to_linear(lab[0], a, b));
    V3 out;
    for (int i = 0; i < 3; ++i) out[i] = sel(chroma >= 1e-6f, tweaked[i], rgb[i]);
    return out;
}

template <bool Mono>
KV_INLINE V3 render(const Plan& plan, const V3& rgb) {
    V3 toned;
    if constexpr (Mono) {
        const F e = max_num(dot(plan.mono_weights, rgb), 0.0f);
        const Lookup p = position(e);
        toned = {{read(plan, 0, p), read(plan, 1, p), read(plan, 2, p)}};
    } else {
        const V3 l = layers(plan, rgb);
        for (int c = 0; c < 3; ++c) toned[c] = read(plan, c, position(l[c]));
        toned = skew_limit(plan, l, toned);
    }
    if (plan.silver > 0) {
        F d[3];
        for (int c = 0; c < 3; ++c) d[c] = -log2(max_num(toned[c], plan.black[c]));
        const F mean = (d[0] + d[1] + d[2]) / 3.0f;
        for (int c = 0; c < 3; ++c) toned[c] = exp2(-(d[c] + plan.silver * (mean - d[c])));
    }
    if (!plan.tweaks.empty()) toned = hue_tweak(plan, toned);
    if (plan.saturation != 1.0f) {
        const F yy = lum(toned);
        for (int c = 0; c < 3; ++c) toned[c] = clamp01(yy + (toned[c] - yy) * plan.saturation);
    }
    for (int c = 0; c < 3; ++c) toned[c] *= plan.tint[c];
    return toned;
}

// ---- the blends ----

struct Blend {
    F l, a, b;
};

KV_INLINE V3 film_range(const Plan& plan, const V3& film) {
    V3 range;
    for (int c = 0; c < 3; ++c) range[c] = max_num((film[c] - plan.floor[c]) * plan.floor_scale[c], 0.0f);
    return range;
}

// The film's OKLab with lightness (and chroma with it) moved toward the flat L by k.
KV_INLINE Blend curve_blend(const V3& f, F flat_l, float k) {
    const F l = flat_l + k * (f[0] - flat_l);
    const F q = l / max_num(f[0], 0.01f) * min_num(f[0] / 0.01f, 1.0f);
    return {l, f[1] * q, f[2] * q};
}

template <bool Mono, Mode M>
KV_INLINE V3 pixel(const Plan& plan, const V3& rgb) {
    if constexpr (M == Mode::Neutral) {
        if constexpr (Mono) {
            const F g = clamp01(dot(plan.neutral_weights, rgb));
            return {{g, g, g}};
        } else {
            return clamp01(rgb);
        }
    } else if constexpr (M == Mode::Film) {
        return render<Mono>(plan, rgb);
    } else {
        const V3 photo = plan.negative ? photo_px(rgb) : rgb;
        const V3 film = render<Mono>(plan, rgb);
        const V3 f = oklab(film_range(plan, film));
        // The flat rendering's OKLab (and, for a colour stock, the neutral one's: the same colour).
        V3 flat_lab, neutral_lab;
        if constexpr (Mono) {
            flat_lab = oklab_grey(min_num(max_num(dot(plan.mono_weights, photo), 0.0f), 1.0f), GREY);
            if constexpr (M == Mode::Colour) neutral_lab = oklab_grey(clamp01(dot(plan.neutral_weights, photo)), GREY);
        } else {
            flat_lab = oklab(clamp01(photo));
            neutral_lab = flat_lab;
        }
        if constexpr (M == Mode::Curve) {
            const Blend b = curve_blend(f, flat_lab[0], plan.k);
            const V3 out = clamp01(oklab_to_linear(b.l, b.a, b.b));
            V3 r;
            for (int c = 0; c < 3; ++c) r[c] = plan.floor[c] + (1.0f - plan.floor[c]) * out[c];
            return r;
        } else {
            const Blend fb = plan.k < 1 ? curve_blend(f, flat_lab[0], plan.k) : Blend{f[0], f[1], f[2]};
            const V3& n = neutral_lab;
            const float c = plan.c;
            const F l = max_num(fb.l - (1.0f - c) * (flat_lab[0] - n[0]), 0.0f);
            const F scale = l / max_num(n[0], 1e-4f);
            const F a0 = n[1] * scale, b0 = n[2] * scale;
            const F a = a0 + (fb.a - a0) * c, b = b0 + (fb.b - b0) * c;
            const V3 out = clamp01(oklab_to_linear(l, a, b));
            V3 r;
            for (int ch = 0; ch < 3; ++ch) {
                const float fl = plan.floor[ch] * c;
                r[ch] = fl + (1.0f - fl) * out[ch];
            }
            return r;
        }
    }
}

template <bool Mono, Mode M>
void run(const Plan& plan, const float* in, float* out, std::size_t width) {
    for (std::size_t x0 = 0; x0 < width; x0 += W) {
        const std::size_t n = std::min<std::size_t>(W, width - x0);
        const float* src = in + x0 * 3;
        V3 rgb = {{splat(0.0f), splat(0.0f), splat(0.0f)}};
        for (std::size_t j = 0; j < n; ++j)
            for (int c = 0; c < 3; ++c) rgb[c][j] = src[j * 3 + c];
        const V3 res = pixel<Mono, M>(plan, rgb);
        float* dst = out + x0 * 3;
        for (std::size_t j = 0; j < n; ++j)
            for (int c = 0; c < 3; ++c) dst[j * 3 + c] = res[c][j];
    }
}

template <bool Mono>
void run_mode(const Plan& plan, const float* in, float* out, std::size_t width) {
    switch (plan.mode) {
        case Mode::Neutral: return run<Mono, Mode::Neutral>(plan, in, out, width);
        case Mode::Film: return run<Mono, Mode::Film>(plan, in, out, width);
        case Mode::Curve: return run<Mono, Mode::Curve>(plan, in, out, width);
        case Mode::Colour: return run<Mono, Mode::Colour>(plan, in, out, width);
    }
}

float mod360(float v) {
    float m = std::fmod(v, 360.0f);
    if (m < 0) m += 360.0f;
    return m;
}

}  // namespace

Plan plan(const Profile& profile, const chain::Look& look, float c, float k) {
    Plan p;
    if (c <= 0 && k <= 0) p.mode = Mode::Neutral;
    else if (c >= 1) p.mode = k >= 1 ? Mode::Film : Mode::Curve;
    else p.mode = Mode::Colour;
    p.monochrome = profile.monochrome;
    p.negative = is_negative(profile.kind);
    p.c = c;
    p.k = k;
    p.tone.resize(3 * chain::LUT_SIZE * 2);
    for (int ch = 0; ch < 3; ++ch) {
        float* t = p.tone.data() + std::size_t(ch) * chain::LUT_SIZE * 2;
        for (std::size_t i = 0; i < chain::LUT_SIZE; ++i) {
            t[i * 2] = look.lut[i][ch];
            t[i * 2 + 1] = i + 1 < chain::LUT_SIZE ? look.lut[i + 1][ch] - look.lut[i][ch] : 0.0f;
        }
        p.black[ch] = color_math::max_num(look.lut[0][ch], 1e-6f);
    }
    p.top = look.top;
    p.tint = look.tint;
    p.mono_weights = look.mono_weights;
    p.neutral_weights = look.neutral_weights;
    p.matrix = profile.matrix;
    p.grid = profile.spectral;
    p.silver = look.silver;
    p.saturation = look.saturation;
    const std::size_t n = profile.hue_tweaks.size();
    for (std::size_t i = 0; i < n; ++i) {
        const HueTweak& a = profile.hue_tweaks[i];
        const HueTweak& b = profile.hue_tweaks[(i + 1) % n];
        const float span = mod360(b.hue - a.hue);
        p.tweaks.push_back({a.hue, span, span > 0 ? 1.0f / span : 0.0f, a.shift, b.shift - a.shift, a.scale,
                            b.scale - a.scale});
    }
    // The floor is this kernel's own render of black, so a film value in the deepest
    // toe (equal to the floor in the table's terms) gives a range of exactly zero, as
    // it does in the scalar path: the range's cube root would magnify a last-bit difference.
    const V3 black = {{splat(0.0f), splat(0.0f), splat(0.0f)}};
    const V3 floor = p.monochrome ? render<true>(p, black) : render<false>(p, black);
    for (int ch = 0; ch < 3; ++ch) {
        p.floor[ch] = floor[ch][0];
        p.floor_scale[ch] = 1.0f / (1.0f - p.floor[ch]);
    }
    return p;
}

void row(const Plan& plan, const float* in, float* out, std::size_t width) {
    if (plan.monochrome) run_mode<true>(plan, in, out, width);
    else run_mode<false>(plan, in, out, width);
}

}  // namespace film::color_fast
