#include "film/color_fast.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "film/highlights.hpp"

// Eight-lane vectors of the compiler's vector extension: two SSE2 registers by
// default, one AVX register with KAVRIK_NATIVE. The helpers are inlined, so the
// note about passing such vectors without AVX concerns no real call.
#pragma GCC diagnostic ignored "-Wpsabi"

// No fused multiply-adds (with KAVRIK_NATIVE): the scalar and vector paths must
// round every step alike, the cube root bit for bit.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("fp-contract=off")
#else
#pragma STDC FP_CONTRACT OFF
#endif

namespace film::color_fast {
namespace {

//  row → run<Mono, Mode>, per block of 8 pixels:
//      load → photo (negatives: compress_px, into 0..1) → flat, neutral
//           → render: layers (spectral gather) → tones (table gather) → skew limit
//                     → silver → hue tweaks → saturation → tint
//           → with_curve / with_colour → store the valid pixels

constexpr int W = 8;
using F = float __attribute__((vector_size(4 * W)));
using I = std::int32_t __attribute__((vector_size(4 * W)));

#define KV_INLINE [[maybe_unused]] inline __attribute__((always_inline))

KV_INLINE F splat(float v) { return F{} + v; }
KV_INLINE F sel(I m, F a, F b) { return (F)(((I)a & m) | ((I)b & ~m)); }
KV_INLINE F to_f(I v) { return __builtin_convertvector(v, F); }
KV_INLINE I to_i(F v) { return __builtin_convertvector(v, I); }  // toward zero

// The logarithms, powers and angles are evaluated in double and rounded once (below).
using D = double __attribute__((vector_size(8 * W)));
using L = std::int64_t __attribute__((vector_size(8 * W)));

KV_INLINE D splat_d(double v) { return D{} + v; }
KV_INLINE D sel(L m, D a, D b) { return (D)(((L)a & m) | ((L)b & ~m)); }
KV_INLINE D to_d(F v) { return __builtin_convertvector(v, D); }
KV_INLINE F to_f(D v) { return __builtin_convertvector(v, F); }
KV_INLINE D to_d(I v) { return __builtin_convertvector(v, D); }
KV_INLINE I to_i(D v) { return __builtin_convertvector(v, I); }  // toward zero

// Comparisons one machine register at a time: the compiler would compare a vector
// wider than its registers lane by lane in scalar code.
#if defined(__AVX__)
constexpr std::size_t NATIVE = 32;
#else
constexpr std::size_t NATIVE = 16;
#endif
using NF = float __attribute__((vector_size(NATIVE)));
using NI = std::int32_t __attribute__((vector_size(NATIVE)));
using ND = double __attribute__((vector_size(NATIVE)));
using NL = std::int64_t __attribute__((vector_size(NATIVE)));

template <class M, class NM, class V, class NV, class Op>
KV_INLINE M compare(V a, V b, Op op) {
    if constexpr (sizeof(V) <= NATIVE) {
        return op(a, b);
    } else {
        constexpr std::size_t parts = sizeof(V) / NATIVE;
        NV x[parts], y[parts];
        NM r[parts];
        std::memcpy(x, &a, sizeof a);
        std::memcpy(y, &b, sizeof b);
        for (std::size_t i = 0; i < parts; ++i) r[i] = op(x[i], y[i]);
        M m;
        std::memcpy(&m, r, sizeof m);
        return m;
    }
}

// Against a constant, each register is compared with the constant spread over a register.
template <class M, class NM, class V, class NV, class S, class Op>
KV_INLINE M compare_scalar(V a, S b, Op op) {
    if constexpr (sizeof(V) <= NATIVE) {
        return op(a, V{} + b);
    } else {
        constexpr std::size_t parts = sizeof(V) / NATIVE;
        NV x[parts];
        NM r[parts];
        std::memcpy(x, &a, sizeof a);
        const NV y = NV{} + b;
        for (std::size_t i = 0; i < parts; ++i) r[i] = op(x[i], y);
        M m;
        std::memcpy(&m, r, sizeof m);
        return m;
    }
}

#define KV_COMPARISON(name, op)                                                                                    \
    KV_INLINE I name(F a, F b) { return compare<I, NI, F, NF>(a, b, [](auto p, auto q) { return p op q; }); }        \
    KV_INLINE I name(F a, float b) {                                                                              \
        return compare_scalar<I, NI, F, NF>(a, b, [](auto p, auto q) { return p op q; });                         \
    }                                                                                                             \
    KV_INLINE L name(D a, D b) { return compare<L, NL, D, ND>(a, b, [](auto p, auto q) { return p op q; }); }        \
    KV_INLINE L name(D a, double b) {                                                                             \
        return compare_scalar<L, NL, D, ND>(a, b, [](auto p, auto q) { return p op q; });                         \
    }
KV_COMPARISON(gt, >)
KV_COMPARISON(ge, >=)
KV_COMPARISON(lt, <)
KV_COMPARISON(le, <=)
KV_COMPARISON(eq, ==)
KV_COMPARISON(ne, !=)
#undef KV_COMPARISON

// The machine's max and min, a > b ? a : b and a < b ? a : b one register at a
// time (b where either is NaN).
template <class V, class NV, class Op>
KV_INLINE V per_register(V a, V b, Op op) {
    static_assert(sizeof(V) % NATIVE == 0);
    {
        constexpr std::size_t parts = sizeof(V) / NATIVE;
        NV x[parts], y[parts];
        std::memcpy(x, &a, sizeof a);
        std::memcpy(y, &b, sizeof b);
        for (std::size_t i = 0; i < parts; ++i) x[i] = op(x[i], y[i]);
        V r;
        std::memcpy(&r, x, sizeof r);
        return r;
    }
}
#if defined(__AVX__)
#define KV_MAXPS _mm256_max_ps
#define KV_MINPS _mm256_min_ps
#define KV_MAXPD _mm256_max_pd
#define KV_MINPD _mm256_min_pd
#elif defined(__SSE2__)
#define KV_MAXPS _mm_max_ps
#define KV_MINPS _mm_min_ps
#define KV_MAXPD _mm_max_pd
#define KV_MINPD _mm_min_pd
#endif
#if defined(KV_MAXPS)
KV_INLINE F vmax(F a, F b) { return per_register<F, NF>(a, b, [](NF p, NF q) { return (NF)KV_MAXPS(p, q); }); }
KV_INLINE F vmin(F a, F b) { return per_register<F, NF>(a, b, [](NF p, NF q) { return (NF)KV_MINPS(p, q); }); }
KV_INLINE D vmax(D a, D b) { return per_register<D, ND>(a, b, [](ND p, ND q) { return (ND)KV_MAXPD(p, q); }); }
KV_INLINE D vmin(D a, D b) { return per_register<D, ND>(a, b, [](ND p, ND q) { return (ND)KV_MINPD(p, q); }); }
#else
KV_INLINE F vmax(F a, F b) { return sel(gt(a, b), a, b); }
KV_INLINE F vmin(F a, F b) { return sel(lt(a, b), a, b); }
KV_INLINE D vmax(D a, D b) { return sel(gt(a, b), a, b); }
KV_INLINE D vmin(D a, D b) { return sel(lt(a, b), a, b); }
#endif

// Whether any lane of a mask is set: a branch for the whole block, taken only where
// both sides give the same values, to skip work no lane needs.
KV_INLINE bool any(I m) {
#if defined(__SSE2__)
    __m128i v[sizeof(I) / 16];
    std::memcpy(v, &m, sizeof m);
    int bits = 0;
    for (const __m128i& r : v) bits |= _mm_movemask_ps(_mm_castsi128_ps(r));
    return bits != 0;
#else
    std::int32_t r = 0;
    for (int j = 0; j < W; ++j) r |= m[j];
    return r != 0;
#endif
}

// NaN-ignoring max and min, as color_math::max_num and min_num.
KV_INLINE F max_num(F a, F b) { return sel(ne(b, b), a, vmax(a, b)); }
KV_INLINE F min_num(F a, F b) { return sel(ne(b, b), a, vmin(a, b)); }
KV_INLINE F max_num(F a, float b) { return vmax(a, splat(b)); }
KV_INLINE F min_num(F a, float b) { return vmin(a, splat(b)); }
KV_INLINE F clamp01(F v) { return min_num(max_num(v, 0.0f), 1.0f); }
KV_INLINE F abs(F v) { return (F)((I)v & 0x7fffffff); }
KV_INLINE I sign_bit(F v) { return (I)v & std::int32_t(0x80000000u); }

// Lanes loaded one by one into a register (no partial stores to memory that a
// vector load would then wait for), from `base` at the lanes' offsets.
template <std::size_t... J>
KV_INLINE F gather(const float* base, const std::int32_t* offsets, std::index_sequence<J...>) {
    return F{base[offsets[J]]...};
}
KV_INLINE F gather(const float* base, const std::int32_t* offsets) {
    return gather(base, offsets, std::make_index_sequence<W>{});
}
struct Offsets {
    std::int32_t v[W];
    explicit Offsets(I o) { std::memcpy(v, &o, sizeof o); }
};
template <std::size_t... J>
KV_INLINE F strided(const float* base, std::index_sequence<J...>) {
    return F{base[J * 3]...};
}

KV_INLINE F floor_(F x) {
    const I n = to_i(x);
    return to_f(n + gt(to_f(n), x));  // the mask is −1 where truncation went up
}

// bits / 3 of non-negative 32-bit values: (bits × 0xAAAAAAAB) >> 33 from the
// machine's 32 × 32 → 64-bit multiply of the even lanes (odd lanes shifted down);
// elsewhere as 21845 h + (h + l) / 3 for bits = 65536 h + l, the small quotient in float.
KV_INLINE I third(I bits) {
#if defined(__AVX2__) || defined(__SSE2__)
#if defined(__AVX2__)
    using NQ = __m256i;
#define KV_MULU _mm256_mul_epu32
#define KV_SRLQ _mm256_srli_epi64
#define KV_SLLQ _mm256_slli_epi64
#define KV_SET1 _mm256_set1_epi64x
#define KV_OR _mm256_or_si256
#else
    using NQ = __m128i;
#define KV_MULU _mm_mul_epu32
#define KV_SRLQ _mm_srli_epi64
#define KV_SLLQ _mm_slli_epi64
#define KV_SET1 _mm_set1_epi64x
#define KV_OR _mm_or_si128
#endif
    constexpr std::size_t parts = sizeof(I) / sizeof(NQ);
    static_assert(parts >= 1);
    NQ v[parts];
    std::memcpy(v, &bits, sizeof bits);
    const NQ m = KV_SET1(0xAAAAAAABll);
    for (std::size_t i = 0; i < parts; ++i) {
        const NQ even = KV_SRLQ(KV_MULU(v[i], m), 33);
        const NQ odd = KV_SRLQ(KV_MULU(KV_SRLQ(v[i], 32), m), 33);
        v[i] = KV_OR(even, KV_SLLQ(odd, 32));
    }
#undef KV_MULU
#undef KV_SRLQ
#undef KV_SLLQ
#undef KV_SET1
#undef KV_OR
    I r;
    std::memcpy(&r, v, sizeof r);
    return r;
#else
    const I h = bits >> 16, l = bits & 0xffff;
    return h * 21845 + to_i(to_f(h + l) * (1.0f / 3.0f) + (1.0f / 6.0f));
#endif
}

// Cube root, bit for bit the scalar path's (the same first guess, bits / 3 +
// 709921077, and the same two Halley steps in the same order): its last-bit
// error passes through the OKLab round trips, so sharing it keeps both paths
// together. Magnitudes outside 1e−27..1e27 (where the scalar path
// takes the library's root) are scaled by 2^∓60 around the steps; zero and
// infinity come back as they are, NaN stays NaN.
KV_INLINE F halley_cbrt(F a) {
    F y = (F)(third((I)a) + 709921077);
    for (int i = 0; i < 2; ++i) {
        const F y3 = y * y * y;
        y = y * (y3 + 2.0f * a) / (2.0f * y3 + a);
    }
    return y;
}

KV_INLINE F cbrt(F x) {
    const I sign = sign_bit(x);
    const F a = abs(x);
    const I big = ge(a, 1e27f), small = le(a, 1e-27f);
    F y;
    if (!any(big | small)) {
        y = halley_cbrt(a);  // NaN stays NaN
    } else {
        const F scaled = a * sel(big, splat(0x1p-60f), sel(small, splat(0x1p60f), splat(1.0f)));
        y = halley_cbrt(scaled) * sel(big, splat(0x1p20f), sel(small, splat(0x1p-20f), splat(1.0f)));
        y = sel(eq(a, 0.0f) | eq(a, std::numeric_limits<float>::infinity()), a, y);
    }
    return (F)((I)y | sign);
}

// The logarithms, powers and angles are evaluated in double and rounded once, so
// they almost always give the library's correctly rounded float: a last-bit
// difference in a tone position or an angle would be magnified by the chain.

// Nearest integer (ties away from zero) of |v| < 2^31, as a double.
KV_INLINE D round_d(D v) {
    const D h = (D)(((L)v & std::int64_t(0x8000000000000000ull)) | (L)splat_d(0.5));
    return to_d(to_i(v + h));
}

// log2 of a positive float (normal or infinite) in double: exponent plus 2 atanh
// of (m − 1) / (m + 1) for the mantissa m in [√½, √2), series to t^11 (error below 1e−10).
KV_INLINE D log2_d(F x) {
    const I xi = (I)x;
    I e = ((xi >> 23) & 0xff) - 127;
    F m = (F)((xi & 0x007fffff) | 0x3f800000);  // [1, 2)
    const I high = gt(m, 1.41421356f);
    m = sel(high, m * 0.5f, m);
    e -= high;
    const D md = to_d(m);
    const D t = (md - 1.0) / (md + 1.0);
    const D t2 = t * t;
    D p = t2 * (1.0 / 11) + 1.0 / 9;
    p = p * t2 + 1.0 / 7;
    p = p * t2 + 1.0 / 5;
    p = p * t2 + 1.0 / 3;
    p = p * t2 + 1.0;
    const D r = to_d(e) + (2.0 * 1.4426950408889634) * t * p;
    return r;  // infinity gives 129 + 1; log2 below puts it right
}

// 2^x in double: 2^n times the series of e^(f ln 2), f in [−½, ½], to degree 8
// (error below 3e−10). Below −150 it gives 0, from 128 up infinity, NaN stays NaN.
KV_INLINE D exp2_d(D x) {
    const D xc = vmin(vmax(x, splat_d(-150.0)), splat_d(129.0));
    const D n = round_d(xc);
    const D u = (xc - n) * 0.6931471805599453;
    D p = u * (1.0 / 40320) + 1.0 / 5040;
    p = p * u + 1.0 / 720;
    p = p * u + 1.0 / 120;
    p = p * u + 1.0 / 24;
    p = p * u + 1.0 / 6;
    p = p * u + 0.5;
    p = p * u + 1.0;
    p = p * u + 1.0;
    // 2^n as two normal floats 2^(n/2) (n in −150..129), exact in double.
    const I ni = to_i(n);
    const I n1 = ni >> 1, n2 = ni - n1;
    const D r = p * to_d((F)((n1 + 127) << 23)) * to_d((F)((n2 + 127) << 23));
    return sel(ne(x, x), x, r);
}

KV_INLINE F log2(F x) { return sel(eq(x, std::numeric_limits<float>::infinity()), x, to_f(log2_d(x))); }
KV_INLINE F exp2(F x) { return to_f(exp2_d(to_d(x))); }
KV_INLINE F pow(F x, float e) { return to_f(exp2_d(double(e) * log2_d(x))); }

constexpr float PI = 3.14159265358979323846f;
constexpr float DEG = PI / 180.0f;

// atan2 with the library's quadrants (from the sign bits of y and x), in double:
// |y/x| or |x/y| in [0, 1] is taken to z in [−tan π/16, tan π/16] around 0,
// tan π/8 or 1, then the series of atan z to z^13 (error below 1e−11).
KV_INLINE F atan2(F y, F x) {
    const D yd = to_d(y), xd = to_d(x);
    const D ax = (D)((L)xd & 0x7fffffffffffffffLL), ay = (D)((L)yd & 0x7fffffffffffffffLL);
    const L swap = gt(ay, ax);
    const D mn = sel(swap, ax, ay), mx = sel(swap, ay, ax);
    const D a = sel(eq(mx, 0.0), splat_d(0.0), mn / mx);
    constexpr double T8 = 0.41421356237309503;  // tan π/8
    const L low = lt(a, 0.19891236737965800), mid = lt(a, 0.66817863791929891);
    const D c = sel(low, splat_d(0.0), sel(mid, splat_d(T8), splat_d(1.0)));
    const D base = sel(low, splat_d(0.0), sel(mid, splat_d(0.39269908169872414), splat_d(0.78539816339744831)));
    const D z = (a - c) / (1.0 + a * c);
    const D z2 = z * z;
    D p = z2 * (1.0 / 13) - 1.0 / 11;
    p = p * z2 + 1.0 / 9;
    p = p * z2 - 1.0 / 7;
    p = p * z2 + 1.0 / 5;
    p = p * z2 - 1.0 / 3;
    D r = base + (z + z * z2 * p);
    r = sel(swap, 1.5707963267948966 - r, r);
    r = sel(lt(xd, 0.0), 3.14159265358979323846 - r, r);  // −0 gives the same here
    const F rf = to_f(r);
    return (F)((I)rf | sign_bit(y));
}

// sin and cos in double: quarter turns off, then the series on [−π/4, π/4]
// (sin to r^13, cos to r^14; errors below 1e−11).
KV_INLINE void sincos(F x, F& s, F& c) {
    const D xd = to_d(x);
    const D q = round_d(xd * 0.63661977236758134);
    const D r = (xd - q * 1.5707963267948966) - q * 6.123233995736766e-17;
    const D z = r * r;
    D ps = z * (1.0 / 6227020800) - 1.0 / 39916800;
    ps = ps * z + 1.0 / 362880;
    ps = ps * z - 1.0 / 5040;
    ps = ps * z + 1.0 / 120;
    ps = ps * z - 1.0 / 6;
    const D sr = r + r * z * ps;
    D pc = z * (1.0 / 87178291200) - 1.0 / 479001600;
    pc = pc * z + 1.0 / 3628800;
    pc = pc * z - 1.0 / 40320;
    pc = pc * z + 1.0 / 720;
    pc = pc * z - 1.0 / 24;
    pc = pc * z + 0.5;
    const D cr = 1.0 - z * pc;
    const I qi = to_i(q);
    const F sf = to_f(sr), cf = to_f(cr);
    const I odd = -(qi & 1);
    const F s0 = sel(odd, cf, sf), c0 = sel(odd, sf, cf);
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

KV_INLINE V3 oklab_to_linear(F L, F a, F b) {
    const F l_ = L + 0.39633778f * a + 0.21580376f * b;
    const F m_ = L - 0.105561346f * a - 0.06385417f * b;
    const F s_ = L - 0.08948418f * a - 1.2914855f * b;
    const F l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    return {{4.0767417f * l - 3.3077116f * m + 0.23096994f * s, -1.268438f * l + 2.6097574f * m - 0.34131938f * s,
             -0.0041960863f * l - 0.7034186f * m + 1.7076147f * s}};
}

KV_INLINE F mod360(F v) {
    v = sel(lt(v, 0.0f), v + 360.0f, v);
    return sel(ge(v, 360.0f), v - 360.0f, v);
}

// ---- highlights: the photo's light from the scene's, brought into 0..1 ----

KV_INLINE F unhalf(F v, float p_max, float s_max) {
    const F s = log2(max_num(v, 0.5f) / highlights::HL_GREY);
    const F t = s - highlights::HL_KNEE;
    const F p = sel(lt(s, s_max), highlights::HL_KNEE + t / (1.0f + t / (2.0f * highlights::HL_K)), p_max + (s - s_max));
    return sel(gt(v, 0.5f) & gt(s, highlights::HL_KNEE), highlights::HL_GREY * exp2(p), v);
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
    // x · (y / y) is x; so what no lane has above 0.5 skips the logarithms.
    for (int i = 0; i < 3; ++i)
        if (any(gt(rgb[i], 0.5f))) x[i] = unhalf(rgb[i], CURVES.pc, CURVES.s_max_c);
    const F y0 = lum(x);
    if (any(gt(y0, 0.5f))) {
        const F f = unhalf(y0, highlights::HL_P_MAX, CURVES.s_max_y) / y0;
        for (int i = 0; i < 3; ++i) x[i] = sel(gt(y0, 0.0f), x[i] * f, x[i]);
    }
    {  // unsqueeze
        const F y = lum(x);
        const F reach = max3(x) - y;
        const F room = max_num(1.0f - y, 0.0f);
        const F t = min_num((reach - room) / highlights::HL_HEADROOM, highlights::HL_UNSQUEEZE_REACH);
        const F k = (room + highlights::HL_HEADROOM * t / (1.0f - t)) / reach;
        for (int i = 0; i < 3; ++i) x[i] = sel(gt(reach, room), y + (x[i] - y) * k, x[i]);
    }
    const F y = lum(x);
    I inside = ge(x[0], 0.0f) & le(x[0], 1.0f);
    for (int i = 1; i < 3; ++i) inside &= ge(x[i], 0.0f) & le(x[i], 1.0f);
    F k = splat(1.0f);
    for (int i = 0; i < 3; ++i) {
        k = sel(gt(x[i], 1.0f), min_num(k, (1.0f - y) / (x[i] - y)), sel(lt(x[i], 0.0f), min_num(k, y / (y - x[i])), k));
    }
    V3 out;
    for (int i = 0; i < 3; ++i) {
        F v = y + (x[i] - y) * k;
        v = sel(lt(v, 0.0f), splat(0.0f), sel(gt(v, 1.0f), splat(1.0f), v));  // std::clamp: NaN passes
        v = sel(ge(y, 1.0f), splat(1.0f), v);
        v = sel(gt(y, 0.0f), v, splat(0.0f));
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
    const F x = max_num(e, 1e-6f) / 0.18f;
    const F s = log2(x);
    const F f = max_num((s - chain::LUT_MIN) * 1023.0f / 17.0f, 0.0f);
    const F fi = min_num(f, float(chain::LUT_SIZE - 2));
    const I i = to_i(fi);
    const I above = ge(s, chain::LUT_MAX);
    return {i, f - to_f(i), any(above) ? exp2(chain::LUT_MAX - s) : splat(0.0f), above};
}

KV_INLINE F read(const Plan& plan, int ch, const Lookup& p) {
    const float* tab = plan.tone.data() + std::size_t(ch) * chain::LUT_SIZE * 2;
    const Offsets at(p.index * 2);
    const F a = gather(tab, at.v), d = gather(tab + 1, at.v);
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
        const Offsets at(cell);
        F n[4][3];
        for (int c = 0; c < 3; ++c) {
            n[0][c] = gather(nodes + c, at.v);
            n[1][c] = gather(nodes + 3 + c, at.v);
            n[2][c] = gather(nodes + ROW + c, at.v);
            n[3][c] = gather(nodes + ROW + 3 + c, at.v);
        }
        const I valid = gt(sum, 1e-6f);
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
    const I apply = gt(y, 0.0f) & ge(scene_chroma, 1e-4f) & ge(chroma, 1e-6f);
    const F scene = scene_chroma / max_num(sc[0], 1e-4f) * t[0];
    const F gain = chroma / max_num(scene, 1e-6f);
    chroma = sel(gt(gain, 1.0f), scene * pow(gain, 0.35f), chroma);
    F kept = splat(0.25f);
    if (plan.negative) {
        const F top = max_num(max3(l), 1e-6f);
        kept = 0.25f + 0.75f * smoothstep((log2(top / 0.18f) - 1.5f) / 2.0f);
    }
    const F angle = atan2(sc[1] * db - sc[2] * da, sc[1] * da + sc[2] * db) * kept;
    const F ua = sc[1] / scene_chroma, ub = sc[2] / scene_chroma;
    F ca, sa;
    sincos(angle, sa, ca);
    const F ha = ua * ca - ub * sa, hb = ua * sa + ub * ca;
    const V3 skewed = clamp01(oklab_to_linear(t[0], grey[1] + chroma * ha, grey[2] + chroma * hb));
    V3 out;
    for (int i = 0; i < 3; ++i) out[i] = sel(apply, skewed[i], toned[i]);
    return out;
}

// Hue tweaks: the first row whose span holds the hue gives the smooth shift and
// scale; the rotation by the shift uses the colour's own (a, b) as cos and sin of its hue.
KV_INLINE V3 hue_tweak(const Plan& plan, const V3& rgb) {
    const V3 lab = oklab(rgb);
    const F chroma = length(lab[1], lab[2]);
    const F hue = mod360(atan2(lab[2], lab[1]) / DEG);
    F shift = splat(0.0f), scale = splat(1.0f);
    I done = I{};
    for (const TweakRow& r : plan.tweaks) {
        const F dist = mod360(hue - r.hue);
        const I here = ~done & le(dist, r.span);
        const F t = r.span > 0 ? dist / r.span : splat(0.0f);
        const F s = t * t * (3.0f - 2.0f * t);
        shift = sel(here, r.shift + s * r.dshift, shift);
        scale = sel(here, r.scale + s * r.dscale, scale);
        done |= here;
    }
    F sn, cs;
    sincos((hue + shift) * DEG, sn, cs);
    const F a = chroma * scale * cs;
    const F b = chroma * scale * sn;
    const V3 tweaked = clamp01(oklab_to_linear(lab[0], a, b));
    V3 out;
    for (int i = 0; i < 3; ++i) out[i] = sel(ge(chroma, 1e-6f), tweaked[i], rgb[i]);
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
    for (int c = 0; c < 3; ++c) range[c] = max_num((film[c] - plan.floor[c]) / (1.0f - plan.floor[c]), 0.0f);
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
            const F e = min_num(max_num(dot(plan.mono_weights, photo), 0.0f), 1.0f);
            flat_lab = oklab(V3{{e, e, e}});
            if constexpr (M == Mode::Colour) {
                const F g = clamp01(dot(plan.neutral_weights, photo));
                neutral_lab = oklab(V3{{g, g, g}});
            }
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
        float tail[W * 3] = {};
        if (n < W) {
            std::copy(src, src + n * 3, tail);
            src = tail;
        }
        V3 rgb;
        for (int c = 0; c < 3; ++c) rgb[c] = strided(src + c, std::make_index_sequence<W>{});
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
        p.tweaks.push_back({a.hue, span, a.shift, b.shift - a.shift, a.scale, b.scale - a.scale});
    }
    // The floor is this kernel's own render of black, so a film value in the deepest
    // toe (equal to the floor in the table's terms) gives a range of exactly zero, as
    // it does in the scalar path: the range's cube root would magnify a last-bit difference.
    const V3 black = {{splat(0.0f), splat(0.0f), splat(0.0f)}};
    const V3 floor = p.monochrome ? render<true>(p, black) : render<false>(p, black);
    for (int ch = 0; ch < 3; ++ch) {
        p.floor[ch] = floor[ch][0];
    }
    return p;
}

void row(const Plan& plan, const float* in, float* out, std::size_t width) {
    if (plan.monochrome) run_mode<true>(plan, in, out, width);
    else run_mode<false>(plan, in, out, width);
}

}  // namespace film::color_fast
