#include "film/color_fast.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

#include "film/highlights.hpp"
#include "film/vectors.hpp"
#include "util/isa_region.hpp"

// Vectors of the compiler's vector extension: 8 lanes in two SSE2 registers in the
// baseline kernel, one register in the AVX2 (8 lanes) and AVX-512 (16 lanes) ones.
// The helpers are inlined, so the note about passing such vectors concerns no real call.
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

float mod360(float v) {
    float m = std::fmod(v, 360.0f);
    if (m < 0) m += 360.0f;
    return m;
}

}  // namespace

// The kernels for the baseline instruction set (8 lanes in two SSE2 registers per
// vector) and, on x86-64, again for AVX2 (32 lanes in four registers, KV_PAIR
// nestings of pairs: a block's steps are long chains, and four independent ones
// keep a core with 16 registers busy where one left it waiting) and AVX-512 (64
// lanes in four registers, for the same reason), picked at run time. All run the same operations in the
// same order on each lane (no fused multiply-adds), so they give the same bits.
namespace base {
namespace {
#include "film/color_fast.inc"
}  // namespace
}  // namespace base

#if defined(KV_ISA_WIDE)
#define KV_VARIANTS 1
KV_ISA_BEGIN("avx2")
#define KV_TARGET_AVX2 1
#define KV_LANES 32
#define KV_PAIR 2
namespace avx2 {
namespace {
#include "film/color_fast.inc"
}  // namespace
}  // namespace avx2
#undef KV_TARGET_AVX2
#undef KV_LANES
#undef KV_PAIR
KV_ISA_END

KV_ISA_BEGIN("avx2,avx512f,avx512vl,avx512dq,avx512bw")
#define KV_TARGET_AVX512 1
#define KV_LANES 64
#define KV_PAIR 2
namespace avx512 {
namespace {
#include "film/color_fast.inc"
}  // namespace
}  // namespace avx512
#undef KV_TARGET_AVX512
#undef KV_LANES
#undef KV_PAIR
KV_ISA_END
#endif

namespace {

using Row = void (*)(const Plan&, const float*, float*, std::size_t);

// One kernel per instruction set (row) and mode (column).
template <bool Mono>
struct Rows {
#define KV_ROWS(ns) {&ns::run<Mono, Mode::Neutral>, &ns::run<Mono, Mode::Film>, &ns::run<Mono, Mode::Curve>, &ns::run<Mono, Mode::Colour>}
    static constexpr Row table[][4] = {
        KV_ROWS(base),
#if defined(KV_VARIANTS)
        KV_ROWS(avx2),
        KV_ROWS(avx512),
#endif
    };
#undef KV_ROWS
};

Row pick(Isa isa, const Plan& p) {
    const std::size_t i = std::size_t(isa) < std::size(Rows<true>::table) ? std::size_t(isa) : 0;
    const auto m = std::size_t(p.mode);
    return p.monochrome ? Rows<true>::table[i][m] : Rows<false>::table[i][m];
}

}  // namespace

bool supports(Isa isa) {
#if defined(KV_VARIANTS)
    __builtin_cpu_init();  // in case this runs before the constructors that do it
#endif
    switch (isa) {
        case Isa::Baseline: return true;
#if defined(KV_VARIANTS)
        case Isa::Avx2: return __builtin_cpu_supports("avx2");
        case Isa::Avx512:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
                   __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
                   __builtin_cpu_supports("avx512bw");
#else
        case Isa::Avx2:
        case Isa::Avx512: return false;
#endif
    }
    return false;
}

Isa best_isa() {
    static const Isa best = supports(Isa::Avx512) && vectors::wide() ? Isa::Avx512
                           : supports(Isa::Avx2)                         ? Isa::Avx2
                                                                         : Isa::Baseline;
    return best;
}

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
        for (std::size_t i = 0; i < chain::LUT_SIZE; ++i) {
            float* t = p.tone.data() + (i * 3 + std::size_t(ch)) * 2;
            t[0] = look.lut[i][ch];
            t[1] = i + 1 < chain::LUT_SIZE ? look.lut[i + 1][ch] - look.lut[i][ch] : 0.0f;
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
    TweakTable& tab = p.tweak_table;
    for (std::size_t i = 0; i < TweakTable::SIZE; ++i) {
        const bool row = i < p.tweaks.size();
        tab.span[i] = row ? p.tweaks[i].span : 0.0f;
        tab.shift[i] = row ? p.tweaks[i].shift : 0.0f;
        tab.dshift[i] = row ? p.tweaks[i].dshift : 0.0f;
        tab.scale[i] = row ? p.tweaks[i].scale : 1.0f;
        tab.dscale[i] = row ? p.tweaks[i].dscale : 0.0f;
    }
    // The floor is this kernel's own render of black, so a film value in the deepest
    // toe (equal to the floor in the table's terms) gives a range of exactly zero, as
    // it does in the scalar path: the range's cube root would magnify a last-bit difference.
    const base::V3 black = {{base::splat(0.0f), base::splat(0.0f), base::splat(0.0f)}};
    const base::V3 floor = p.monochrome ? base::render<true>(p, black) : base::render<false>(p, black);
    for (int ch = 0; ch < 3; ++ch) {
        p.floor[ch] = floor[ch][0];
    }
    return p;
}

