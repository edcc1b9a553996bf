#include "film/grain/apply_block.hpp"

// Vector registers here are filled one lane at a time (table gathers, partial
// blocks); g++ 12 cannot see that every lane is written and warns wrongly.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "color_math/color_math.hpp"
#include "film/spectral.hpp"

// Four-lane vectors of the compiler's vector extension (one SSE2 register).
// Every helper is inlined, so the ABI note on passing them concerns no real call.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace film::grain::block {

namespace {

constexpr int W = 4;
using F = float __attribute__((vector_size(4 * W)));
using I = std::int32_t __attribute__((vector_size(4 * W)));

#define GR_INLINE inline __attribute__((always_inline))

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::int32_t kLightnessNodes = 2000;  // per unit of lightness
constexpr float kMixNodes = 64.0f;              // per stop
constexpr float kMixLow = -17.5f;               // below every exposure (log2(1e-6 / 0.18) ≈ −17.46)

GR_INLINE F splat(float v) { return F{} + v; }
GR_INLINE F sel(I m, F a, F b) { return (F)(((I)a & m) | ((I)b & ~m)); }
GR_INLINE F to_f(I v) { return __builtin_convertvector(v, F); }
GR_INLINE I to_i(F v) { return __builtin_convertvector(v, I); }  // toward zero
// a where a > b, else b: a NaN in `a` gives b (as fmax(NaN, b); SSE's maxps).
GR_INLINE F max_or(F a, float b) {
#if defined(__SSE2__)
    static_assert(W == 4);
    return (F)_mm_max_ps((__m128)a, _mm_set1_ps(b));
#else
    return sel(a > b, a, splat(b));
#endif
}
GR_INLINE F min_or(F a, float b) {
#if defined(__SSE2__)
    return (F)_mm_min_ps((__m128)a, _mm_set1_ps(b));
#else
    return sel(a < b, a, splat(b));
#endif
}
// v > 0 ? (v < 1 ? v : 1) : 0, NaN giving 0.
GR_INLINE F clamp01(F v) { return min_or(max_or(v, 0.0f), 1.0f); }

GR_INLINE I imin(I a, std::int32_t b) { const I bv = I{} + b; return (a & (a < bv)) | (bv & ~(a < bv)); }

GR_INLINE bool any(I m) {
    std::int32_t r = 0;
    for (int j = 0; j < W; ++j) r |= m[j];
    return r != 0;
}

GR_INLINE F gather(const float* t, I idx) {
    F r;
    for (int j = 0; j < W; ++j) r[j] = t[idx[j]];
    return r;
}

// Two neighbouring entries of an interleaved (value, step) table.
GR_INLINE void gather2(const float* t, I idx, F& a, F& d) {
    for (int j = 0; j < W; ++j) {
        const float* e = t + 2 * idx[j];
        a[j] = e[0];
        d[j] = e[1];
    }
}

GR_INLINE F floor_(F x) {
    const I n = to_i(x);
    return to_f(n + (to_f(n) > x));  // the mask is −1 where truncation went up
}

// 2^x (Cephes polynomial on [−½, ½]): 0 below −126, infinite from 128, NaN kept.
GR_INLINE F exp2(F x) {
    const F xc = min_or(max_or(x, -126.0f), 127.0f);
    const F n = floor_(xc + 0.5f);
    const F f = xc - n;
    F p = 1.535336188319500e-4f * f + 1.339887440266574e-3f;
    p = p * f + 9.618437357674640e-3f;
    p = p * f + 5.550332471162809e-2f;
    p = p * f + 2.402264791363012e-1f;
    p = p * f + 6.931472028550421e-1f;
    p = p * f + 1.0f;
    F r = p * (F)((to_i(n) + 127) << 23);
    r = sel(x < -126.0f, splat(0.0f), r);
    r = sel(x >= 128.0f, splat(kInf), r);
    return sel(x != x, x, r);
}

GR_INLINE F exp(F x) { return exp2(x * 1.44269504088896341f); }

// log2 of a positive normal or infinite value: exponent plus the Cephes
// logarithm of the mantissa in [√½, √2).
GR_INLINE F log2(F x) {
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
    return sel(x == kInf, x, ef + ln * 1.44269504088896341f);
}

// Cube root of a value ≥ 0: a bit-level first guess and two Halley steps;
// magnitudes above 1e24 are scaled by 2^−60 so the steps cannot overflow.
// Zero and infinity come back as they are.
GR_INLINE F cbrt_pos(F a) {
    const I big = a > 1e24f;
    const F s = a * sel(big, splat(0x1p-60f), splat(1.0f));
    F y = (F)(to_i(to_f((I)s) * (1.0f / 3.0f)) + 709921077);
    for (int i = 0; i < 2; ++i) {
        const F y3 = y * y * y;
        y = y * (y3 + 2.0f * s) / (2.0f * y3 + s);
    }
    y *= sel(big, splat(0x1p20f), splat(1.0f));
    return sel((a == 0.0f) | (a == kInf), a, y);
}

GR_INLINE F sqrt(F v) {
#if defined(__SSE2__)
    __m128 h[W / 4];
    std::memcpy(h, &v, sizeof v);
    for (int k = 0; k < W / 4; ++k) h[k] = _mm_sqrt_ps(h[k]);
    F r;
    std::memcpy(&r, h, sizeof r);
    return r;
#else
    F r;
    for (int j = 0; j < W; ++j) r[j] = std::sqrt(v[j]);
    return r;
#endif
}

// color_math::y_to_lstar: luminance clamped at 0 (NaN counts as 0).
GR_INLINE F y_to_lstar(F y) {
    const F yp = max_or(y, 0.0f);
    const F f = sel(yp > 0.008856f, cbrt_pos(yp), 7.787f * yp + 0.13793103f);
    return (116.0f * f - 16.0f) * 0.01f;
}

// color_math::lstar_to_y.
GR_INLINE F lstar_to_y(F l) {
    const F f = (l * 100.0f + 16.0f) * (1.0f / 116.0f);
    return sel(f > 0.2069f, f * f * f, max_or((f - 0.13793103f) * (1.0f / 7.787f), 0.0f));
}

}  // namespace

