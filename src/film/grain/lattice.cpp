#include "film/grain/lattice.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>

#include <immintrin.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#include "film/grain/parallel.hpp"
#include "film/vectors.hpp"

// clang gives a lambda inside an AVX2 function the file's baseline target,
// so the lambda names it; g++ carries the enclosing function's target over.
// clang takes no vector width preference in a target (it drops the whole
// attribute), so its AVX-512 functions name the instruction set alone.
#if defined(__clang__)
#define KV_LAMBDA_AVX2 __attribute__((target("avx2")))
#define LATTICE_AVX512 "avx512f"
#else
#define KV_LAMBDA_AVX2
#define LATTICE_AVX512 "avx512f,prefer-vector-width=512"
#endif

namespace film::grain::lattice {

namespace {

using i128 = __int128;

// Floor division, also for negative numerators (den > 0).
i128 floor_div(i128 a, i128 den) {
    i128 q = a / den;
    if ((a % den) != 0 && a < 0) --q;
    return q;
}

float root_value(std::uint32_t h) {
    const std::uint32_t bytes = (h & 0xFFu) + ((h >> 8) & 0xFFu) + ((h >> 16) & 0xFFu) + (h >> 24);
    return (float(bytes) / 255.0f - 2.0f) * 1.7320508f;
}

float detail(std::uint32_t h, int n) {
    return (float((h >> n) & 0x3FFu) + 0.5f) / 1024.0f * 3.4641016f - 1.7320508f;
}

Region parent_region(const Region& r) {
    Region p;
    p.x0 = r.x0 >> 1;
    p.y0 = r.y0 >> 1;
    p.width = std::uint64_t(((r.x0 + std::int64_t(r.width) - 1) >> 1) - p.x0 + 1);
    p.height = std::uint64_t(((r.y0 + std::int64_t(r.height) - 1) >> 1) - p.y0 + 1);
    return p;
}

bool power_of_two(std::uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

int log2_exact(std::uint64_t v) {
    int k = 0;
    while (v > 1) {
        v >>= 1;
        ++k;
    }
    return k;
}

// The PCG hash, inlined into the vector loops below.
[[gnu::always_inline]] inline std::uint32_t pcg_inline(std::uint32_t v) {
    const std::uint32_t state = v * 747796405u + 2891336453u;
    const std::uint32_t word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
    return (word >> 22u) ^ word;
}

// detail() with the bit field taken as signed, which vector units convert.
[[gnu::always_inline]] inline float detail_inline(std::uint32_t h, int n) {
    return (float(std::int32_t((h >> n) & 0x3FFu)) + 0.5f) / 1024.0f * 3.4641016f - 1.7320508f;
}

// The children of n parents whose children all lie in the rows: parent i has
// the column hash colh[i] (the first half of its cell hash, the same down a
// column) and value prow[i]; its children go to top[2i], top[2i + 1] and the
// same in `bottom`. Either row may be skipped.
// Half of detail_inline(h, n), in two roundings where that takes four: the
// scaling by 1/1024 and the halving are powers of two, exact, and move past
// the roundings, so every value is the one half × detail_inline would give.
[[gnu::always_inline]] inline float half_detail(std::uint32_t h, int n) {
    return (float(std::int32_t((h >> n) & 0x3FFu)) + 0.5f) * (3.4641016f / 2048.0f) - 1.7320508f * 0.5f;
}

template <bool Top, bool Bottom>
[[gnu::always_inline]] inline void refine_span(const float* __restrict prow, const std::uint32_t* __restrict colh,
                                               std::uint32_t y, std::size_t n, float* __restrict top,
                                               float* __restrict bottom) {
    // half + ½ (a + d + g) is half + (a/2 + d/2 + g/2), each halving exact.
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t h = pcg_inline(colh[i] ^ y);
        const float across = half_detail(h, 0), down = half_detail(h, 10), diag = half_detail(h, 20);
        const float half = 0.5f * prow[i];
        if constexpr (Top) {
            top[2 * i] = half + (across + down + diag);
            top[2 * i + 1] = half + (-across + down + -diag);
        }
        if constexpr (Bottom) {
            bottom[2 * i] = half + (across + -down + -diag);
            bottom[2 * i + 1] = half + (-across + -down + diag);
        }
    }
}

// The children of parent row pj of a refinement of `pv` (region pr) into the
// child rows `top` (child row 2py) and `bottom` (2py + 1) of region cr, either
// null when outside it: each parent's detail hash is drawn once and serves
// its (up to) four children. colh holds column_hashes(pr, s).
[[gnu::always_inline]] inline void refine_pair_body(const float* pv, const std::uint32_t* colh, const Region& pr,
                                                    const Region& cr, std::size_t pj, float* top, float* bottom) {
    const std::int64_t cx0 = cr.x0, cx1 = cr.x0 + std::int64_t(cr.width);  // child columns [cx0, cx1)
    const std::int64_t pw = std::int64_t(pr.width);
    // Parents [lo, hi) have both children inside the columns.
    // Parents [first, end) have a child there.
    const std::int64_t first = std::clamp<std::int64_t>((cx0 >> 1) - pr.x0, 0, pw);
    const std::int64_t end = std::clamp<std::int64_t>(((cx1 - 1) >> 1) - pr.x0 + 1, first, pw);
    const std::int64_t lo = std::clamp<std::int64_t>(((cx0 + 1) >> 1) - pr.x0, first, end);
    const std::int64_t hi = std::clamp<std::int64_t>((cx1 >> 1) - pr.x0, lo, end);
    const std::int64_t py = pr.y0 + std::int64_t(pj);
    const float* prow = pv + pj * pr.width;
    float* rows[2] = {top, bottom};
    auto one = [&](std::int64_t pi) {
        const std::int64_t px = pr.x0 + pi;
        const std::uint32_t h = pcg_inline(colh[pi] ^ std::uint32_t(std::uint64_t(py)));
        const float across = detail(h, 0), down = detail(h, 10), diag = detail(h, 20);
        const float half = 0.5f * prow[pi];
        const std::int64_t cx = 2 * px;
        const bool left = cx >= cx0 && cx < cx1, right = cx + 1 >= cx0 && cx + 1 < cx1;
        for (int b = 0; b < 2; ++b) {
            if (!rows[b]) continue;
            const float sy = b ? -1.0f : 1.0f;
            if (left) rows[b][cx - cx0] = half + 0.5f * (across + sy * down + sy * diag);
            if (right) rows[b][cx + 1 - cx0] = half + 0.5f * (-across + sy * down + -sy * diag);
        }
    };
    for (std::int64_t pi = first; pi < lo; ++pi) one(pi);
    if (hi > lo) {
        const std::size_t n = std::size_t(hi - lo);
        const std::uint32_t y = std::uint32_t(std::uint64_t(py));
        const std::uint32_t* ch = colh + lo;
        const std::size_t at = std::size_t(2 * (pr.x0 + lo) - cx0);
        float* t = top ? top + at : nullptr;
        float* u = bottom ? bottom + at : nullptr;
        if (t && u)
            refine_span<true, true>(prow + lo, ch, y, n, t, u);
        else if (t)
            refine_span<true, false>(prow + lo, ch, y, n, t, u);
        else if (u)
            refine_span<false, true>(prow + lo, ch, y, n, t, u);
    }
    for (std::int64_t pi = hi; pi < end; ++pi) one(pi);
}

// Parent rows [r0, r1) of a refinement into the plane `out` of region cr.
[[gnu::always_inline]] inline void refine_rows_body(const float* pv, const std::uint32_t* colh, const Region& pr,
                                                    const Region& cr, float* out, std::size_t r0, std::size_t r1) {
    const std::int64_t cy0 = cr.y0, cy1 = cr.y0 + std::int64_t(cr.height);
    for (std::size_t pj = r0; pj < r1; ++pj) {
        const std::int64_t py = pr.y0 + std::int64_t(pj);
        float* rows[2];
        for (int b = 0; b < 2; ++b) {
            const std::int64_t cy = 2 * py + b;
            rows[b] = (cy >= cy0 && cy < cy1) ? out + std::size_t(cy - cy0) * cr.width : nullptr;
        }
        refine_pair_body(pv, colh, pr, cr, pj, rows[0], rows[1]);
    }
}

// Built for 8- and 16-wide integer vectors (variable shifts, 32-bit
// products) where the processor has them; the hash and the rounding of every
// value are as in the plain build.
[[gnu::target("avx2")]] void refine_rows_avx2(const float* pv, const std::uint32_t* colh, const Region& pr,
                                              const Region& cr, float* out, std::size_t r0, std::size_t r1) {
    refine_rows_body(pv, colh, pr, cr, out, r0, r1);
}

[[gnu::target(LATTICE_AVX512), gnu::optimize("fp-contract=off")]] void refine_rows_avx512(
    const float* pv, const std::uint32_t* colh, const Region& pr, const Region& cr, float* out, std::size_t r0,
    std::size_t r1) {
    refine_rows_body(pv, colh, pr, cr, out, r0, r1);
}

void refine_rows_plain(const float* pv, const std::uint32_t* colh, const Region& pr, const Region& cr, float* out,
                       std::size_t r0, std::size_t r1) {
    refine_rows_body(pv, colh, pr, cr, out, r0, r1);
}

[[gnu::target("avx2")]] void refine_pair_avx2(const float* pv, const std::uint32_t* colh, const Region& pr,
                                              const Region& cr, std::size_t pj, float* top, float* bottom) {
    refine_pair_body(pv, colh, pr, cr, pj, top, bottom);
}

[[gnu::target(LATTICE_AVX512), gnu::optimize("fp-contract=off")]] void refine_pair_avx512(
    const float* pv, const std::uint32_t* colh, const Region& pr, const Region& cr, std::size_t pj, float* top,
    float* bottom) {
    refine_pair_body(pv, colh, pr, cr, pj, top, bottom);
}

void refine_pair_plain(const float* pv, const std::uint32_t* colh, const Region& pr, const Region& cr, std::size_t pj,
                       float* top, float* bottom) {
    refine_pair_body(pv, colh, pr, cr, pj, top, bottom);
}

// 2: AVX-512, 1: AVX2, 0: neither.
int vector_width() {
    static const int w = __builtin_cpu_supports("avx512f") && vectors::wide() ? 2 : __builtin_cpu_supports("avx2") ? 1 : 0;
    return w;
}

// The three detail values of the n cells of row y whose column hashes
// (column_hashes) are colh.
[[gnu::always_inline]] inline void details_body(const std::uint32_t* __restrict colh, std::uint32_t y, std::size_t n,
                                                float* __restrict across, float* __restrict down,
                                                float* __restrict diag) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t h = pcg_inline(colh[i] ^ y);
        across[i] = detail_inline(h, 0);
        down[i] = detail_inline(h, 10);
        diag[i] = detail_inline(h, 20);
    }
}