void row(const Plan& plan, const float* in, float* out, std::size_t width, Isa isa) {
    pick(isa, plan)(plan, in, out, width);
}

void interimage(const InterimagePlan& plan, float* px, std::size_t count, Isa isa) {
    switch (isa) {
        case Isa::Baseline: return base::interimage(plan, px, count);
#if defined(KV_VARIANTS)
        case Isa::Avx2: return avx2::interimage(plan, px, count);
        case Isa::Avx512: return avx512::interimage(plan, px, count);
#else
        default: return base::interimage(plan, px, count);
#endif
    }
}

void layer_exposures(const spectral::Grid* grid, const Matrix3& matrix, const float* px, std::size_t count, float* l0,
                     float* l1, float* l2, Isa isa) {
    switch (isa) {
        case Isa::Baseline: return base::layer_exposures(grid, matrix, px, count, l0, l1, l2);
#if defined(KV_VARIANTS)
        case Isa::Avx2: return avx2::layer_exposures(grid, matrix, px, count, l0, l1, l2);
        case Isa::Avx512: return avx512::layer_exposures(grid, matrix, px, count, l0, l1, l2);
#else
        default: return base::layer_exposures(grid, matrix, px, count, l0, l1, l2);
#endif
    }
}

void layer_densities(const spectral::Grid* grid, const Matrix3& matrix, const chain::Look& look, const float* px,
                     std::size_t count, float* const* kept, float* const* dens, Isa isa) {
    switch (isa) {
        case Isa::Baseline: return base::layer_densities(grid, matrix, look, px, count, kept, dens);
#if defined(KV_VARIANTS)
        case Isa::Avx2: return avx2::layer_densities(grid, matrix, look, px, count, kept, dens);
        case Isa::Avx512: return avx512::layer_densities(grid, matrix, look, px, count, kept, dens);
#else
        default: return base::layer_densities(grid, matrix, look, px, count, kept, dens);
#endif
    }
}

void interimage_densities(const InterimagePlan& plan, float* px, std::size_t count, float* const* kept,
                          float* const* dens, Isa isa) {
    switch (isa) {
        case Isa::Baseline: return base::interimage_densities(plan, px, count, kept, dens);
#if defined(KV_VARIANTS)
        case Isa::Avx2: return avx2::interimage_densities(plan, px, count, kept, dens);
        case Isa::Avx512: return avx512::interimage_densities(plan, px, count, kept, dens);
#else
        default: return base::interimage_densities(plan, px, count, kept, dens);
#endif
    }
}

void adjacency_shift(float* d, const float* blurred, std::size_t count, float g, float saturate, Isa isa) {
    switch (isa) {
        case Isa::Baseline: return base::adjacency_shift(d, blurred, count, g, saturate);
#if defined(KV_VARIANTS)
        case Isa::Avx2: return avx2::adjacency_shift(d, blurred, count, g, saturate);
        case Isa::Avx512: return avx512::adjacency_shift(d, blurred, count, g, saturate);
#else
        default: return base::adjacency_shift(d, blurred, count, g, saturate);
#endif
    }
}

void adjacency_apply(float* px, const float* const* shift, const float* const* kept, const Matrix3& inverse,
                     std::size_t count, Isa isa) {
    switch (isa) {
        case Isa::Baseline: return base::adjacency_apply(px, shift, kept, inverse, count);
#if defined(KV_VARIANTS)
        case Isa::Avx2: return avx2::adjacency_apply(px, shift, kept, inverse, count);
        case Isa::Avx512: return avx512::adjacency_apply(px, shift, kept, inverse, count);
#else
        default: return base::adjacency_apply(px, shift, kept, inverse, count);
#endif
    }
}

void mono_densities(const Rgb& weights, const chain::Look& look, const float* px, std::size_t count, float* dens,
                    Isa isa) {
    switch (isa) {
        case Isa::Baseline: return base::mono_densities(weights, look, px, count, dens);
#if defined(KV_VARIANTS)
        case Isa::Avx2: return avx2::mono_densities(weights, look, px, count, dens);
        case Isa::Avx512: return avx512::mono_densities(weights, look, px, count, dens);
#else
        default: return base::mono_densities(weights, look, px, count, dens);
#endif
    }
}

void mono_adjacency_apply(float* px, const float* shift, const Rgb& weights, std::size_t count, Isa isa) {
    switch (isa) {
        case Isa::Baseline: return base::mono_adjacency_apply(px, shift, weights, count);
#if defined(KV_VARIANTS)
        case Isa::Avx2: return avx2::mono_adjacency_apply(px, shift, weights, count);
        case Isa::Avx512: return avx512::mono_adjacency_apply(px, shift, weights, count);
#else
        default: return base::mono_adjacency_apply(px, shift, weights, count);
#endif
    }
}

void expand(float* px, std::size_t count, Isa isa) {
    switch (isa) {
        case Isa::Baseline: return base::expand(px, count);
#if defined(KV_VARIANTS)
        case Isa::Avx2: return avx2::expand(px, count);
        case Isa::Avx512: return avx512::expand(px, count);
#else
        default: return base::expand(px, count);
#endif
    }
}

}  // namespace film::color_fast