struct Tables {
    GrainPlan plan;
    float rms = 0;
    float delta = 0;  // shot_ev − grain_split_stops
    bool span_positive = true;
    float low = 0, span = 0, high = 0;
    // Response: (value, step to the next point) per interval, 10 intervals.
    std::array<float, 20> response{};
    // Look lightness per channel: (value, step to the next entry) per entry.
    std::array<std::vector<float>, 3> lstar;
    std::array<float, 3> top{};
    // Layer exposures.
    bool monochrome = false;
    std::array<float, 3> mono{};
    Matrix3 matrix{};
    const spectral::Grid* grid = nullptr;
    const float* encode = nullptr;  // color_math::encode_table
    // Per channel, what the in-film grain takes from the layer's exposure s
    // alone: (stops, step, −l0 − bias, step) per node, nodes `step` stops
    // apart from s0. Below s0 every lookup reads the look's first entry, so
    // the first node holds; from s_hi on (lookups past the table's top) the
    // values are computed as they stand.
    // Per output lightness L = n / kLightnessNodes, n up to 2 × kLightnessNodes:
    // (weight, step, resp + blk, step, blk, step). The kinks of the response
    // and of the black grain's fade fall on nodes; from L = 2 on all three hold.
    std::vector<float> by_l;
    // The fast field's share by exposure: (√(1 − u), step, √u, step) per node,
    // kMixNodes per stop from kMixLow; past mix_hi it is computed as it stands.
    std::vector<float> mix;
    float mix_hi = 0;
    bool by_exposure = false;
    float s0 = 0, inv_step = 0, s_hi = 0;
    std::int32_t nodes = 0;
    std::array<std::vector<float>, 3> by_s;
    const float* decode = nullptr;  // color_math::decode_table
};