// The sums of a resampled block across one parent row: per block column i,
// the flat and the signed sum of its parents' last-level cells,
//   flat = Σ 0.5 v wx + 0.5 across sx,   signed = Σ 0.5 (down wx + diag sx),
// in doubles, the parents in order. The products of two floats are exact in
// doubles and halving is exact, so v (0.5 wx) is 0.5 v wx to the bit: the
// four-row path below gives the same values.
void across_columns(const Parents& px, const float* v, const float* across, const float* down, const float* diag,
                    std::size_t columns, float* flat_out, float* signed_out) {
    for (std::size_t i = 0; i < columns; ++i) {
        const float* pairs = px.pairs.data() + i * px.taps * 2;
        const std::size_t c0 = std::size_t(px.first[i]);
        double flat = 0.0, sig = 0.0;
        for (std::size_t q = 0; q < px.used[i]; ++q) {
            const std::size_t col = c0 + q;
            const double wx = pairs[2 * q], sx = pairs[2 * q + 1];
            flat += 0.5 * v[col] * wx + 0.5 * across[col] * sx;
            sig += 0.5 * (down[col] * wx + diag[col] * sx);
        }
        flat_out[i] = float(flat);
        signed_out[i] = float(sig);
    }
}

// Four parent rows at once, one in each vector lane: a cell's four values
// (v, across, down, diag) are kept the four rows' side by side, so a block
// column's sums read them with plain loads. Made for a few
// hundred columns at a time, which stay in cache for the sums.
struct Quad {
    std::vector<double> v;                  // per parent column from `first`, four rows
    std::vector<float> across, down, diag;  // the same, kept as the floats they are: half the stores
    std::size_t first = 0;
    explicit Quad(std::size_t cells) : v(4 * cells), across(4 * cells), down(4 * cells), diag(4 * cells) {}
};

