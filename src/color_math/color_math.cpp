/*
 * Converts between sRGB-encoded values and linear light, between luminance and lightness, and
 * turns a tone curve into a callable. The exact formulas fill two tables on first use, and the
 * fast conversions interpolate between neighbouring entries. Encoding an array goes through up to
 * three loops, eight values at a time, then four, then one, each starting where the one before
 * stopped. The wide loops hand lanes outside 0..1 to the scalar function. Index 4095 is the
 * highest lower neighbour, so the tables need at least 4097 entries.
 */
#include "color_math/color_math.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#define KV_ENCODE_AVX2 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace color_math {
namespace {

// The exponent of the encoding, as the float the tables use.
constexpr float ENCODE_EXPONENT = 0.41666666f;

std::array<float, TABLE_SIZE> make_decode() {
    std::array<float, TABLE_SIZE> t{};
    // Entry i answers for the input i / 4096, so entry 4096 stands for 1.0 and is read as the
    // upper neighbour of 4095.
    for (std::size_t i = 0; i < TABLE_SIZE; ++i) t[i] = srgb_to_linear_exact(float(i) / 4096.0f);
    return t;
}

std::array<float, TABLE_SIZE> make_encode() {
    std::array<float, TABLE_SIZE> t{};
    for (std::size_t i = 0; i < TABLE_SIZE; ++i) {
        const float s = float(i) / 4096.0f;
        // Indexed by the square root of the linear value, which packs entries closely near black,
        // where the curve is steepest. Entry 2048 holds the encoding of 0.25.
        t[i] = linear_to_srgb_exact(std::min(s * s, 1.0f));
    }
    return t;
}

}  // namespace

const std::array<float, TABLE_SIZE>& decode_table() {
    // A local static is built once, by the first caller, while other threads arriving meanwhile
    // wait for it.
    static const std::array<float, TABLE_SIZE> table = make_decode();
    return table;
}

const std::array<float, TABLE_SIZE>& encode_table() {
    static const std::array<float, TABLE_SIZE> table = make_encode();
    return table;
}

float srgb_to_linear_exact(float e) {
    // Negative inputs take the straight part, so pow never sees a negative base.
    return e <= 0.04045f ? e / 12.92f : std::pow((e + 0.055f) / 1.055f, 2.4f);
}

float linear_to_srgb_exact(float v) {
    return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, ENCODE_EXPONENT) - 0.055f;
}

float srgb_to_linear(float v) {
    const auto& table = decode_table();
    // The index is capped but f is not: above 1 the last segment is extended, below 0 the first.
    // The float is limited before the cast because converting one too large for the integer is
    // undefined.
    const float f = v * 4096.0f;
    // A negative or NaN product reads entry 0; NaN then stays NaN.
    const std::size_t i = f > 0.0f ? std::min(static_cast<std::size_t>(std::min(f, 4095.0f)), std::size_t(4095)) : 0;
    return table[i] + (f - float(i)) * (table[i + 1] - table[i]);
}

float linear_to_srgb(float v) {
    const auto& table = encode_table();
    // fmax/fmin so that NaN clamps to 0 instead of reaching the index.
    const float c = std::fmin(std::fmax(v, 0.0f), 1.0f);
    const float s = std::sqrt(c) * 4096.0f;
    // At 1.0, s is 4096 and the index stays 4095, so the fraction is 1 and the result is entry
    // 4096.
    const std::size_t i = std::min(static_cast<std::size_t>(s), std::size_t(4095));
    return table[i] + (s - float(i)) * (table[i + 1] - table[i]);
}

float linear_to_srgb_unclamped(float v) {
    if (v >= 0.0f && v <= 1.0f) return linear_to_srgb(v);
    if (std::isnan(v)) return v;
    // Negative values are encoded by magnitude and get their sign back, so the curve is odd: -2
    // gives minus the result for 2.
    const float a = std::fabs(v);
    const float e = a <= 0.0031308f ? 12.92f * a : 1.055f * std::pow(a, ENCODE_EXPONENT) - 0.055f;
    return std::copysign(e, v);
}