namespace {

// The piecewise-linear response through the points at L = k / 10, ends held.
GR_INLINE F response_at(const Tables& t, F l) {
    const F lc = min_or(max_or(l, 0.0f), 1.0f);
    const I i = imin(to_i(lc * 10.0f), 9);
    const F u = min_or(max_or(l * 10.0f - to_f(i), 0.0f), 1.0f);
    F a, d;
    gather2(t.response.data(), i, a, d);
    return a + u * d;
}

// Lightness of layer c at x stops above 10: 1 − (1 − top) × 2^(−(x − 10)).
GR_INLINE F lstar_above(const Tables& t, int c, F x) {
    return y_to_lstar(1.0f - (1.0f - t.top[c]) * exp2(-(x - chain::LUT_MAX)));
}

// The look's lightness of layer c at x stops, as the per-pixel form reads it.
GR_INLINE F lstar_at(const Tables& t, int c, F x) {
    F f = (x - chain::LUT_MIN) * (1023.0f / 17.0f);
    f = sel(f > 0.0f, f, splat(0.0f));  // also NaN
    const I i = imin(to_i(min_or(f, 1023.0f)), int(chain::LUT_SIZE - 2));
    F a, d;
    gather2(t.lstar[c].data(), i, a, d);
    F r = a + (f - to_f(i)) * d;
    const I above = x >= chain::LUT_MAX;
    if (any(above)) [[unlikely]]
        r = sel(above, lstar_above(t, c, x), r);
    return r;
}

// color_math::linear_to_srgb of a value already in 0..1.
GR_INLINE F encode(const Tables& t, F v) {
    const F s = sqrt(v) * 4096.0f;
    const I i = imin(to_i(s), 4095);
    F a, b;
    for (int j = 0; j < W; ++j) {
        a[j] = t.encode[i[j]];
        b[j] = t.encode[i[j] + 1];
    }
    return a + (s - to_f(i)) * (b - a);
}

// color_math::srgb_to_linear of a value already in 0..1.
GR_INLINE F decode(const Tables& t, F v) {
    const F f = v * 4096.0f;
    const I i = imin(to_i(sel(f > 0.0f, min_or(f, 4095.0f), splat(0.0f))), 4095);
    F a, b;
    for (int j = 0; j < W; ++j) {
        a[j] = t.decode[i[j]];
        b[j] = t.decode[i[j] + 1];
    }
    return a + (f - to_f(i)) * (b - a);
}

// The in-film grain of layer c at s stops, grain value gr, as the per-pixel form computes it.
GR_INLINE F inside_exact(const Tables& t, int c, F s, F gr, F blk) {
    const F l0 = lstar_at(t, c, s);
    const F slope = (lstar_at(t, c, s + 0.1f) - lstar_at(t, c, s - 0.1f)) * 5.0f;
    const F q = t.plan.amplitude * response_at(t, l0) / sel(slope < 0.08f, splat(0.08f), slope);  // as std::max
    const F stops = sel(splat(1.0f) < q, splat(1.0f), q);  // std::min keeps a NaN
    const F sigma = stops * t.rms;
    const F bias = (lstar_at(t, c, s + sigma) + lstar_at(t, c, s - sigma)) * 0.5f - l0;
    return lstar_at(t, c, s + stops * gr) - l0 - bias + blk * gr;
}

// The grain in stops and −l0 − bias of layer c at s stops, from the per-exposure table.
GR_INLINE void by_exposure(const Tables& t, int c, F s, F& stops, F& k) {
    F f = (s - t.s0) * t.inv_step;
    f = sel(f > 0.0f, f, splat(0.0f));
    const I i = imin(to_i(min_or(f, float(t.nodes - 1))), t.nodes - 2);
    const F u = f - to_f(i);
    const float* tab = t.by_s[std::size_t(c)].data();
    F a, da, b, db;
    for (int j = 0; j < W; ++j) {
        const float* e = tab + 4 * i[j];
        a[j] = e[0];
        da[j] = e[1];
        b[j] = e[2];
        db[j] = e[3];
    }
    stops = a + u * da;
    k = b + u * db;
}

// √(1 − u) and √u, u = 1 / (1 + e^(0.732 (s + Δ))): the slow and fast fields' shares.
GR_INLINE void fast_share_exact(const Tables& t, F s, F& a, F& b) {
    const F u = 1.0f / (1.0f + exp(0.732f * (s + t.delta)));
    a = sqrt(1.0f - u);
    b = sqrt(u);
}

GR_INLINE void fast_share(const Tables& t, F s, F& a, F& b) {
    const F f = max_or((s - kMixLow) * kMixNodes, 0.0f);
    const std::int32_t last = std::int32_t(t.mix.size() / 4) - 1;
    const I i = imin(to_i(min_or(f, float(last))), last - 1);
    const F u = f - to_f(i);
    F v[4];
    for (int j = 0; j < W; ++j) {
        const float* e = t.mix.data() + 4 * i[j];
        for (int k = 0; k < 4; ++k) v[k][j] = e[k];
    }
    a = v[0] + u * v[1];
    b = v[2] + u * v[3];
    const I off = !(s < t.mix_hi);
    if (any(off)) [[unlikely]] {
        F ea, eb;
        fast_share_exact(t, s, ea, eb);
        a = sel(off, ea, a);
        b = sel(off, eb, b);
    }
}

enum class Exposure { Mono, Matrix, Spectral };

struct Block {
    F o[3];
    F ex[3];
    F slow[3];
    F fast[3];
};

template <Exposure E>
GR_INLINE void layer_exposures(const Tables& t, const F rgb[3], F e[3]) {
    if constexpr (E == Exposure::Mono) {
        const F v = max_or(t.mono[0] * rgb[0] + t.mono[1] * rgb[1] + t.mono[2] * rgb[2], 0.0f);
        e[0] = e[1] = e[2] = v;
        return;
    } else {
        F corr[3] = {splat(0.0f), splat(0.0f), splat(0.0f)};
        if constexpr (E == Exposure::Spectral) {
            const F sum = rgb[0] + rgb[1] + rgb[2];
            const I on = sum > 1e-6f;
            const F u = min_or(max_or((rgb[0] / sum - spectral::ORIGIN) * spectral::NODES_PER_UNIT, 0.0f), 59.9999f);
            const F v = min_or(max_or((rgb[1] / sum - spectral::ORIGIN) * spectral::NODES_PER_UNIT, 0.0f), 59.9999f);
            const I iu = to_i(u), iv = to_i(v);
            const F fu = u - to_f(iu), fv = v - to_f(iv);
            const I base = (iv * std::int32_t(spectral::SIDE) + iu) * 3;
            const float* g = t.grid->nodes[0].data();
            constexpr std::int32_t ROW = std::int32_t(spectral::SIDE) * 3;
            for (int c = 0; c < 3; ++c) {
                const F n00 = gather(g, base + c), n10 = gather(g, base + (3 + c));
                const F n01 = gather(g, base + (ROW + c)), n11 = gather(g, base + (ROW + 3 + c));
                const F top = n00 + fu * (n10 - n00);
                const F bottom = n01 + fu * (n11 - n01);
                corr[c] = sel(on, (top + fv * (bottom - top)) * sum, splat(0.0f));
            }
        }
        for (int r = 0; r < 3; ++r) {
            const auto& m = t.matrix[r];
            // max_num(v, 0): NaN gives 0.
            e[r] = max_or(m[0] * rgb[0] + m[1] * rgb[1] + m[2] * rgb[2] + corr[r], 0.0f);
        }
    }
}

template <bool InFilm, bool HasFast, Exposure E, bool Over>
GR_INLINE void grain_block(const Tables& t, Block& b) {
    const GrainPlan& plan = t.plan;
    const F L = y_to_lstar(0.2126f * b.o[0] + 0.7152f * b.o[1] + 0.0722f * b.o[2]);

    F weight, resp_blk, blk;
    {
        const F f = min_or(L * float(kLightnessNodes), float(2 * kLightnessNodes));
        const I i = imin(to_i(f), 2 * kLightnessNodes - 1);
        const F u = f - to_f(i);
        F v[6];
        for (int j = 0; j < W; ++j) {
            const float* e = t.by_l.data() + 6 * i[j];
            for (int k = 0; k < 6; ++k) v[k][j] = e[k];
        }
        weight = v[0] + u * v[1];
        resp_blk = v[2] + u * v[3];
        blk = v[4] + u * v[5];
    }

    F e[3] = {splat(0.0f), splat(0.0f), splat(0.0f)};
    if constexpr (InFilm) layer_exposures<E>(t, b.ex, e);

    constexpr bool kShared = E == Exposure::Mono || !InFilm;  // one exposure for all channels
    F s_shared{}, a_shared{}, u_shared{};
    if constexpr (kShared) {
        s_shared = log2(max_or(e[0], 1e-6f) * (1.0f / 0.18f));
        if constexpr (HasFast) fast_share(t, s_shared, a_shared, u_shared);
    }
    for (int c = 0; c < 3; ++c) {
        F s, ka, kb;
        if constexpr (kShared) {
            s = s_shared;
            ka = a_shared;
            kb = u_shared;
        } else {
            s = log2(max_or(e[c], 1e-6f) * (1.0f / 0.18f));
            if constexpr (HasFast) fast_share(t, s, ka, kb);
        }
        F gr = b.slow[c];
        if constexpr (HasFast) gr = ka * gr + kb * b.fast[c];
        const F flat = resp_blk * gr;
        F inside = flat;
        if constexpr (InFilm) {
            if (t.by_exposure) {
                F stops, k;
                by_exposure(t, c, s, stops, k);
                inside = lstar_at(t, c, s + stops * gr) + k + blk * gr;
                const I off = !(s < t.s_hi);
                if (any(off)) [[unlikely]]
                    inside = sel(off, inside_exact(t, c, s, gr, blk), inside);
            } else {
                inside = inside_exact(t, c, s, gr, blk);
            }
        }
        const F oc = b.o[c];
        const F embedded = lstar_to_y(y_to_lstar(oc) + inside * weight);
        F r = embedded;  // fusion 1: all inside the emulsion, the overlay weighs nothing
        if constexpr (Over) {
            const F overlay = decode(t, clamp01(encode(t, clamp01(oc)) + flat * weight));
            r = overlay + (embedded - overlay) * plan.fusion;
        }
        // A NaN anywhere (a NaN input or field value) keeps the clamped input.
        b.o[c] = sel(r != r, clamp01(oc), clamp01(r));
    }
}

template <bool InFilm, bool HasFast, Exposure E, bool Over>
void run_range(const Tables& t, const Inputs& in, std::size_t p0, std::size_t p1) {
    Block b;
    std::size_t p = p0;
    for (; p + W <= p1; p += W) {
        const float* o = in.out + 3 * p;
        for (int j = 0; j < W; ++j)
            for (int c = 0; c < 3; ++c) b.o[c][j] = o[3 * j + c];
        if constexpr (InFilm) {
            const float* x = in.exposure + 3 * p;
            for (int j = 0; j < W; ++j)
                for (int c = 0; c < 3; ++c) b.ex[c][j] = x[3 * j + c];
        }
        for (int c = 0; c < 3; ++c) {
            std::memcpy(&b.slow[c], in.slow[c] + p, sizeof(F));
            if constexpr (HasFast) std::memcpy(&b.fast[c], in.fast[c] + p, sizeof(F));
        }
        grain_block<InFilm, HasFast, E, Over>(t, b);
        float* w = in.out + 3 * p;
        for (int j = 0; j < W; ++j)
            for (int c = 0; c < 3; ++c) w[3 * j + c] = b.o[c][j];
    }
    if (p < p1) {
        // The last partial block: padded with zeros, the same instructions.
        const std::size_t n = p1 - p;
        for (int c = 0; c < 3; ++c) b.o[c] = b.ex[c] = b.slow[c] = b.fast[c] = splat(0.0f);
        for (std::size_t j = 0; j < n; ++j)
            for (int c = 0; c < 3; ++c) {
                b.o[c][j] = in.out[3 * (p + j) + c];
                if constexpr (InFilm) b.ex[c][j] = in.exposure[3 * (p + j) + c];
                b.slow[c][j] = in.slow[c][p + j];
                if constexpr (HasFast) b.fast[c][j] = in.fast[c][p + j];
            }
        grain_block<InFilm, HasFast, E, Over>(t, b);
        for (std::size_t j = 0; j < n; ++j)
            for (int c = 0; c < 3; ++c) in.out[3 * (p + j) + c] = b.o[c][j];
    }
}

}  // namespace