// Block columns a quad's piece serves.
constexpr std::size_t QUAD_COLUMNS = 128;

// The halved weights of Parents, as doubles, `taps` a pixel (0 past the
// pairs it uses: such a term adds a zero, which changes no sum).
struct HalfWeights {
    std::vector<double> pairs;  // per pixel and tap: 0.5 wx, 0.5 sx
    explicit HalfWeights(const Parents& px) : pairs(px.pairs.size()) {
        for (std::size_t k = 0; k < pairs.size(); ++k) pairs[k] = 0.5 * double(px.pairs[k]);
    }
};

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i pcg_avx2(__m256i v) {
    const __m256i state = _mm256_add_epi32(_mm256_mullo_epi32(v, _mm256_set1_epi32(int(747796405u))),
                                           _mm256_set1_epi32(int(2891336453u)));
    const __m256i shift = _mm256_add_epi32(_mm256_srli_epi32(state, 28), _mm256_set1_epi32(4));
    const __m256i word = _mm256_mullo_epi32(_mm256_xor_si256(_mm256_srlv_epi32(state, shift), state),
                                            _mm256_set1_epi32(int(277803737u)));
    return _mm256_xor_si256(_mm256_srli_epi32(word, 22), word);
}

// detail_inline of eight hashes; the division by 1024 is the exact product
// by its inverse.
template <int N>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 detail_avx2(__m256i h) {
    const __m256i bits = _mm256_and_si256(_mm256_srli_epi32(h, N), _mm256_set1_epi32(0x3FF));
    const __m256 x = _mm256_mul_ps(_mm256_add_ps(_mm256_cvtepi32_ps(bits), _mm256_set1_ps(0.5f)),
                                   _mm256_set1_ps(1.0f / 1024.0f));
    return _mm256_sub_ps(_mm256_mul_ps(x, _mm256_set1_ps(3.4641016f)), _mm256_set1_ps(1.7320508f));
}

// Columns [c0, c1) of the quad of parent rows: rows[l] holds row y + l's
// parent values (columns from 0 to `cells`), colh the column hashes; columns
// from `cells` on are zeros.
[[gnu::target("avx2"), gnu::optimize("fp-contract=off")]] void quad_avx2(const float* const (&rows)[4],
                                                                        std::size_t cells, std::size_t c0,
                                                                        std::size_t c1, const std::uint32_t* colh,
                                                                        std::uint32_t y, Quad& q) {
    q.first = c0;
    const std::size_t end = std::min(c1, cells);
    double* v = q.v.data();
    float* across = q.across.data();
    float* down = q.down.data();
    float* diag = q.diag.data();
    std::size_t c = c0;
    for (; c + 4 <= end; c += 4) {
        __m128 r0 = _mm_loadu_ps(rows[0] + c), r1 = _mm_loadu_ps(rows[1] + c);
        __m128 r2 = _mm_loadu_ps(rows[2] + c), r3 = _mm_loadu_ps(rows[3] + c);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm256_storeu_pd(v + 4 * (c - c0), _mm256_cvtps_pd(r0));
        _mm256_storeu_pd(v + 4 * (c - c0) + 4, _mm256_cvtps_pd(r1));
        _mm256_storeu_pd(v + 4 * (c - c0) + 8, _mm256_cvtps_pd(r2));
        _mm256_storeu_pd(v + 4 * (c - c0) + 12, _mm256_cvtps_pd(r3));
    }
    for (; c < end; ++c)
        for (std::size_t l = 0; l < 4; ++l) v[4 * (c - c0) + l] = double(rows[l][c]);

    // Two columns of four rows a vector: lanes (c, y .. y + 3), (c + 1, y .. y + 3).
    const __m256i ys = _mm256_add_epi32(_mm256_set1_epi32(int(y)), _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3));
    c = c0;
    for (; c + 2 <= end; c += 2) {
        const __m256i h = pcg_avx2(_mm256_xor_si256(
            _mm256_set_m128i(_mm_set1_epi32(int(colh[c + 1])), _mm_set1_epi32(int(colh[c]))), ys));
        const __m256 a = detail_avx2<0>(h), d = detail_avx2<10>(h), g = detail_avx2<20>(h);
        _mm256_storeu_ps(across + 4 * (c - c0), a);
        _mm256_storeu_ps(down + 4 * (c - c0), d);
        _mm256_storeu_ps(diag + 4 * (c - c0), g);
    }
    for (; c < end; ++c)
        for (std::uint32_t l = 0; l < 4; ++l) {
            const std::uint32_t h = pcg_inline(colh[c] ^ (y + l));
            across[4 * (c - c0) + l] = detail_inline(h, 0);
            down[4 * (c - c0) + l] = detail_inline(h, 10);
            diag[4 * (c - c0) + l] = detail_inline(h, 20);
        }
    for (c = std::max(end, c0); c < c1; ++c)
        for (std::size_t l = 0; l < 4; ++l) {
            const std::size_t k = 4 * (c - c0) + l;
            v[k] = 0.0;
            across[k] = down[k] = diag[k] = 0.0f;
        }
}