#if defined(KV_ENCODE_AVX2)
namespace {

// The SSE2 loop below on 8 lanes, with each lane's entry and the next read as one
// 64-bit element: the same operations in the same order, so the same bits. No
// fused multiply-adds, as in the baseline build. Returns how many values it did.
#if !defined(__clang__)  // clang builds keep them apart throughout
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")
#endif
// Must run only on a processor with AVX2, which the caller checks with has_avx2().
__attribute__((target("avx2"))) std::size_t encode_avx2(float* v, std::size_t n, const float* table) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), scale = _mm256_set1_ps(4096.0f);
    const __m256i last = _mm256_set1_epi32(4095);
    const __m256i firsts_then_seconds = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const auto* pairs = reinterpret_cast<const long long*>(table);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 x = _mm256_loadu_ps(v + i);
        // Ordered comparisons are false for NaN. Masking x with the result turns outside lanes
        // into 0, which keeps their square root and table index valid until they are replaced.
        const __m256 inside = _mm256_and_ps(_mm256_cmp_ps(x, zero, _CMP_GE_OQ), _mm256_cmp_ps(x, one, _CMP_LE_OQ));
        const __m256 s = _mm256_mul_ps(_mm256_sqrt_ps(_mm256_and_ps(x, inside)), scale);
        const __m256i k = _mm256_min_epi32(_mm256_cvttps_epi32(s), last);
        // The scale is 4 bytes although each element has 8, so index k fetches entries k and k + 1
        // together.
        const __m256i p0 = _mm256_i32gather_epi64(pairs, _mm256_castsi256_si128(k), 4);
        const __m256i p1 = _mm256_i32gather_epi64(pairs, _mm256_extracti128_si256(k, 1), 4);
        // Each gather yields entry, next, entry, next; the shuffle puts the four entries in the
        // lower half and their successors in the upper half.
        const __m256 a = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(p0, firsts_then_seconds));
        const __m256 b = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(p1, firsts_then_seconds));
        // 0x20 joins the two lower halves into the entries, 0x31 the upper halves into the
        // successors, with lanes still in input order.
        const __m256 lo = _mm256_permute2f128_ps(a, b, 0x20), hi = _mm256_permute2f128_ps(a, b, 0x31);
        const __m256 r = _mm256_add_ps(lo, _mm256_mul_ps(_mm256_sub_ps(s, _mm256_cvtepi32_ps(k)), _mm256_sub_ps(hi, lo)));
        // This overwrites the inputs in v, so the patching below reads them from x.
        _mm256_storeu_ps(v + i, r);
        const int mask = _mm256_movemask_ps(inside);
        if (mask != 0xff) {
            // Lanes outside 0..1 (NaN included) take the scalar path.
            for (int l = 0; l < 8; ++l)
                if (!(mask & (1 << l))) v[i + l] = linear_to_srgb_unclamped(x[l]);
        }
    }
    return i;
}
#if !defined(__clang__)
#pragma GCC pop_options
#endif

bool has_avx2() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return yes;
}

}  // namespace
#endif

void linear_to_srgb_unclamped_values(float* v, std::size_t n) {
    const float* table = encode_table().data();
    std::size_t i = 0;
#if defined(KV_ENCODE_AVX2)
    // With n = 15 on such a processor, this does 8 values, the SSE2 loop 4 and the last loop 3.
    if (has_avx2()) i = encode_avx2(v, n, table);
#endif
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(4096.0f);
    const __m128i last = _mm_set1_epi32(4095);
    for (; i + 4 <= n; i += 4) {
        const __m128 x = _mm_loadu_ps(v + i);
        // Lanes outside 0..1 (NaN included) take the scalar path.
        const __m128 inside = _mm_and_ps(_mm_cmpge_ps(x, zero), _mm_cmple_ps(x, one));
        const __m128 s = _mm_mul_ps(_mm_sqrt_ps(_mm_and_ps(x, inside)), scale);
        __m128i k = _mm_cvttps_epi32(s);
        // SSE2 has no minimum for 32-bit integers, so the cap at 4095 is a comparison and a blend.
        const __m128i over = _mm_cmpgt_epi32(k, last);
        k = _mm_or_si128(_mm_and_si128(over, last), _mm_andnot_si128(over, k));
        alignas(16) std::int32_t idx[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(idx), k);
        const __m128 lo = _mm_setr_ps(table[idx[0]], table[idx[1]], table[idx[2]], table[idx[3]]);
        const __m128 hi = _mm_setr_ps(table[idx[0] + 1], table[idx[1] + 1], table[idx[2] + 1], table[idx[3] + 1]);
        const __m128 r = _mm_add_ps(lo, _mm_mul_ps(_mm_sub_ps(s, _mm_cvtepi32_ps(k)), _mm_sub_ps(hi, lo)));
        const int mask = _mm_movemask_ps(inside);
        if (mask == 0xf) {
            _mm_storeu_ps(v + i, r);
        } else {
            // Patched in a separate buffer, so v still holds the inputs when the scalar function
            // reads them.
            alignas(16) float out[4];
            _mm_store_ps(out, r);
            for (int l = 0; l < 4; ++l)
                if (!(mask & (1 << l))) out[l] = linear_to_srgb_unclamped(v[i + l]);
            _mm_storeu_ps(v + i, _mm_load_ps(out));
        }
    }
#endif
    for (; i < n; ++i) v[i] = linear_to_srgb_unclamped(v[i]);
}