namespace {

// The look's lightness of layer c at x stops below the table's top, one value.
float lstar_one(const Tables& t, int c, float x) {
    float f = (x - chain::LUT_MIN) * 1023.0f / 17.0f;
    if (!(f > 0.0f)) f = 0.0f;
    const std::size_t i = std::min<std::size_t>(std::size_t(f), chain::LUT_SIZE - 2);
    const float* e = t.lstar[std::size_t(c)].data() + 2 * i;
    return e[0] + (f - float(i)) * e[1];
}

float response_one(const Tables& t, float l) {
    const float lc = std::min(std::max(l, 0.0f), 1.0f);
    const std::size_t i = std::min<std::size_t>(std::size_t(lc * 10.0f), 9);
    const float u = std::min(std::max(l * 10.0f - float(i), 0.0f), 1.0f);
    return t.response[2 * i] + u * t.response[2 * i + 1];
}

// Nodes an eighth of the look's own step apart keep the interpolated values
// well within 1e-5 of the formulas, whose kinks (the clamps, the response's
// points, the look's entries seen 0.1 stop away) fall between nodes.
constexpr float kNodesPerStop = 8.0f * 1023.0f / 17.0f;

// The fast field's share over the exposures a pixel can have, up to 40 stops.
void build_mix(Tables& t) {
    t.mix_hi = 40.0f;
    const std::int32_t n = std::int32_t((t.mix_hi - kMixLow) * kMixNodes) + 2;
    const std::size_t count = static_cast<std::size_t>(n);
    std::vector<float> a(count), b(count);
    for (std::size_t k = 0; k < count; ++k) {
        const float s = kMixLow + float(k) / kMixNodes;
        const double u = 1.0 / (1.0 + std::exp(0.732 * (double(s) + double(t.delta))));
        a[k] = float(std::sqrt(1.0 - u));
        b[k] = float(std::sqrt(u));
    }
    t.mix.assign(4 * count, 0.0f);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t j = std::min(k + 1, count - 1);
        t.mix[4 * k] = a[k];
        t.mix[4 * k + 1] = a[j] - a[k];
        t.mix[4 * k + 2] = b[k];
        t.mix[4 * k + 3] = b[j] - b[k];
    }
}

