#include "film/grain/noise.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cmath>
#include <span>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "film/grain/parallel.hpp"

namespace film::grain::noise {

namespace {

// Abramowitz–Stegun 7.1.26, in f32 as the GPU side computes it.
float erf_as(float x) {
    const float sign = x < 0.0f ? -1.0f : 1.0f;
    const float a = std::fabs(x);
    const float t = 1.0f / (1.0f + 0.3275911f * a);
    const float poly =
        t * (0.2548296f + t * (-0.2844967f + t * (1.4214137f + t * (-1.4531521f + t * 1.0614054f))));
    return sign * (1.0f - poly * std::exp(-a * a));
}

float phi(float z) { return (1.0f + erf_as(z / 1.41421356f)) * 0.5f; }

double sum_of_squares(const Kernel& k) {
    double s = 0.0;
    for (float v : k) s += double(v) * double(v);
    return s;
}

// v + k × s, rounded once where the build fuses (Fused): a fused
// multiply-add per tap takes half the instructions of a multiply and an add.
// Every output of one build runs the same steps, so the values still do not
// depend on the split; builds with and without fusing differ in last bits.
template <bool Fused>
[[gnu::always_inline]] inline float fmadd(float k, float s, float v) {
    if constexpr (Fused)
        return __builtin_fmaf(k, s, v);
    else
        return v + k * s;
}

// dst[x] += k × src[x] over n values; the hot loop of every blur, kept
// apart with unaliased pointers so it vectorises.
template <bool Fused>
[[gnu::always_inline]] inline void madd(float* __restrict dst, const float* __restrict src, float k, std::size_t n) {
    for (std::size_t x = 0; x < n; ++x) dst[x] = fmadd<Fused>(k, src[x], dst[x]);
}

// Four taps in one pass, added in tap order as four madd calls would.
template <bool Fused>
[[gnu::always_inline]] inline void madd4(float* __restrict dst, const float* __restrict a, const float* __restrict b,
                                         const float* __restrict c, const float* __restrict d, const float* k,
                                         std::size_t n) {
    const float k0 = k[0], k1 = k[1], k2 = k[2], k3 = k[3];
    for (std::size_t x = 0; x < n; ++x) {
        float v = dst[x];
        v = fmadd<Fused>(k0, a[x], v);
        v = fmadd<Fused>(k1, b[x], v);
        v = fmadd<Fused>(k2, c[x], v);
        v = fmadd<Fused>(k3, d[x], v);
        dst[x] = v;
    }
}

// Eight taps in one pass, added in tap order: the output slice is loaded and
// stored once for eight taps.
template <bool Fused>
[[gnu::always_inline]] inline void madd8(float* __restrict dst, const float* const* s, const float* k,
                                         std::size_t n) {
    const float* __restrict s0 = s[0];
    const float* __restrict s1 = s[1];
    const float* __restrict s2 = s[2];
    const float* __restrict s3 = s[3];
    const float* __restrict s4 = s[4];
    const float* __restrict s5 = s[5];
    const float* __restrict s6 = s[6];
    const float* __restrict s7 = s[7];
    const float k0 = k[0], k1 = k[1], k2 = k[2], k3 = k[3], k4 = k[4], k5 = k[5], k6 = k[6], k7 = k[7];
    for (std::size_t x = 0; x < n; ++x) {
        float v = dst[x];
        v = fmadd<Fused>(k0, s0[x], v);
        v = fmadd<Fused>(k1, s1[x], v);
        v = fmadd<Fused>(k2, s2[x], v);
        v = fmadd<Fused>(k3, s3[x], v);
        v = fmadd<Fused>(k4, s4[x], v);
        v = fmadd<Fused>(k5, s5[x], v);
        v = fmadd<Fused>(k6, s6[x], v);
        v = fmadd<Fused>(k7, s7[x], v);
        dst[x] = v;
    }
}

// N (4 or 8) taps to four output rows at once, d_i += Σ_q k[q] × s_(i + q),
// each row's taps in order as madd8 and madd4 add them: each of the N + 3
// input rows (s0 ..) is loaded once for the four. Unaliased parameters, so
// the loop vectorises; input rows past N + 3 are not read.
template <bool Fused, int N>
[[gnu::always_inline]] inline void madd_rows4(
    float* __restrict d0, float* __restrict d1, float* __restrict d2, float* __restrict d3,
    const float* __restrict s0, const float* __restrict s1, const float* __restrict s2,
    const float* __restrict s3, const float* __restrict s4, const float* __restrict s5,
    const float* __restrict s6, const float* __restrict s7, const float* __restrict s8,
    const float* __restrict s9, const float* __restrict s10, const float* k, std::size_t n) {
    static_assert(N == 4 || N == 8);
    float kk[8] = {};
    for (int q = 0; q < N; ++q) kk[q] = k[q];
    for (std::size_t x = 0; x < n; ++x) {
        float v0 = d0[x], v1 = d1[x], v2 = d2[x], v3 = d3[x];
        // Input row P feeds output row I with tap P − I.
#define KV_ROW(P)                                                                    \
    if constexpr (P < N + 3) {                                                       \
        const float a = s##P[x];                                                     \
        if constexpr (P < N) v0 = fmadd<Fused>(kk[P], a, v0);                        \
        if constexpr (P >= 1 && P - 1 < N) v1 = fmadd<Fused>(kk[P - 1], a, v1);      \
        if constexpr (P >= 2 && P - 2 < N) v2 = fmadd<Fused>(kk[P - 2], a, v2);      \
        if constexpr (P >= 3 && P - 3 < N) v3 = fmadd<Fused>(kk[P - 3], a, v3);      \
    }
        KV_ROW(0)
        KV_ROW(1)
        KV_ROW(2)
        KV_ROW(3)
        KV_ROW(4)
        KV_ROW(5)
        KV_ROW(6)
        KV_ROW(7)
        KV_ROW(8)
        KV_ROW(9)
        KV_ROW(10)
#undef KV_ROW
        d0[x] = v0;
        d1[x] = v1;
        d2[x] = v2;
        d3[x] = v3;
    }
}

// dst[x] = k × src[x]: the first tap, in place of clearing dst and adding it.
[[gnu::always_inline]] inline void mul(float* __restrict dst, const float* __restrict src, float k, std::size_t n) {
    for (std::size_t x = 0; x < n; ++x) dst[x] = k * src[x];
}

// The widest vectors this processor has that the blurs are built for.
enum class Width { plain, avx2, avx512 };

Width width_here() {
    if (__builtin_cpu_supports("avx512f")) return Width::avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return Width::avx2;
    return Width::plain;
}

// Columns per step of the tap loops: a slice of the output row stays in L1
// while every tap is added to it.
constexpr std::size_t SLICE = 512;

// The narrowest strip of columns a blur chain is cut into: eight 16-value
// vectors a row.
constexpr std::size_t kNarrowestStrip = 128;
// The widest, even on one thread: a strip's rings stay in L2.
constexpr std::size_t kWidestStrip = 1024;

// dst[x] = Σ_j k[j] × src_j[x] over n values, taps in order, a slice at a time;
// src(j) gives tap j's input row.
template <bool Fused, class Src>
[[gnu::always_inline]] inline void taps_sum(float* dst, std::size_t n, const Kernel& k, Src&& src) {
    for (std::size_t x0 = 0; x0 < n; x0 += SLICE) {
        const std::size_t len = std::min(SLICE, n - x0);
        mul(dst + x0, src(std::size_t(0)) + x0, k[0], len);
        std::size_t j = 1;
        for (; j + 8 <= k.size(); j += 8) {
            const float* s[8];
            for (std::size_t q = 0; q < 8; ++q) s[q] = src(j + q) + x0;
            madd8<Fused>(dst + x0, s, k.data() + j, len);
        }
        for (; j + 4 <= k.size(); j += 4)
            madd4<Fused>(dst + x0, src(j) + x0, src(j + 1) + x0, src(j + 2) + x0, src(j + 3) + x0, k.data() + j, len);
        for (; j < k.size(); ++j) madd<Fused>(dst + x0, src(j) + x0, k[j], len);
    }
}

// Output rows at once in the column passes: each input row is loaded once
// for all the output rows its taps reach, where one row at a time loads it
// once per tap.
constexpr std::size_t GROUP = 4;
// The most input rows a group's pointers are held for; wider kernels take
// their rows one at a time (the same values).
constexpr std::size_t kMostGroupRows = 64;

// dst[i][x] = Σ_j k[j] × src[i + j][x] for the GROUP rows i, over n values,
// a slice at a time: every row the same values as taps_sum gives it.
template <bool Fused>
[[gnu::always_inline]] inline void taps_sum_rows(float* const* dst, const float* const* src, const Kernel& k,
                                                 std::size_t n) {
    static_assert(GROUP == 4);
    for (std::size_t x0 = 0; x0 < n; x0 += SLICE) {
        const std::size_t len = std::min(SLICE, n - x0);
        for (std::size_t i = 0; i < GROUP; ++i) mul(dst[i] + x0, src[i] + x0, k[0], len);
        float* const* d = dst;
        std::size_t j = 1;
        for (; j + 8 <= k.size(); j += 8) {
            const float* const* s = src + j;
            madd_rows4<Fused, 8>(d[0] + x0, d[1] + x0, d[2] + x0, d[3] + x0, s[0] + x0, s[1] + x0, s[2] + x0,
                                 s[3] + x0, s[4] + x0, s[5] + x0, s[6] + x0, s[7] + x0, s[8] + x0, s[9] + x0,
                                 s[10] + x0, k.data() + j, len);
        }
        for (; j + 4 <= k.size(); j += 4) {
            const float* const* s = src + j;
            // Rows past the seventh are not read: the seventh stands in for them.
            madd_rows4<Fused, 4>(d[0] + x0, d[1] + x0, d[2] + x0, d[3] + x0, s[0] + x0, s[1] + x0, s[2] + x0,
                                 s[3] + x0, s[4] + x0, s[5] + x0, s[6] + x0, s[6] + x0, s[6] + x0, s[6] + x0,
                                 s[6] + x0, k.data() + j, len);
        }
        for (; j < k.size(); ++j)
            for (std::size_t i = 0; i < GROUP; ++i) madd<Fused>(dst[i] + x0, src[i + j] + x0, k[j], len);
    }
}

// Rows y0 .. y0 + g − 1 of a column pass, dst[i] = Σ_j k[j] × row(y0 + i + j),
// a group at once where g is GROUP and the kernel is not too wide, else row
// by row: the same values either way.
template <bool Fused, class Row>
[[gnu::always_inline]] inline void column_taps(float* const* dst, std::size_t g, const Kernel& k, std::size_t n,
                                               Row&& row) {
    if (g == GROUP && k.size() + GROUP - 1 <= kMostGroupRows) {
        std::array<const float*, kMostGroupRows> src;
        for (std::size_t q = 0; q < k.size() + GROUP - 1; ++q) src[q] = row(q);
        taps_sum_rows<Fused>(dst, src.data(), k, n);
        return;
    }
    for (std::size_t i = 0; i < g; ++i) taps_sum<Fused>(dst[i], n, k, [&](std::size_t j) { return row(i + j); });
}

// Columns [x0, x1) of one row of the clamped blur into dst[0, x1 − x0): the
// interior without index clamps, the r pixels at each end of the row clamped.
// Every output sums its taps in tap order, whatever columns a call covers.
// `src` holds the row's columns from `first` on: every column the taps of
// [x0, x1) reach.
template <bool Fused>
[[gnu::always_inline]] inline void blur_row_clamped_part(const float* src, std::size_t first, float* dst,
                                                         std::size_t width, const Kernel& k, std::size_t x0,
                                                         std::size_t x1) {
    const std::ptrdiff_t w = std::ptrdiff_t(width);
    const std::ptrdiff_t r = std::ptrdiff_t(k.size() / 2);
    const std::ptrdiff_t taps = std::ptrdiff_t(k.size());
    const std::ptrdiff_t a = std::ptrdiff_t(x0), b = std::ptrdiff_t(x1), f = std::ptrdiff_t(first);
    const std::ptrdiff_t lo = std::clamp(std::min(r, w), a, b);
    const std::ptrdiff_t hi = std::clamp(std::max(std::min(r, w), w - r), lo, b);
    auto clamped = [&](std::ptrdiff_t x) {
        float acc = 0.0f;
        for (std::ptrdiff_t j = 0; j < taps; ++j) {
            const std::ptrdiff_t xi = std::clamp<std::ptrdiff_t>(x + j - r, 0, w - 1);
            acc = fmadd<Fused>(k[j], src[xi - f], acc);
        }
        dst[x - a] = acc;
    };
    for (std::ptrdiff_t x = a; x < lo; ++x) clamped(x);
    if (hi > lo)
        taps_sum<Fused>(dst + (lo - a), std::size_t(hi - lo), k,
                 [&](std::size_t j) { return src + (lo - f) + (std::ptrdiff_t(j) - r); });
    for (std::ptrdiff_t x = hi; x < b; ++x) clamped(x);
}

}  // namespace

Kernel kernel(float sigma) {
    if (!(sigma >= 0.05f) || !std::isfinite(sigma)) return {1.0f};
    const int r = int(std::ceil(3.0f * sigma + 0.5f));
    Kernel k(std::size_t(2 * r + 1));
    double sum = 0.0;
    // Taps from the left half, where both Φ values are small and their
    // difference keeps its precision, mirrored so the kernel is exactly symmetric.
    for (int i = -r; i <= 0; ++i) {
        const float tap = phi((float(i) + 0.5f) / sigma) - phi((float(i) - 0.5f) / sigma);
        k[std::size_t(i + r)] = tap;
        k[std::size_t(r - i)] = tap;
    }
    for (float v : k) sum += v;
    for (float& v : k) v = float(double(v) / sum);
    return k;
}

Kernel grain_kernel(float size) {
    const double g = double(std::max(size, 0.001f)) * std::sqrt(2.0);
    constexpr double kSqrt2Pi = 2.5066282746310002;
    double m = 0.0;
    for (int i = 0; i < 400; ++i) {
        const double u = (i + 0.5) / 400.0;
        m += 2.0 * (1.0 - u) * std::exp(-u * u / (2.0 * g * g)) / (g * kSqrt2Pi);
    }
    m /= 400.0;
    const double q = std::min(1.0, m);
    if (q > 0.999 || !std::isfinite(size)) return {1.0f};
    double low = 0.05;
    double high = double(std::max(size, 0.05f)) + 1.0;
    for (int step = 0; step < 30; ++step) {
        const double mid = (low + high) / 2.0;
        if (sum_of_squares(kernel(float(mid))) > q)
            low = mid;
        else
            high = mid;
    }
    return kernel(float((low + high) / 2.0));
}

namespace {

// What the clamped blur's column pass does with each blurred value b of an
// input value v: keeps it, or writes the unsharp mask v + amount × (v − b),
// times gain when gain is not 1.
struct Sharp {
    bool on = false;
    float amount = 0.0f;
    float gain = 1.0f;
};

// dst[x] = src[x] + amount × (src[x] − dst[x]) (× gain): the unsharp mask
// over a slice of blurred values, as plan's own unsharp pass computes it.
[[gnu::always_inline]] inline void sharpen(float* __restrict dst, const float* __restrict src, const Sharp& sh,
                                           std::size_t n) {
    const float a = sh.amount, g = sh.gain;
    if (g == 1.0f)
        for (std::size_t x = 0; x < n; ++x) dst[x] = src[x] + a * (src[x] - dst[x]);
    else
        for (std::size_t x = 0; x < n; ++x) dst[x] = (src[x] + a * (src[x] - dst[x])) * g;
}

// The most terms an octave sum takes.
constexpr std::size_t kMostTerms = 8;

// Rows of Σ amp × the valid blur of each term's block, output columns
// [lo, lo + n), made in increasing order from the first row asked for, up to
// GROUP at a time: a task's share of an octave sum. Per group of rows each
// term's block rows below them are summed down the columns (one row of sums
// per term and output row), then along each row a slice at a time, so the
// output slice stays in L1 while every term adds to it. A term whose rows
// are made on demand keeps the last of them, over the columns its sums
// need, in a ring of rows. Every output sums its taps in tap order, so a
// value does not depend on the columns, the first row a task takes nor on
// how its rows are grouped.
struct SumRows {
    struct Ring {
        float* rows = nullptr;
        std::int64_t slots = 0;     // rows kept: a group's taps and one made ahead, even
        std::size_t next_pair = 0;  // the next pair to make
        std::int64_t made = 0;      // rows below this are made
    };
    std::span<const BlurTerm> terms;
    std::size_t width = 0, height = 0, lo = 0, n = 0;
    std::array<Ring, kMostTerms> rings{};
    float* sums = nullptr;  // GROUP rows of column sums per term
    float* acc = nullptr;   // SLICE values
    bool started = false;