// The flat and signed sums of block columns [i0, i1) of a quad's four rows
// into the rows flat[l] and sig[l]; every pixel takes all `Taps` taps.
template <std::size_t Taps>
[[gnu::target("avx2"), gnu::optimize("fp-contract=off")]] void across_quad_avx2(
    const Parents& px, const HalfWeights& hw, std::size_t taps, const Quad& q, std::size_t i0, std::size_t i1,
    float* const (&flat)[4], float* const (&sig)[4]) {
    const std::size_t n = Taps ? Taps : taps;
    const double* __restrict v = q.v.data();
    const float* __restrict across = q.across.data();
    const float* __restrict down = q.down.data();
    const float* __restrict diag = q.diag.data();
    const double* __restrict weights = hw.pairs.data();
    const std::int64_t* __restrict first = px.first.data();
    const std::int64_t origin = std::int64_t(q.first);
    // Block column i's sums of the four rows.
    auto column = [&](std::size_t i, __m128& f, __m128& g) KV_LAMBDA_AVX2 {
        const std::size_t c0 = std::size_t(first[i] - origin);
        const double* w = weights + 2 * i * n;
        __m256d fa = _mm256_setzero_pd(), sa = _mm256_setzero_pd();
        for (std::size_t t = 0; t < n; ++t) {
            const std::size_t at = 4 * (c0 + t);
            const __m256d wf = _mm256_broadcast_sd(w + 2 * t), ws = _mm256_broadcast_sd(w + 2 * t + 1);
            fa = _mm256_add_pd(fa, _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(v + at), wf),
                                                 _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(across + at)), ws)));
            sa = _mm256_add_pd(sa, _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(down + at)), wf),
                                                 _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(diag + at)), ws)));
        }
        f = _mm256_cvtpd_ps(fa);
        g = _mm256_cvtpd_ps(sa);
    };
    std::size_t i = i0;
    for (; i + 4 <= i1; i += 4) {
        __m128 f0, f1, f2, f3, g0, g1, g2, g3;
        column(i, f0, g0);
        column(i + 1, f1, g1);
        column(i + 2, f2, g2);
        column(i + 3, f3, g3);
        _MM_TRANSPOSE4_PS(f0, f1, f2, f3);
        _MM_TRANSPOSE4_PS(g0, g1, g2, g3);
        _mm_storeu_ps(flat[0] + i, f0);
        _mm_storeu_ps(flat[1] + i, f1);
        _mm_storeu_ps(flat[2] + i, f2);
        _mm_storeu_ps(flat[3] + i, f3);
        _mm_storeu_ps(sig[0] + i, g0);
        _mm_storeu_ps(sig[1] + i, g1);
        _mm_storeu_ps(sig[2] + i, g2);
        _mm_storeu_ps(sig[3] + i, g3);
    }
    for (; i < i1; ++i) {
        __m128 f, g;
        column(i, f, g);
        alignas(16) float fs[4], gs[4];
        _mm_store_ps(fs, f);
        _mm_store_ps(gs, g);
        for (std::size_t l = 0; l < 4; ++l) {
            flat[l][i] = fs[l];
            sig[l][i] = gs[l];
        }
    }
}

// Parent rows y .. y + 3, whose values are rows[l] (a row past the block's
// repeats its last; it is never read), across into the rows flat[l] and
// sig[l], a piece of columns at a time.
[[gnu::target("avx2")]] void across_rows_avx2(const float* const (&rows)[4], std::size_t cells,
                                              const std::uint32_t* colh, std::uint32_t y, const Parents& px,
                                              const HalfWeights& hw, std::size_t columns, Quad& q,
                                              float* const (&flat)[4], float* const (&sig)[4]) {
    const std::size_t taps = px.taps;
    for (std::size_t i0 = 0; i0 < columns; i0 += QUAD_COLUMNS) {
        const std::size_t i1 = std::min(columns, i0 + QUAD_COLUMNS);
        const std::size_t c0 = std::size_t(px.first[i0]), c1 = std::size_t(px.first[i1 - 1]) + taps;
        quad_avx2(rows, cells, c0, c1, colh, y, q);
        switch (taps) {
            case 2: across_quad_avx2<2>(px, hw, taps, q, i0, i1, flat, sig); break;
            case 3: across_quad_avx2<3>(px, hw, taps, q, i0, i1, flat, sig); break;
            default: across_quad_avx2<0>(px, hw, taps, q, i0, i1, flat, sig); break;
        }
    }
}

// The most parent columns a piece of QUAD_COLUMNS block columns reads.
std::size_t quad_cells(const Parents& px, std::size_t columns) {
    std::size_t most = 0;
    for (std::size_t i0 = 0; i0 < columns; i0 += QUAD_COLUMNS) {
        const std::size_t i1 = std::min(columns, i0 + QUAD_COLUMNS);
        most = std::max(most, std::size_t(px.first[i1 - 1] - px.first[i0]) + px.taps);
    }
    return most;
}

// One resampled block row: the sum over its `used` parent rows (the flat and
// signed sums of each) of a flat + b signed, in doubles, the parent rows in
// order; `pairs` holds the rows' (a, b).
void down_row_plain(const float* pairs, std::size_t used, const float* const* flat, const float* const* sig,
                    std::size_t bw, float* out) {
    for (std::size_t i = 0; i < bw; ++i) {
        double sum = 0.0;
        for (std::size_t p = 0; p < used; ++p)
            sum += double(pairs[2 * p]) * double(flat[p][i]) + double(pairs[2 * p + 1]) * double(sig[p][i]);
        out[i] = float(sum);
    }
}