// The tonal weight, response and black grain of an output lightness, as the per-pixel form has them.
void build_by_lightness(Tables& t) {
    const GrainPlan& plan = t.plan;
    const std::int32_t n = 2 * kLightnessNodes + 1;
    const std::size_t count = static_cast<std::size_t>(n);
    std::vector<float> w(count), rb(count), bk(count);
    for (std::int32_t k = 0; k < n; ++k) {
        const float L = float(k) / float(kLightnessNodes);
        const float ds = (L - 0.12f) / 0.17f, dm = (L - 0.5f) / 0.17f, dh = (L - 0.88f) / 0.17f;
        const float ws = std::exp(-ds * ds), wm = std::exp(-dm * dm), wh = std::exp(-dh * dh);
        const float wsum = ws + wm + wh;
        w[std::size_t(k)] = wsum > 0.0f ? (ws * plan.shadows + wm * plan.mids + wh * plan.highlights) / wsum
                                        : (L > 0.5f ? plan.highlights : plan.shadows);
        const float tt = t.span_positive ? std::clamp((L - t.low) / t.span, 0.0f, 1.0f) : (L >= t.high ? 1.0f : 0.0f);
        bk[std::size_t(k)] = plan.black * (1.0f - tt * tt * (3.0f - 2.0f * tt));
        rb[std::size_t(k)] = plan.amplitude * response_one(t, L) + bk[std::size_t(k)];
    }
    t.by_l.assign(6 * std::size_t(n), 0.0f);
    for (std::int32_t k = 0; k < n; ++k) {
        const std::size_t i = std::size_t(k), j = std::size_t(std::min(k + 1, n - 1));
        float* e = t.by_l.data() + 6 * i;
        e[0] = w[i];
        e[1] = w[j] - w[i];
        e[2] = rb[i];
        e[3] = rb[j] - rb[i];
        e[4] = bk[i];
        e[5] = bk[j] - bk[i];
    }
}