    SumRows(std::span<const BlurTerm> t, std::size_t w, std::size_t h, std::size_t x0, std::size_t x1)
        : terms(t), width(w), height(h), lo(x0), n(x1 - x0) {
        assert(terms.size() <= kMostTerms && "too many blur terms");
    }

    // Block columns a term's sums cover.
    std::size_t span_of(const BlurTerm& t) const { return n + t.kernel->size() - 1; }
    static std::int64_t slots_of(const BlurTerm& t) {
        return std::int64_t((t.kernel->size() + GROUP + 1) / 2 * 2);
    }

    std::size_t values() const {
        std::size_t v = SLICE;
        for (const BlurTerm& t : terms) v += span_of(t) * (GROUP + (t.block ? 0 : std::size_t(slots_of(t))));
        return v;
    }

    // Lays the rows out from `at` (values() floats).
    void place(float* at) {
        acc = at;
        at += SLICE;
        sums = at;
        for (const BlurTerm& t : terms) at += GROUP * span_of(t);
        for (std::size_t i = 0; i < terms.size(); ++i) {
            if (terms[i].block) continue;
            rings[i].rows = at;
            rings[i].slots = slots_of(terms[i]);
            at += std::size_t(rings[i].slots) * span_of(terms[i]);
        }
    }

    [[gnu::always_inline]] float* slot(std::size_t i, std::int64_t row) const {
        const Ring& g = rings[i];
        return g.rows + std::size_t((row + std::int64_t(terms[i].phase)) % g.slots) * span_of(terms[i]);
    }