template <std::size_t Used>
[[gnu::target("avx2"), gnu::optimize("fp-contract=off"), gnu::always_inline]] inline void down_columns_avx2(
    const float* pairs, std::size_t used, const float* const* flat, const float* const* sig, std::size_t bw,
    float* out) {
    constexpr std::size_t MOST = 4;
    const std::size_t n = Used ? Used : used;
    __m256d a[MOST], b[MOST];
    for (std::size_t p = 0; p < n && p < MOST; ++p) {
        a[p] = _mm256_set1_pd(double(pairs[2 * p]));
        b[p] = _mm256_set1_pd(double(pairs[2 * p + 1]));
    }
    std::size_t i = 0;
    if (n <= MOST) {
        for (; i + 4 <= bw; i += 4) {
            __m256d sum = _mm256_setzero_pd();
            for (std::size_t p = 0; p < n; ++p) {
                const __m256d f = _mm256_cvtps_pd(_mm_loadu_ps(flat[p] + i));
                const __m256d g = _mm256_cvtps_pd(_mm_loadu_ps(sig[p] + i));
                sum = _mm256_add_pd(sum, _mm256_add_pd(_mm256_mul_pd(a[p], f), _mm256_mul_pd(b[p], g)));
            }
            _mm_storeu_ps(out + i, _mm256_cvtpd_ps(sum));
        }
    }
    for (; i < bw; ++i) {
        double sum = 0.0;
        for (std::size_t p = 0; p < n; ++p)
            sum += double(pairs[2 * p]) * double(flat[p][i]) + double(pairs[2 * p + 1]) * double(sig[p][i]);
        out[i] = float(sum);
    }
}

[[gnu::target("avx2")]] void down_row_avx2(const float* pairs, std::size_t used, const float* const* flat,
                                           const float* const* sig, std::size_t bw, float* out) {
    switch (used) {
        case 1: down_columns_avx2<1>(pairs, used, flat, sig, bw, out); break;
        case 2: down_columns_avx2<2>(pairs, used, flat, sig, bw, out); break;
        case 3: down_columns_avx2<3>(pairs, used, flat, sig, bw, out); break;
        default: down_columns_avx2<0>(pairs, used, flat, sig, bw, out); break;
    }
}

// Whitening of three block rows into an output row: the 3 × 3 filter
// (-rho/2, 1, -rho/2) on both axes, then the axes' gains.
void whiten_row_plain(const float (&t)[3], const float* const (&rows)[3], const float* gains, float gy,
                      std::size_t width, float* o) {
    for (std::size_t i = 0; i < width; ++i) {
        float acc = 0.0f;
        for (int b = 0; b < 3; ++b)
            for (int a = 0; a < 3; ++a) acc += t[b] * t[a] * rows[b][i + std::size_t(a)];
        o[i] = gains[i] * gy * acc;
    }
}

[[gnu::target("avx2"), gnu::optimize("fp-contract=off")]] void whiten_row_avx2(const float (&t)[3],
                                                                               const float* const (&rows)[3],
                                                                               const float* gains, float gy,
                                                                               std::size_t width, float* o) {
    __m256 c[3][3];
    for (int b = 0; b < 3; ++b)
        for (int a = 0; a < 3; ++a) c[b][a] = _mm256_set1_ps(t[b] * t[a]);
    const __m256 vy = _mm256_set1_ps(gy);
    std::size_t i = 0;
    for (; i + 8 <= width; i += 8) {
        __m256 acc = _mm256_setzero_ps();
        for (int b = 0; b < 3; ++b)
            for (int a = 0; a < 3; ++a)
                acc = _mm256_add_ps(acc, _mm256_mul_ps(c[b][a], _mm256_loadu_ps(rows[b] + i + std::size_t(a))));
        _mm256_storeu_ps(o + i, _mm256_mul_ps(_mm256_mul_ps(_mm256_loadu_ps(gains + i), vy), acc));
    }
    for (; i < width; ++i) {
        float acc = 0.0f;
        for (int b = 0; b < 3; ++b)
            for (int a = 0; a < 3; ++a) acc += t[b] * t[a] * rows[b][i + std::size_t(a)];
        o[i] = gains[i] * gy * acc;
    }
}

// The parent cells of a resampled block, a row at a time: made a pair of
// rows at a time from their own parents (`last`) into a ring of rows the
// task keeps, or read from a plane of them all (`plane`, where the parents'
// parents would be the root's). A row stays while fewer than RING − 4 rows
// after it have been asked for.
class ParentRows {
public:
    static constexpr std::size_t RING = 8;
    ParentRows(const LastLevel* last, const float* plane, std::size_t width)
        : last_(last), plane_(plane), width_(width) {
        if (last_) {
            ring_.resize(RING * width);
            held_.fill(SIZE_MAX);
        }
    }
    // Row r of the block's parent cells.
    const float* row(std::size_t r) {
        if (!last_) return plane_ + r * width_;
        if (held_[r % RING] != r) {
            const std::size_t phase = std::size_t(last_->cr.y0 & 1);
            const std::size_t m = (r + phase) / 2;
            const std::size_t top = 2 * m;  // + phase rows: the pair's top row is top − phase
            float* rows[2] = {nullptr, nullptr};
            for (std::size_t b = 0; b < 2; ++b) {
                if (top + b < phase) continue;
                const std::size_t k = top + b - phase;
                if (k >= last_->cr.height) continue;
                rows[b] = ring_.data() + (k % RING) * width_;
                held_[k % RING] = k;
            }
            last_level_pair(last_, m, 0, width_, rows[0], rows[1]);
        }
        return ring_.data() + (r % RING) * width_;
    }

private:
    const LastLevel* last_;
    const float* plane_;
    std::size_t width_;
    std::vector<float> ring_;
    std::array<std::size_t, RING> held_{};
};

}  // namespace

std::vector<std::uint32_t> column_hashes(const Region& pr, std::uint32_t s) {
    std::vector<std::uint32_t> h(std::size_t(pr.width));
    for (std::size_t i = 0; i < h.size(); ++i)
        h[i] = pcg_inline(s ^ std::uint32_t(std::uint64_t(pr.x0 + std::int64_t(i))));
    return h;
}

namespace {

// Refines the parent plane `pv` of region `pr` into the child region `cr`;
// tasks split the parent rows.
noise::Buffer refine(const noise::Buffer& pv, const Region& pr, const Region& cr, std::uint32_t s) {
    noise::Buffer out(std::size_t(cr.width * cr.height));
    const std::vector<std::uint32_t> colh = column_hashes(pr, s);
    const int wide = vector_width();
    parallel::rows(pr.height, 2 * cr.width, [&](std::size_t r0, std::size_t r1) {
        if (wide == 2)
            refine_rows_avx512(pv.data(), colh.data(), pr, cr, out.data(), r0, r1);
        else if (wide == 1)
            refine_rows_avx2(pv.data(), colh.data(), pr, cr, out.data(), r0, r1);
        else
            refine_rows_plain(pv.data(), colh.data(), pr, cr, out.data(), r0, r1);
    });
    return out;
}

}  // namespace