void build_by_exposure(Tables& t) {
    const float reach = std::max(0.1f, std::fabs(t.rms));  // |σ| ≤ |rms|: the grain in stops is at most 1
    if (!std::isfinite(reach) || reach > 4.0f) return;
    t.s0 = chain::LUT_MIN - reach - 0.5f;
    t.s_hi = chain::LUT_MAX - reach - 1e-3f;
    const float step = 1.0f / kNodesPerStop;
    t.inv_step = kNodesPerStop;
    t.nodes = std::int32_t(std::ceil((t.s_hi - t.s0) * kNodesPerStop)) + 2;
    const float amp = t.plan.amplitude;
    for (int c = 0; c < 3; ++c) {
        std::vector<float> v(4 * std::size_t(t.nodes));
        std::vector<float> stops(std::size_t(t.nodes)), k(std::size_t(t.nodes));
        for (std::int32_t n = 0; n < t.nodes; ++n) {
            const float s = t.s0 + float(n) * step;
            const float l0 = lstar_one(t, c, s);
            const float slope = (lstar_one(t, c, s + 0.1f) - lstar_one(t, c, s - 0.1f)) / 0.2f;
            const float st = std::min(amp * response_one(t, l0) / std::max(slope, 0.08f), 1.0f);
            const float sigma = st * t.rms;
            const float bias = (lstar_one(t, c, s + sigma) + lstar_one(t, c, s - sigma)) / 2.0f - l0;
            stops[std::size_t(n)] = st;
            k[std::size_t(n)] = -l0 - bias;
        }
        for (std::int32_t n = 0; n < t.nodes; ++n) {
            const std::size_t i = std::size_t(n), j = std::size_t(std::min(n + 1, t.nodes - 1));
            v[4 * i] = stops[i];
            v[4 * i + 1] = stops[j] - stops[i];
            v[4 * i + 2] = k[i];
            v[4 * i + 3] = k[j] - k[i];
        }
        t.by_s[std::size_t(c)] = std::move(v);
    }
    t.by_exposure = true;
}

}  // namespace