    // Output rows y .. y + g − 1 (g ≤ GROUP) into dst[i][0, n), over them or,
    // unless `assign`, added to them.
    template <bool Fused>
    [[gnu::always_inline]] void rows(std::size_t y, std::size_t g, float* const* dst, bool assign) {
        if (!started) {
            for (std::size_t i = 0; i < terms.size(); ++i) {
                if (terms[i].block) continue;
                rings[i].next_pair = (y + terms[i].phase) / 2;
                rings[i].made = 2 * std::int64_t(rings[i].next_pair) - std::int64_t(terms[i].phase);
            }
            started = true;
        }
        float* col = sums;
        for (std::size_t i = 0; i < terms.size(); ++i) {
            const BlurTerm& t = terms[i];
            const std::size_t taps = t.kernel->size();
            const std::size_t cols = span_of(t);
            std::array<float*, GROUP> into{};
            for (std::size_t q = 0; q < g; ++q) into[q] = col + q * cols;
            if (t.block) {
                const float* block = t.block + lo;
                const std::size_t bw = width + taps - 1;
                column_taps<Fused>(into.data(), g, *t.kernel, cols,
                                   [&](std::size_t j) { return block + (y + j) * bw; });
            } else {
                Ring& ring = rings[i];
                const std::int64_t phase = std::int64_t(t.phase);
                const std::int64_t total = std::int64_t(height + taps - 1);
                while (ring.made < std::int64_t(y + g - 1 + taps)) {
                    const std::int64_t top = 2 * std::int64_t(ring.next_pair) - phase, bottom = top + 1;
                    t.make_pair(t.rows, ring.next_pair, lo, lo + cols, top >= 0 && top < total ? slot(i, top) : nullptr,
                                bottom < total ? slot(i, bottom) : nullptr);
                    ++ring.next_pair;
                    ring.made = bottom + 1;
                }
                column_taps<Fused>(into.data(), g, *t.kernel, cols,
                                   [&](std::size_t j) { return slot(i, std::int64_t(y + j)); });
            }
            col += GROUP * cols;
        }
        for (std::size_t q = 0; q < g; ++q) {
            for (std::size_t x0 = 0; x0 < n; x0 += SLICE) {
                const std::size_t len = std::min(SLICE, n - x0);
                const float* term_rows = sums;
                bool first = assign;
                for (const BlurTerm& t : terms) {
                    const float* c = term_rows + q * span_of(t);
                    taps_sum<Fused>(acc, len, *t.kernel, [&](std::size_t j) { return c + x0 + j; });
                    if (first)
                        mul(dst[q] + x0, acc, t.amp, len);
                    else
                        madd<Fused>(dst[q] + x0, acc, t.amp, len);
                    first = false;
                    term_rows += GROUP * span_of(t);
                }
            }
        }
    }
};

// One stage of a chain of clamped blurs, for one task: input rows are blurred
// along x once, when the first output row reaches them, into a ring of the
// taps in reach (`blurred`); an unsharp stage after the first also keeps the
// last of its input rows (`raw`), which it needs unblurred.
// The most steps one pass runs; longer chains go in several passes.
constexpr std::size_t kMostSteps = 4;

struct Stage {
    const BlurStep* step = nullptr;
    std::ptrdiff_t r = 0;
    float* blurred = nullptr;  // 2r + 2 rows
    float* raw = nullptr;      // r + 2 input rows, or one when the stage keeps none
    std::ptrdiff_t made = -1;  // input rows below this are blurred; −1 before the first output row
    // The columns the stage makes ([a, a + n), rows `stride` apart) and those
    // of its input, the stage before's (stage 0 reads the plane's rows whole,
    // or makes the columns it reaches of an octave sum's rows).
    std::size_t a = 0, n = 0, stride = 0;
    std::size_t in_a = 0, in_stride = 0;
    SumRows* source = nullptr;  // stage 0: the octave sum it blurs, in place of the plane
};

// A stage's rows in reach of a group of output rows: the taps' 2r + 1 and
// GROUP − 1 more; the unblurred input rows an unsharp mask keeps, from the
// group's first row to the last one its taps reach.
constexpr std::size_t blurred_slots(std::ptrdiff_t r) { return std::size_t(2 * r) + GROUP; }
constexpr std::size_t raw_slots(std::ptrdiff_t r) { return std::size_t(r) + GROUP; }

// Output rows y .. y + g − 1 (g ≤ GROUP) of stage S into dst[i] (columns
// [a, a + n)): their taps summed down the ring's columns a slice at a time,
// the slices kept in L1 while every tap is added to them, and the unsharp
// mask (or the gain) laid on. Stage S − 1 makes the input rows, up to GROUP
// at a time in increasing order, over the columns this stage's taps reach;
// stage 0 reads them from `plane`. Every output sums its taps in tap order,
// so a value does not depend on where a task starts, on the columns it
// covers nor on how its rows are grouped.
template <std::size_t S, bool Sourced, bool Fused>
[[gnu::always_inline]] inline void stage_rows(Stage* stages, const float* plane, std::size_t width,
                                              std::size_t height, std::ptrdiff_t y, std::size_t g, float* const* dst) {
    Stage& st = stages[S];
    const Kernel& k = *st.step->kernel;
    const std::ptrdiff_t r = st.r, h = std::ptrdiff_t(height);
    constexpr bool made_rows = S > 0 || Sourced;
    const bool keeps = made_rows && st.step->unsharp;
    auto slot = [&](std::ptrdiff_t row) { return st.blurred + std::size_t(row) % blurred_slots(r) * st.stride; };
    auto raw = [&](std::ptrdiff_t row) {
        return st.raw + std::size_t(row) % (keeps ? raw_slots(r) : GROUP) * st.in_stride;
    };
    if (st.made < 0) st.made = std::max<std::ptrdiff_t>(y - r, 0);
    const std::ptrdiff_t reach = std::min<std::ptrdiff_t>(y + std::ptrdiff_t(g) - 1 + r, h - 1);
    while (st.made <= reach) {
        const std::ptrdiff_t m = st.made;
        const std::size_t batch = std::size_t(std::min<std::ptrdiff_t>(std::ptrdiff_t(GROUP), reach - m + 1));
        std::array<float*, GROUP> into{};
        if constexpr (made_rows) {
            for (std::size_t i = 0; i < batch; ++i) into[i] = raw(m + std::ptrdiff_t(i));
            if constexpr (S > 0)
                stage_rows<S - 1, Sourced, Fused>(stages, plane, width, height, m, batch, into.data());
            else
                st.source->template rows<Fused>(std::size_t(m), batch, into.data(), true);
        }
        for (std::size_t i = 0; i < batch; ++i) {
            const std::ptrdiff_t row = m + std::ptrdiff_t(i);
            if constexpr (made_rows)
                blur_row_clamped_part<Fused>(into[i], st.in_a, slot(row), width, k, st.a, st.a + st.n);
            else
                blur_row_clamped_part<Fused>(plane + std::size_t(row) * width, 0, slot(row), width, k, st.a,
                                             st.a + st.n);
        }
        st.made = m + std::ptrdiff_t(batch);
    }
    column_taps<Fused>(dst, g, k, st.n, [&](std::size_t q) {
        return slot(std::clamp<std::ptrdiff_t>(y + std::ptrdiff_t(q) - r, 0, h - 1));
    });
    const Sharp sh{st.step->unsharp, st.step->amount, st.step->gain};
    const float gain = st.step->gain;
    for (std::size_t i = 0; i < g; ++i) {
        const std::ptrdiff_t row = y + std::ptrdiff_t(i);
        if (sh.on) {
            const float* unblurred = made_rows ? raw(row) + (st.a - st.in_a) : plane + std::size_t(row) * width + st.a;
            sharpen(dst[i], unblurred, sh, st.n);
        } else if (gain != 1.0f) {
            for (std::size_t x = 0; x < st.n; ++x) dst[i][x] *= gain;
        }
    }
}

template <std::size_t Last, bool Sourced, bool Fused>
[[gnu::always_inline]] inline void chain_rows(Stage* stages, const float* plane, float* out, std::size_t width,
                                              std::size_t height, std::size_t y0, std::size_t y1) {
    for (std::size_t y = y0; y < y1; y += GROUP) {
        const std::size_t g = std::min(GROUP, y1 - y);
        std::array<float*, GROUP> dst{};
        for (std::size_t i = 0; i < g; ++i) dst[i] = out + (y + i) * width + stages[Last].a;
        stage_rows<Last, Sourced, Fused>(stages, plane, width, height, std::ptrdiff_t(y), g, dst.data());
    }
}

// Output rows [y0, y1), columns [x0, x1), of the chain of clamped blurs
// `steps` of `plane`. Each earlier stage makes the columns the later ones'
// taps reach; the rings' rows start on cache lines.
// With `terms`, stage 0 blurs the rows of their octave sum (columns made as
// its taps reach them) in place of `plane`.
template <bool Fused>
[[gnu::always_inline]] inline void chain_band_body(const float* plane, std::span<const BlurTerm> terms, float* out,
                                                  std::size_t width, std::size_t height,
                                                  std::span<const BlurStep> steps, std::size_t x0, std::size_t x1,
                                                  std::size_t y0, std::size_t y1, std::vector<float>& scratch) {
    assert(steps.size() >= 1 && steps.size() <= kMostSteps && "blur steps out of range");
    std::array<Stage, kMostSteps> stages{};
    const std::size_t last = steps.size() - 1;
    std::size_t a = x0, b = x1;
    for (std::size_t s = last + 1; s-- > 0;) {
        Stage& st = stages[s];
        st.step = &steps[s];
        st.r = std::ptrdiff_t(steps[s].kernel->size() / 2);
        st.a = a;
        st.n = b - a;
        st.stride = (st.n + 15) / 16 * 16;
        a = a > std::size_t(st.r) ? a - std::size_t(st.r) : 0;
        b = std::min(width, b + std::size_t(st.r));
    }
    // Stage 0's input columns: those its taps reach.
    SumRows sums(terms, width, height, a, b);
    if (!terms.empty()) {
        stages[0].source = &sums;
        stages[0].in_a = a;
        stages[0].in_stride = (b - a + 15) / 16 * 16;
    }
    std::size_t values = 16;
    for (std::size_t s = 0; s <= last; ++s) {
        Stage& st = stages[s];
        if (s > 0) {
            st.in_a = stages[s - 1].a;
            st.in_stride = stages[s - 1].stride;
        }
        values += blurred_slots(st.r) * st.stride +
                  ((s > 0 || st.source) && st.step->unsharp ? raw_slots(st.r) : GROUP) * st.in_stride;
    }
    const std::size_t sum_values = terms.empty() ? 0 : sums.values();
    scratch.resize(values + sum_values);
    float* at = scratch.data() + (16 - reinterpret_cast<std::uintptr_t>(scratch.data()) / 4 % 16) % 16;
    for (std::size_t s = 0; s <= last; ++s) {
        Stage& st = stages[s];
        st.blurred = at;
        at += blurred_slots(st.r) * st.stride;
        st.raw = at;
        at += ((s > 0 || st.source) && st.step->unsharp ? raw_slots(st.r) : GROUP) * st.in_stride;
    }
    if (!terms.empty()) sums.place(at);
    // Inlined all the way, so the loops are built for the caller's vectors; a
    // chain over a plane's rows is built apart from one over an octave sum.
    if (terms.empty()) {
        switch (steps.size()) {
            case 1: chain_rows<0, false, Fused>(stages.data(), plane, out, width, height, y0, y1); break;
            case 2: chain_rows<1, false, Fused>(stages.data(), plane, out, width, height, y0, y1); break;
            case 3: chain_rows<2, false, Fused>(stages.data(), plane, out, width, height, y0, y1); break;
            default: chain_rows<3, false, Fused>(stages.data(), plane, out, width, height, y0, y1); break;
        }
        return;
    }
    switch (steps.size()) {
        case 1: chain_rows<0, true, Fused>(stages.data(), plane, out, width, height, y0, y1); break;
        case 2: chain_rows<1, true, Fused>(stages.data(), plane, out, width, height, y0, y1); break;
        case 3: chain_rows<2, true, Fused>(stages.data(), plane, out, width, height, y0, y1); break;
        default: chain_rows<3, true, Fused>(stages.data(), plane, out, width, height, y0, y1); break;
    }
}

// The same code built for 8-wide vectors where the processor has them, and
// with a fused multiply-add per tap (Fused) as in the 16-wide build, so the
// two give the same values; the plain build rounds the products apart.
template <bool Fused>
[[gnu::target("avx2,fma"), gnu::optimize("fp-contract=off")]] void chain_band_avx2(
    const float* plane, std::span<const BlurTerm> terms, float* out, std::size_t width, std::size_t height,
    std::span<const BlurStep> steps, std::size_t x0, std::size_t x1, std::size_t y0, std::size_t y1,
    std::vector<float>& scratch) {
    chain_band_body<Fused>(plane, terms, out, width, height, steps, x0, x1, y0, y1, scratch);
}

// Sixteen lanes.
template <bool Fused>
[[gnu::target("avx512f,prefer-vector-width=512"), gnu::optimize("fp-contract=off")]] void chain_band_avx512(
    const float* plane, std::span<const BlurTerm> terms, float* out, std::size_t width, std::size_t height,
    std::span<const BlurStep> steps, std::size_t x0, std::size_t x1, std::size_t y0, std::size_t y1,
    std::vector<float>& scratch) {
    chain_band_body<Fused>(plane, terms, out, width, height, steps, x0, x1, y0, y1, scratch);
}

void chain_band_plain(const float* plane, std::span<const BlurTerm> terms, float* out, std::size_t width,
                      std::size_t height, std::span<const BlurStep> steps, std::size_t x0, std::size_t x1,
                      std::size_t y0, std::size_t y1, std::vector<float>& scratch) {
    chain_band_body<false>(plane, terms, out, width, height, steps, x0, x1, y0, y1, scratch);
}

void chain_band(const float* plane, std::span<const BlurTerm> terms, float* out, std::size_t width,
                std::size_t height, std::span<const BlurStep> steps, std::size_t x0, std::size_t x1, std::size_t y0,
                std::size_t y1, std::vector<float>& scratch, bool fused) {
    static const Width w = width_here();
    if (w == Width::avx512 && fused)
        chain_band_avx512<true>(plane, terms, out, width, height, steps, x0, x1, y0, y1, scratch);
    else if (w == Width::avx512)
        chain_band_avx512<false>(plane, terms, out, width, height, steps, x0, x1, y0, y1, scratch);
    else if (w == Width::avx2 && fused)
        chain_band_avx2<true>(plane, terms, out, width, height, steps, x0, x1, y0, y1, scratch);
    else if (w == Width::avx2)
        chain_band_avx2<false>(plane, terms, out, width, height, steps, x0, x1, y0, y1, scratch);
    else
        chain_band_plain(plane, terms, out, width, height, steps, x0, x1, y0, y1, scratch);
}

// Each worker thread's band scratch, kept between tasks and calls: fresh
// band buffers would each cost a round of page faults.
std::vector<float>& scratch_rows() {
    thread_local std::vector<float> rows;
    return rows;
}

// Output rows [y0, y1), columns [x0, x1), of Σ amp × the valid blur of each
// term's block, written over `out` (or added to it unless `assign`), terms
// added in order.
template <bool Fused>
[[gnu::always_inline]] inline void valid_rows_body(std::span<const BlurTerm> terms, std::size_t width,
                                                   std::size_t height, float* out, bool assign, std::size_t x0,
                                                   std::size_t x1, std::size_t y0, std::size_t y1,
                                                   std::vector<float>& scratch) {
    SumRows sums(terms, width, height, x0, x1);
    scratch.resize(sums.values());
    sums.place(scratch.data());
    for (std::size_t y = y0; y < y1; y += GROUP) {
        const std::size_t g = std::min(GROUP, y1 - y);
        std::array<float*, GROUP> dst{};
        for (std::size_t i = 0; i < g; ++i) dst[i] = out + (y + i) * width + x0;
        sums.template rows<Fused>(y, g, dst.data(), assign);
    }
}

[[gnu::target("avx2,fma"), gnu::optimize("fp-contract=off")]] void valid_rows_avx2(
    std::span<const BlurTerm> terms, std::size_t width, std::size_t height, float* out, bool assign, std::size_t x0,
    std::size_t x1, std::size_t y0, std::size_t y1, std::vector<float>& scratch) {
    valid_rows_body<true>(terms, width, height, out, assign, x0, x1, y0, y1, scratch);
}

[[gnu::target("avx512f,prefer-vector-width=512"), gnu::optimize("fp-contract=off")]] void valid_rows_avx512(
    std::span<const BlurTerm> terms, std::size_t width, std::size_t height, float* out, bool assign,
    std::size_t x0, std::size_t x1, std::size_t y0, std::size_t y1, std::vector<float>& scratch) {
    valid_rows_body<true>(terms, width, height, out, assign, x0, x1, y0, y1, scratch);
}

void valid_rows_plain(std::span<const BlurTerm> terms, std::size_t width, std::size_t height, float* out,
                      bool assign, std::size_t x0, std::size_t x1, std::size_t y0, std::size_t y1,
                      std::vector<float>& scratch) {
    valid_rows_body<false>(terms, width, height, out, assign, x0, x1, y0, y1, scratch);
}

void valid_rows(std::span<const BlurTerm> terms, std::size_t width, std::size_t height, float* out, bool assign,
                std::size_t x0, std::size_t x1, std::size_t y0, std::size_t y1, std::vector<float>& scratch) {
    static const Width w = width_here();
    if (w == Width::avx512)
        valid_rows_avx512(terms, width, height, out, assign, x0, x1, y0, y1, scratch);
    else if (w == Width::avx2)
        valid_rows_avx2(terms, width, height, out, assign, x0, x1, y0, y1, scratch);
    else
        valid_rows_plain(terms, width, height, out, assign, x0, x1, y0, y1, scratch);
}

// How a plane's work is cut into tasks: strips of columns first, then bands
// of rows. A strip redoes `beside` columns on each side and a band `above`
// rows at its edges, so strips stay at least 8 × beside wide and bands
// 8 × above tall. Two tasks per thread even out their lengths without much
// work done twice; one thread takes the plane whole (in strips, for cache).
struct Split {
    std::size_t strips = 1, bands = 1, width = 0, height = 0;