float y_to_lstar(float y) {
    // fmax also turns NaN into 0, which comes out as a lightness of about 0.
    const float yp = std::fmax(y, 0.0f);
    const float f = yp > 0.008856f ? std::cbrt(yp) : 7.787f * yp + 0.13793103f;
    return (116.0f * f - 16.0f) / 100.0f;
}

float lstar_to_y(float l) {
    const float f = (l * 100.0f + 16.0f) / 116.0f;
    // 0.2069 is about the cube root of 0.008856, the point where y_to_lstar changes from line to
    // cube root.
    if (f > 0.2069f) return f * f * f;
    return std::fmax((f - 0.13793103f) / 7.787f, 0.0f);
}

// The callables hold copies of what they need, so they may outlive the curve. A curve that cannot
// be evaluated gives none.
std::optional<std::function<float(float)>> ToneCurve::to_linear() const {
    switch (form) {
        case Form::Table: {
            if (table.empty()) return std::nullopt;
            if (table.size() == 1) {
                // A single entry is a gamma in 256ths: 563 means about 2.2.
                const float gamma = float(table[0]) / 256.0f;
                return [gamma](float x) { return std::pow(std::fmax(x, 0.0f), gamma); };
            }
            std::vector<float> values(table.begin(), table.end());
            return [values = std::move(values)](float x) {
                const float pos = std::fmin(std::fmax(x, 0.0f), 1.0f) * float(values.size() - 1);
                // At least two entries exist here, and the cap keeps i + 1 inside at x = 1. With
                // three entries, x = 0.75 gives position 1.5, halfway between the second and
                // third.
                const std::size_t i = std::min(static_cast<std::size_t>(pos), values.size() - 2);
                const float t = pos - float(i);
                return (values[i] + t * (values[i + 1] - values[i])) / 65535.0f;
            };
        }
        case Form::Parametric: {
            static constexpr std::size_t COUNTS[] = {0, 1, 3, 4, 5, 7};
            // The type's range is tested first because it indexes COUNTS, whose first element is a
            // filler for the unused type 0.
            if (type < 1 || type > 5 || params.size() < COUNTS[type]) return std::nullopt;
            const std::vector<double> p = params;
            const int t = type;
            // Types 2 and 3 divide by p[1]. Type 1 may have a single parameter, so t is tested
            // before p[1] is read.
            if ((t >= 2) && p[1] == 0.0) return std::nullopt;
            return [p, t](float xf) {
                const double x = xf;
                // pow of a negative base with a fractional exponent is NaN; such bases give 0
                // instead.
                auto powpos = [](double base, double g) { return base > 0 ? std::pow(base, g) : 0.0; };
                double y = 0;
                switch (t) {
                    case 1: y = powpos(x, p[0]); break;
                    // The threshold is where the base reaches zero for a positive p[1]: with p =
                    // {2, 1, -0.5} it is 0.5, and x = 0.75 gives 0.25 squared, 0.0625.
                    case 2: y = x >= -p[2] / p[1] ? powpos(p[1] * x + p[2], p[0]) : 0.0; break;
                    case 3: y = x >= -p[2] / p[1] ? powpos(p[1] * x + p[2], p[0]) + p[3] : p[3]; break;
                    case 4: y = x >= p[4] ? powpos(p[1] * x + p[2], p[0]) : p[3] * x; break;
                    case 5: y = x >= p[4] ? powpos(p[1] * x + p[2], p[0]) + p[5] : p[3] * x + p[6]; break;
                    default: break;
                }
                return static_cast<float>(y);
            };
        }
    }
    return std::nullopt;
}

}  // namespace color_math