std::uint32_t pcg(std::uint32_t v) {
    const std::uint32_t state = v * 747796405u + 2891336453u;
    const std::uint32_t word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
    return (word >> 22u) ^ word;
}

std::uint32_t cell_hash(std::int64_t x, std::int64_t y, std::uint32_t seed) {
    return pcg(pcg(seed ^ std::uint32_t(std::uint64_t(x))) ^ std::uint32_t(std::uint64_t(y)));
}

std::uint32_t level_seed(std::uint32_t seed, int level) {
    return pcg(seed ^ pcg(std::uint32_t(level + 64) ^ 0x6C617474u));
}

namespace {

// The mean overlap of neighbouring pixels' weights, over the first 4096
// pixels; worked out once per ratio, as every grain field of a view asks for it.
double overlap_of(const Lattice& l) {
    struct Known {
        std::uint64_t num, den;
        double rho;
    };
    static std::mutex* mutex = new std::mutex();  // never destroyed: renders may run during exit
    static auto* known = new std::vector<Known>();
    {
        std::lock_guard lock(*mutex);
        for (const Known& k : *known)
            if (k.num == l.num && k.den == l.den) return k.rho;
    }
    double sum = 0.0;
    for (std::int64_t i = 0; i < 4096; ++i) {
        const auto [f0, w0] = l.cover(i);
        const auto [f1, w1] = l.cover(i + 1);
        for (std::size_t t = 0; t < w0.size(); ++t) {
            const std::int64_t cell = f0 + std::int64_t(t);
            const std::int64_t u = cell - f1;
            if (u >= 0 && u < std::int64_t(w1.size())) sum += w0[t] * w1[std::size_t(u)];
        }
    }
    const double rho = sum / 4096.0;
    std::lock_guard lock(*mutex);
    if (known->size() >= 16) known->erase(known->begin());
    known->push_back({l.num, l.den, rho});
    return rho;
}

}  // namespace

Lattice Lattice::new_(std::uint64_t full, std::uint64_t size) {
    const std::uint64_t a = std::max<std::uint64_t>(full, 1);
    const std::uint64_t b = std::max<std::uint64_t>(size, 1);
    int e = 0;
    bool exact = false;
    const std::uint64_t hi = std::max(a, b), lo = std::min(a, b);
    if (hi % lo == 0 && power_of_two(hi / lo)) {
        const int k = log2_exact(hi / lo);
        const int cand = a >= b ? k : -k;
        if (cand >= kFinestLevel && cand <= kRootLevel) {
            e = cand;
            exact = true;
        }
    }
    if (!exact) {
        const double r = double(a) / double(b);
        e = int(std::floor(std::log2(r)));
        if (r >= 2.0) e -= 1;
        e = std::clamp(e, kFinestLevel, kRootLevel - 1);
    }
    Lattice l;
    l.level = e;
    l.num = a << std::max(-e, 0);
    l.den = b << std::max(e, 0);
    l.rho = l.num != l.den ? overlap_of(l) : 0.0;
    return l;
}

namespace {

// The cells pixel i covers at `l`'s level: the first, and the last.
std::pair<i128, i128> covered(const Lattice& l, std::int64_t i) {
    const i128 n = i128(l.num), d = i128(l.den);
    return {floor_div(i128(i) * n, d), floor_div((i128(i) + 1) * n - 1, d)};
}

// Lattice::cover's weights of pixel i into w[0 .. last − first]; gives the
// first cell.
std::int64_t cover_into(const Lattice& l, std::int64_t i, double* w) {
    const i128 n = i128(l.num), d = i128(l.den);
    const i128 lo = i128(i) * n;
    const i128 hi = (i128(i) + 1) * n;
    const auto [first, last] = covered(l, i);
    double norm = 0.0;
    for (i128 j = first; j <= last; ++j) {
        const i128 overlap = std::min(hi, (j + 1) * d) - std::max(lo, j * d);
        const double v = double(overlap);
        w[std::size_t(j - first)] = v;
        norm += v * v;
    }
    norm = std::sqrt(norm);
    for (i128 j = first; j <= last; ++j) w[std::size_t(j - first)] /= norm;
    return std::int64_t(first);
}

// Pixels [0, n) of an axis in tasks of this many.
constexpr std::size_t AXIS_GRAIN = 256;

}  // namespace

std::pair<std::int64_t, std::vector<double>> Lattice::cover(std::int64_t i) const {
    const auto [first, last] = covered(*this, i);
    std::vector<double> w(std::size_t(last - first + 1));
    cover_into(*this, i, w.data());
    return {std::int64_t(first), std::move(w)};
}