Kernel::Kernel(const GrainPlan& plan, const ResponsePoints& pts, float rms, const Profile& profile,
               const chain::Look& look)
    : t_(new Tables) {
    Tables& t = *t_;
    t.plan = plan;
    t.rms = rms;
    t.delta = look.shot_ev - look.grain_split_stops;
    t.low = plan.black_range[0];
    t.high = plan.black_range[1];
    t.span = t.high - t.low;
    t.span_positive = t.span > 0.0f;
    for (std::size_t i = 0; i < 10; ++i) {
        t.response[2 * i] = pts[i][1];
        t.response[2 * i + 1] = pts[i + 1][1] - pts[i][1];
    }
    for (int c = 0; c < 3; ++c) {
        std::vector<float>& v = t.lstar[std::size_t(c)];
        v.resize(2 * chain::LUT_SIZE);
        for (std::size_t i = 0; i < chain::LUT_SIZE; ++i) {
            const float a = look.lut_lstar[i][std::size_t(c)];
            const float b = i + 1 < chain::LUT_SIZE ? look.lut_lstar[i + 1][std::size_t(c)] : a;
            v[2 * i] = a;
            v[2 * i + 1] = b - a;
        }
        t.top[std::size_t(c)] = look.top[std::size_t(c)];
    }
    t.monochrome = profile.monochrome;
    t.mono = look.mono_weights;
    t.matrix = profile.matrix;
    t.grid = profile.spectral;
    t.encode = color_math::encode_table().data();
    t.decode = color_math::decode_table().data();
    build_by_lightness(t);
    build_mix(t);
    if (plan.in_film) build_by_exposure(t);
}

Kernel::~Kernel() { delete t_; }

void Kernel::run(const Inputs& in, std::size_t p0, std::size_t p1) const {
    const Tables& t = *t_;
    const bool film = t.plan.in_film;
    auto go = [&](auto e) {
        constexpr Exposure E = decltype(e)::value;
        auto with = [&](auto over) {
            constexpr bool O = decltype(over)::value;
            if (film) {
                if (in.has_fast) run_range<true, true, E, O>(t, in, p0, p1);
                else run_range<true, false, E, O>(t, in, p0, p1);
            } else {
                if (in.has_fast) run_range<false, true, E, O>(t, in, p0, p1);
                else run_range<false, false, E, O>(t, in, p0, p1);
            }
        };
        if (t.plan.fusion == 1.0f) with(std::false_type{});
        else with(std::true_type{});
    };
    if (!film || t.monochrome) go(std::integral_constant<Exposure, Exposure::Mono>{});
    else if (t.grid) go(std::integral_constant<Exposure, Exposure::Spectral>{});
    else go(std::integral_constant<Exposure, Exposure::Matrix>{});
}

}  // namespace film::grain::block