    Split(std::size_t w, std::size_t h, std::size_t beside, std::size_t above) : width(w), height(h) {
        const std::size_t threads = std::size_t(std::max(1, tbb::this_task_arena::max_concurrency()));
        const std::size_t tasks = threads == 1 ? 1 : threads * 2;
        const std::size_t narrow = std::max<std::size_t>(kNarrowestStrip, 8 * beside);
        const std::size_t tall = std::max<std::size_t>({8 * above, 32768 / std::max<std::size_t>(w, 1), 1});
        strips = std::clamp<std::size_t>(std::max(tasks, w / kWidestStrip), 1, std::max<std::size_t>(1, w / narrow));
        bands = std::clamp<std::size_t>((tasks + strips - 1) / strips, 1, std::max<std::size_t>(1, h / tall));
    }

    // Bands first, at least 8 × reach tall, then strips at least SLICE wide
    // to give a short band its tasks: a plain chain over a plane's rows,
    // whose whole rows stream from memory best.
    static Split rows_first(std::size_t w, std::size_t h, std::size_t reach) {
        Split sp(w, h, w, 0);
        const std::size_t threads = std::size_t(std::max(1, tbb::this_task_arena::max_concurrency()));
        const std::size_t tasks = threads == 1 ? 1 : threads * 3;
        const std::size_t tall = std::max<std::size_t>({8 * reach, 32768 / std::max<std::size_t>(w, 1), 1});
        sp.bands = std::max<std::size_t>(1, std::min(h / tall, tasks));
        const std::size_t wanted = (tasks + sp.bands - 1) / sp.bands;
        sp.strips = std::clamp<std::size_t>(wanted, 1, std::max<std::size_t>(1, w / SLICE));
        return sp;
    }