Axis Lattice::axis(std::int64_t start, std::uint64_t count) const {
    Axis ax;
    if (num == den) {
        ax.start = start;
        ax.span = count;
        ax.taps = 1;
        ax.first.resize(count);
        for (std::uint64_t p = 0; p < count; ++p) ax.first[p] = std::int64_t(p);
        ax.weights.assign(count, 1.0f);
        ax.gains.assign(count, 1.0f);
        return ax;
    }
    // Every pixel's cover is its own: they are worked out in parallel, first
    // how many cells each covers, then the weights into rows of `taps`.
    const std::size_t n = std::size_t(count) + 2;
    std::vector<std::int64_t> firsts(n);
    std::vector<std::size_t> sizes(n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, AXIS_GRAIN), [&](const auto& r) {
        for (std::size_t p = r.begin(); p < r.end(); ++p) {
            const auto [first, last] = covered(*this, start - 1 + std::int64_t(p));
            firsts[p] = std::int64_t(first);
            sizes[p] = std::size_t(last - first + 1);
        }
    });
    const std::size_t taps = std::max<std::size_t>(1, *std::max_element(sizes.begin(), sizes.end()));
    std::vector<double> weights(n * taps, 0.0);
    ax.taps = taps;
    ax.start = firsts.front();
    ax.first.resize(n);
    ax.weights.assign(n * taps, 0.0f);
    ax.gains.resize(count);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, AXIS_GRAIN), [&](const auto& r) {
        for (std::size_t p = r.begin(); p < r.end(); ++p) {
            cover_into(*this, start - 1 + std::int64_t(p), weights.data() + p * taps);
            ax.first[p] = firsts[p] - ax.start;
            for (std::size_t t = 0; t < sizes[p]; ++t) ax.weights[p * taps + t] = float(weights[p * taps + t]);
        }
    });
    ax.span = std::uint64_t(std::int64_t(taps) + firsts.back() - ax.start);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, std::size_t(count), AXIS_GRAIN), [&](const auto& r) {
        std::vector<double> h;
        for (std::size_t p = r.begin(); p < r.end(); ++p) {
            const double* l = weights.data() + p * taps;
            const double* c = weights.data() + (p + 1) * taps;
            const double* rt = weights.data() + (p + 2) * taps;
            const std::int64_t base = firsts[p];
            const std::int64_t end = firsts[p + 2] + std::int64_t(sizes[p + 2]);
            h.assign(std::size_t(end - base), 0.0);
            for (std::size_t t = 0; t < sizes[p]; ++t) h[t] += -rho / 2.0 * l[t];
            for (std::size_t t = 0; t < sizes[p + 1]; ++t) h[std::size_t(firsts[p + 1] - base) + t] += c[t];
            for (std::size_t t = 0; t < sizes[p + 2]; ++t) h[std::size_t(firsts[p + 2] - base) + t] += -rho / 2.0 * rt[t];
            double norm = 0.0;
            for (double v : h) norm += v * v;
            ax.gains[p] = float(1.0 / std::sqrt(norm));
        }
    });
    return ax;
}

Parents Axis::parents() const {
    Parents pt;
    const std::size_t n = first.size();
    std::vector<std::int64_t> firsts(n);
    std::size_t most = 1;
    for (std::size_t p = 0; p < n; ++p) {
        const std::int64_t c = start + first[p];
        const std::int64_t fp = c >> 1;
        const std::int64_t lp = (c + std::int64_t(taps) - 1) >> 1;
        firsts[p] = fp;
        most = std::max(most, std::size_t(lp - fp + 1));
    }
    pt.taps = most;
    pt.first.resize(n);
    pt.pairs.assign(n * most * 2, 0.0f);
    pt.used.assign(n, 0);
    for (std::size_t p = 0; p < n; ++p) {
        const std::int64_t c = start + first[p];
        float* pairs = pt.pairs.data() + p * most * 2;
        for (std::size_t t = 0; t < taps; ++t) {
            const std::int64_t v = c + std::int64_t(t);
            const float w = weights[p * taps + t];
            const std::size_t q = std::size_t((v >> 1) - firsts[p]);
            pairs[2 * q] += w;
            pairs[2 * q + 1] += (v & 1) ? -w : w;
        }
        std::uint32_t used = 0;
        while (used < most && !(pairs[2 * used] == 0.0f && pairs[2 * used + 1] == 0.0f)) ++used;
        pt.used[p] = used;
        pt.first[p] = firsts[p] - (start >> 1);
    }
    return pt;
}

std::vector<std::pair<int, Region>> levels(int level, const Region& region) {
    std::vector<std::pair<int, Region>> out{{level, region}};
    while (out.back().first <= kRootLevel - 1)
        out.emplace_back(out.back().first + 1, parent_region(out.back().second));
    std::reverse(out.begin(), out.end());
    return out;
}

noise::Buffer cells(int level, const Region& region, std::uint32_t seed) {
    if (region.width == 0 || region.height == 0) return {};
    const auto chain = levels(level, region);
    const Region& root = chain.front().second;
    const std::uint32_t rs = level_seed(seed, kRootLevel + 1);
    noise::Buffer values(std::size_t(root.width * root.height));
    parallel::rows(root.height, root.width, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t j = y0; j < y1; ++j)
            for (std::size_t i = 0; i < root.width; ++i)
                values[j * root.width + i] =
                    root_value(cell_hash(root.x0 + std::int64_t(i), root.y0 + std::int64_t(j), rs));
    });
    for (std::size_t k = 1; k < chain.size(); ++k) {
        const auto& [lev, reg] = chain[k];
        values = refine(values, chain[k - 1].second, reg, level_seed(seed, lev + 1));
    }
    return values;
}

noise::Buffer white(const Lattice& lattice, std::int64_t x, std::int64_t y,
                         std::uint64_t width, std::uint64_t height, std::uint32_t seed) {
    if (width == 0 || height == 0) return {};
    Axis ax, ay;
    tbb::parallel_invoke([&] { ax = lattice.axis(x, width); }, [&] { ay = lattice.axis(y, height); });
    if (lattice.num == lattice.den)
        return cells(lattice.level, Region{ax.start, ay.start, ax.span, ay.span}, seed);

    const Region pr = parent_region(Region{ax.start, ay.start, ax.span, ay.span});
    const std::uint32_t s = level_seed(seed, lattice.level + 1);
    const bool wide = vector_width() >= 1;
    // The parent cells' own parents (or, below the root, the parent cells
    // themselves), and beside them the tables of both axes.
    noise::Buffer pv;
    std::optional<LastLevel> last;
    Parents px, py;
    std::vector<std::uint32_t> colh;
    std::optional<HalfWeights> hw;
    tbb::parallel_invoke([&] {
                             if (lattice.level + 1 < kRootLevel) {
                                 LastLevel l;
                                 l.cr = pr;
                                 l.pr = parent_region(pr);
                                 l.parent = cells(lattice.level + 2, l.pr, seed);
                                 l.seed = level_seed(seed, lattice.level + 2);
                                 l.columns = column_hashes(l.pr, l.seed);
                                 last = std::move(l);
                             } else {
                                 pv = cells(lattice.level + 1, pr, seed);
                             }
                         },
                         [&] {
                             px = ax.parents();
                             if (wide) hw.emplace(px);
                         },
                         [&] {
                             py = ay.parents();
                             colh = column_hashes(pr, s);
                         });
    const std::size_t bw = std::size_t(width) + 2;
    const std::size_t prw = std::size_t(pr.width);
    const float t[3] = {float(-lattice.rho / 2.0), 1.0f, float(-lattice.rho / 2.0)};
    const std::size_t w = std::size_t(width);
    // Parent rows kept: those a block row reads, and the rest of a quad.
    const std::size_t keep = py.taps + (wide ? 4 : 0);
    noise::Buffer out(w * std::size_t(height));

    // Each task makes its output rows from the top down, each row in cache
    // through three steps, with no plane between them: across the parent
    // rows (per parent row and block column the flat and signed sums of the
    // last level's cells, which are never stored; four rows at a time where
    // vectors are), down the block rows (the resampled block R of
    // (width + 2) × (height + 2)), and the whitening, which decorrelates
    // neighbours that share cells by (-rho/2, 1, -rho/2). A task's first rows
    // repeat a few of its neighbour's parent and block rows; every row is
    // made the same way in any task.
    const std::size_t grain = std::max<std::size_t>(48, 32768 / std::max<std::size_t>(w, 1));
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, std::size_t(height), grain), [&](const auto& range) {
        const std::size_t r0 = range.begin(), r1 = range.end();
        std::optional<Quad> quad;
        std::vector<float> across, down, diag;
        if (wide)
            quad.emplace(quad_cells(px, bw));
        else
            across.resize(prw), down.resize(prw), diag.resize(prw);
        std::vector<float> flat(keep * bw), sig(keep * bw), block(3 * bw);
        std::vector<const float*> flat_rows(keep), sig_rows(keep);
        ParentRows parents(last ? &*last : nullptr, pv.data(), prw);
        const std::size_t last_row = std::size_t(pr.height) - 1;
        auto slot = [&](std::vector<float>& rows, std::size_t r) { return rows.data() + (r % keep) * bw; };
        std::size_t next = std::size_t(py.first[r0]);  // the next parent row to make
        for (std::size_t j = r0; j < r1 + 2; ++j) {
            const std::size_t lo = std::size_t(py.first[j]), used = py.used[j];
            next = std::max(next, lo);
            while (next < lo + used) {
                const std::uint32_t prow = std::uint32_t(std::uint64_t(pr.y0 + std::int64_t(next)));
                if (wide) {
                    float* const f[4] = {slot(flat, next), slot(flat, next + 1), slot(flat, next + 2), slot(flat, next + 3)};
                    float* const g[4] = {slot(sig, next), slot(sig, next + 1), slot(sig, next + 2), slot(sig, next + 3)};
                    const float* const rows[4] = {parents.row(std::min(next, last_row)),
                                                  parents.row(std::min(next + 1, last_row)),
                                                  parents.row(std::min(next + 2, last_row)),
                                                  parents.row(std::min(next + 3, last_row))};
                    across_rows_avx2(rows, prw, colh.data(), prow, px, *hw, bw, *quad, f, g);
                    next += 4;
                } else {
                    details_body(colh.data(), prow, prw, across.data(), down.data(), diag.data());
                    across_columns(px, parents.row(next), across.data(), down.data(), diag.data(), bw,
                                   slot(flat, next), slot(sig, next));
                    next += 1;
                }
            }
            for (std::size_t p = 0; p < used; ++p) {
                flat_rows[p] = slot(flat, lo + p);
                sig_rows[p] = slot(sig, lo + p);
            }
            const float* pairs = py.pairs.data() + j * py.taps * 2;
            float* row = block.data() + (j % 3) * bw;
            if (wide)
                down_row_avx2(pairs, used, flat_rows.data(), sig_rows.data(), bw, row);
            else
                down_row_plain(pairs, used, flat_rows.data(), sig_rows.data(), bw, row);
            if (j < r0 + 2) continue;
            const std::size_t k = j - 2;  // the output row block rows k .. k + 2 make
            const float* const rows[3] = {block.data() + (k % 3) * bw, block.data() + ((k + 1) % 3) * bw,
                                          block.data() + ((k + 2) % 3) * bw};
            float* o = out.data() + k * w;
            if (wide)
                whiten_row_avx2(t, rows, ax.gains.data(), ay.gains[k], w, o);
            else
                whiten_row_plain(t, rows, ax.gains.data(), ay.gains[k], w, o);
        }
    });
    return out;
}

std::optional<LastLevel> white_last_level(const Lattice& lattice, std::int64_t x, std::int64_t y,
                                          std::uint64_t width, std::uint64_t height, std::uint32_t seed) {
    if (width == 0 || height == 0 || lattice.num != lattice.den || lattice.level >= kRootLevel) return std::nullopt;
    LastLevel l;
    l.cr = Region{x, y, width, height};
    l.pr = parent_region(l.cr);
    l.parent = cells(lattice.level + 1, l.pr, seed);
    l.seed = level_seed(seed, lattice.level + 1);
    l.columns = column_hashes(l.pr, l.seed);
    return l;
}

void last_level_pair(const void* last, std::size_t m, std::size_t c0, std::size_t c1, float* top, float* bottom) {
    const LastLevel& l = *static_cast<const LastLevel*>(last);
    assert(c0 < c1 && c1 <= l.cr.width && "columns outside the block");
    Region cr = l.cr;
    cr.x0 += std::int64_t(c0);
    cr.width = c1 - c0;
    switch (vector_width()) {
        case 2: refine_pair_avx512(l.parent.data(), l.columns.data(), l.pr, cr, m, top, bottom); break;
        case 1: refine_pair_avx2(l.parent.data(), l.columns.data(), l.pr, cr, m, top, bottom); break;
        default: refine_pair_plain(l.parent.data(), l.columns.data(), l.pr, cr, m, top, bottom); break;
    }
}

}  // namespace film::grain::lattice