    // Strip edges on 16-value boundaries, so the rows they write stay aligned
    // and no two tasks write one cache line.
    std::size_t edge(std::size_t i) const { return i == strips ? width : width * i / strips / 16 * 16; }
    std::size_t row(std::size_t i) const { return height * i / bands; }

    // f(x0, x1, y0, y1) over every task, in parallel.
    template <class F>
    void run(F&& f) const {
        tbb::parallel_for(std::size_t(0), bands * strips, [&](std::size_t t) {
            const std::size_t b = t / strips, s = t % strips;
            f(edge(s), edge(s + 1), row(b), row(b + 1));
        });
    }
};

// Runs the chain over the tasks of a plane. A task redoes the chain's reach
// of rows above and below its band and of columns beside its strip for the
// stages before the last. With `terms`, stage 0 makes their octave sum over
// the columns and rows it reaches: a band would make the sum's rows of its
// reach again, so strips come first, and stay narrow enough for their rings
// to stay in L2 even on one thread. The split never changes a value. The
// grain's blurs fuse their multiply-adds where the processor can; the film's
// own (its blur, adjacency, the print) round every product as the plain build
// does, on every processor: a last-bit change before the film's curve can
// grow to several 16-bit steps in the deepest shadows.
void chain_into(const float* plane, std::span<const BlurTerm> terms, float* out, std::size_t width,
                std::size_t height, std::span<const BlurStep> steps, bool fused) {
    std::size_t reach = 0;
    for (const BlurStep& st : steps) reach += st.kernel->size() / 2;
    const Split split = terms.empty() ? Split::rows_first(width, height, reach) : Split(width, height, reach, reach);
    split.run([&](std::size_t x0, std::size_t x1, std::size_t y0, std::size_t y1) {
        chain_band(plane, terms, out, width, height, steps, x0, x1, y0, y1, scratch_rows(), fused);
    });
}

void convolve_into(const float* plane, float* out, std::size_t width, std::size_t height, const Kernel& k) {
    const BlurStep step{&k};
    chain_into(plane, {}, out, width, height, std::span<const BlurStep>(&step, 1), false);
}

}  // namespace

bool fused_here() {
    static const bool fused = width_here() != Width::plain;
    return fused;
}

Plane convolve_separable(const Plane& plane, std::size_t width, std::size_t height, const Kernel& k) {
    if (k.size() <= 1 || width == 0 || height == 0) return plane;
    Plane out(width * height);
    convolve_into(plane.data(), out.data(), width, height, k);
    return out;
}

void convolve_separable(const float* plane, float* out, std::size_t width, std::size_t height, const Kernel& k) {
    if (width == 0 || height == 0) return;
    if (k.size() <= 1) {
        parallel::rows(height, width, [&](std::size_t y0, std::size_t y1) {
            std::copy(plane + y0 * width, plane + y1 * width, out + y0 * width);
        });
        return;
    }
    convolve_into(plane, out, width, height, k);
}

Buffer blur_chain(const float* plane, std::size_t width, std::size_t height, std::span<const BlurStep> steps) {
    if (steps.size() > kMostSteps) {
        const Buffer first = blur_chain(plane, width, height, steps.first(kMostSteps));
        return blur_chain(first.data(), width, height, steps.subspan(kMostSteps));
    }
    Buffer out(width * height);
    if (width == 0 || height == 0) return out;
    if (steps.empty())
        parallel::rows(height, width, [&](std::size_t y0, std::size_t y1) {
            std::copy(plane + y0 * width, plane + y1 * width, out.data() + y0 * width);
        });
    else
        chain_into(plane, {}, out.data(), width, height, steps, true);
    return out;
}

Buffer blur_chain(std::span<const BlurTerm> terms, std::size_t width, std::size_t height,
                  std::span<const BlurStep> steps) {
    if (steps.empty() || steps.size() > kMostSteps || terms.empty()) {
        Buffer sum(width * height);
        if (width == 0 || height == 0) return sum;
        if (terms.empty())
            parallel::rows(height, width, [&](std::size_t y0, std::size_t y1) {
                std::fill(sum.begin() + std::ptrdiff_t(y0 * width), sum.begin() + std::ptrdiff_t(y1 * width), 0.0f);
            });
        else
            noise_fields_sum(terms, width, height, sum.data());
        return steps.empty() ? sum : blur_chain(sum.data(), width, height, steps);
    }
    Buffer out(width * height);
    if (width == 0 || height == 0) return out;
    chain_into(nullptr, terms, out.data(), width, height, steps, true);
    return out;
}


void noise_fields_sum(std::span<const BlurTerm> terms, std::size_t width, std::size_t height, float* out,
                      bool assign) {
    if (width == 0 || height == 0 || terms.empty()) return;
    // An output row needs no other output row's work, so bands share no
    // rows, unless a term's rows are made on demand: a task then makes the
    // rows its first output row reaches, so strips of columns (each making
    // the columns its taps reach) come first.
    std::size_t reach = 0;
    for (const BlurTerm& t : terms)
        if (!t.block) reach = std::max(reach, t.kernel->size() / 2);
    const Split split = reach == 0 ? Split(width, height, width, 0) : Split(width, height, reach, reach);
    split.run([&](std::size_t x0, std::size_t x1, std::size_t y0, std::size_t y1) {
        valid_rows(terms, width, height, out, assign, x0, x1, y0, y1, scratch_rows());
    });
}

void noise_field_accumulate(const float* block, std::size_t width, std::size_t height, const Kernel& k,
                            float amp, float* out, bool assign) {
    const BlurTerm term{block, &k, amp};
    noise_fields_sum(std::span<const BlurTerm>(&term, 1), width, height, out, assign);
}

Plane noise_field_blur(const Plane& block, std::size_t width, std::size_t height, const Kernel& k) {
    Plane out(width * height);
    noise_field_accumulate(block.data(), width, height, k, 1.0f, out.data(), true);
    return out;
}

}  // namespace film::grain::noise
