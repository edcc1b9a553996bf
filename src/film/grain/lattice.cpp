#include "film/grain/lattice.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "film/grain/parallel.hpp"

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
template <bool Top, bool Bottom>
[[gnu::always_inline]] inline void refine_span(const float* __restrict prow, const std::uint32_t* __restrict colh,
                                               std::uint32_t y, std::size_t n, float* __restrict top,
                                               float* __restrict bottom) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t h = pcg_inline(colh[i] ^ y);
        const float across = detail_inline(h, 0), down = detail_inline(h, 10), diag = detail_inline(h, 20);
        const float half = 0.5f * prow[i];
        if constexpr (Top) {
            top[2 * i] = half + 0.5f * (across + down + diag);
            top[2 * i + 1] = half + 0.5f * (-across + down + -diag);
        }
        if constexpr (Bottom) {
            bottom[2 * i] = half + 0.5f * (across + -down + -diag);
            bottom[2 * i + 1] = half + 0.5f * (-across + -down + diag);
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

[[gnu::target("avx512f,prefer-vector-width=512"), gnu::optimize("fp-contract=off")]] void refine_rows_avx512(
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

[[gnu::target("avx512f,prefer-vector-width=512"), gnu::optimize("fp-contract=off")]] void refine_pair_avx512(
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
    static const int w = __builtin_cpu_supports("avx512f") ? 2 : __builtin_cpu_supports("avx2") ? 1 : 0;
    return w;
}

// The three detail values of cells x .. x + n − 1 of row y (column and row
// bits as the hash takes them).
[[gnu::always_inline]] inline void details_body(std::uint32_t x, std::uint32_t y, std::uint32_t s, std::size_t n,
                                                float* __restrict across, float* __restrict down,
                                                float* __restrict diag) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t h = pcg_inline(pcg_inline(s ^ (x + std::uint32_t(i))) ^ y);
        across[i] = detail_inline(h, 0);
        down[i] = detail_inline(h, 10);
        diag[i] = detail_inline(h, 20);
    }
}

[[gnu::target("avx2")]] void details_avx2(std::uint32_t x, std::uint32_t y, std::uint32_t s, std::size_t n,
                                          float* across, float* down, float* diag) {
    details_body(x, y, s, n, across, down, diag);
}

[[gnu::target("avx512f,prefer-vector-width=512"), gnu::optimize("fp-contract=off")]] void details_avx512(
    std::uint32_t x, std::uint32_t y, std::uint32_t s, std::size_t n, float* across, float* down, float* diag) {
    details_body(x, y, s, n, across, down, diag);
}

void details(std::uint32_t x, std::uint32_t y, std::uint32_t s, std::size_t n, float* across, float* down,
             float* diag) {
    switch (vector_width()) {
        case 2: details_avx512(x, y, s, n, across, down, diag); break;
        case 1: details_avx2(x, y, s, n, across, down, diag); break;
        default: details_body(x, y, s, n, across, down, diag); break;
    }
}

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
    l.rho = 0.0;
    if (l.num != l.den) {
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
        l.rho = sum / 4096.0;
    }
    return l;
}

std::pair<std::int64_t, std::vector<double>> Lattice::cover(std::int64_t i) const {
    const i128 n = i128(num), d = i128(den);
    const i128 lo = i128(i) * n;
    const i128 hi = (i128(i) + 1) * n;
    const i128 first = floor_div(lo, d);
    const i128 last = floor_div(hi - 1, d);
    std::vector<double> w(std::size_t(last - first + 1));
    double norm = 0.0;
    for (i128 j = first; j <= last; ++j) {
        const i128 overlap = std::min(hi, (j + 1) * d) - std::max(lo, j * d);
        const double v = double(overlap);
        w[std::size_t(j - first)] = v;
        norm += v * v;
    }
    norm = std::sqrt(norm);
    for (double& v : w) v /= norm;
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
    const std::size_t n = std::size_t(count) + 2;
    std::vector<std::pair<std::int64_t, std::vector<double>>> covers;
    covers.reserve(n);
    for (std::size_t p = 0; p < n; ++p) covers.push_back(cover(start - 1 + std::int64_t(p)));
    std::size_t taps = 1;
    for (const auto& c : covers) taps = std::max(taps, c.second.size());
    ax.taps = taps;
    ax.start = covers.front().first;
    ax.first.resize(n);
    ax.weights.assign(n * taps, 0.0f);
    for (std::size_t p = 0; p < n; ++p) {
        ax.first[p] = covers[p].first - ax.start;
        for (std::size_t t = 0; t < covers[p].second.size(); ++t)
            ax.weights[p * taps + t] = float(covers[p].second[t]);
    }
    ax.span = std::uint64_t(std::int64_t(taps) + covers.back().first - ax.start);
    ax.gains.resize(count);
    std::vector<double> h;
    for (std::size_t p = 0; p < count; ++p) {
        const auto& l = covers[p];
        const auto& c = covers[p + 1];
        const auto& r = covers[p + 2];
        const std::int64_t base = l.first;
        const std::int64_t end = r.first + std::int64_t(r.second.size());
        h.assign(std::size_t(end - base), 0.0);
        for (std::size_t t = 0; t < l.second.size(); ++t) h[t] += -rho / 2.0 * l.second[t];
        for (std::size_t t = 0; t < c.second.size(); ++t)
            h[std::size_t(c.first - base) + t] += c.second[t];
        for (std::size_t t = 0; t < r.second.size(); ++t)
            h[std::size_t(r.first - base) + t] += -rho / 2.0 * r.second[t];
        double norm = 0.0;
        for (double v : h) norm += v * v;
        ax.gains[p] = float(1.0 / std::sqrt(norm));
    }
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
    const Axis ax = lattice.axis(x, width);
    const Axis ay = lattice.axis(y, height);
    if (lattice.num == lattice.den)
        return cells(lattice.level, Region{ax.start, ay.start, ax.span, ay.span}, seed);

    const Region pr = parent_region(Region{ax.start, ay.start, ax.span, ay.span});
    const noise::Buffer pv = cells(lattice.level + 1, pr, seed);
    const std::uint32_t s = level_seed(seed, lattice.level + 1);
    const Parents px = ax.parents();
    const Parents py = ay.parents();
    const std::size_t bw = std::size_t(width) + 2;
    const std::size_t bh = std::size_t(height) + 2;

    // Across the parent rows: per parent row and block column, the flat and
    // signed sums of the last level's cells, which are never stored.
    const std::size_t prw = std::size_t(pr.width);
    noise::Buffer hflat(std::size_t(pr.height) * bw), hsigned(std::size_t(pr.height) * bw);
    parallel::rows(pr.height, bw * px.taps, [&](std::size_t r0, std::size_t r1) {
        std::vector<float> across(prw), down(prw), diag(prw);
        for (std::size_t pj = r0; pj < r1; ++pj) {
            const std::int64_t prow = pr.y0 + std::int64_t(pj);
            details(std::uint32_t(std::uint64_t(pr.x0)), std::uint32_t(std::uint64_t(prow)), s, prw, across.data(),
                    down.data(), diag.data());
            const float* vrow = pv.data() + pj * prw;
            for (std::size_t i = 0; i < bw; ++i) {
                const float* pairs = px.pairs.data() + i * px.taps * 2;
                const std::size_t c0 = std::size_t(px.first[i]);
                double flat = 0.0, sig = 0.0;
                for (std::size_t q = 0; q < px.used[i]; ++q) {
                    const std::size_t col = c0 + q;
                    const double wx = pairs[2 * q], sx = pairs[2 * q + 1];
                    flat += 0.5 * vrow[col] * wx + 0.5 * across[col] * sx;
                    sig += 0.5 * (down[col] * wx + diag[col] * sx);
                }
                hflat[pj * bw + i] = float(flat);
                hsigned[pj * bw + i] = float(sig);
            }
        }
    });

    // Down the block rows: the resampled block R of (width + 2) × (height + 2).
    // A row's sums are kept in doubles across the row, one parent row at a
    // time (the parents in order for each pixel, so the same sums as a pixel
    // at a time), which lets the loop over the row run in vectors.
    noise::Buffer rs(bh * bw);
    parallel::rows(bh, bw, [&](std::size_t r0, std::size_t r1) {
        std::vector<double> acc(bw);
        for (std::size_t j = r0; j < r1; ++j) {
            float* out = rs.data() + j * bw;
            const float* pairs = py.pairs.data() + j * py.taps * 2;
            std::fill(acc.begin(), acc.end(), 0.0);
            for (std::size_t p = 0; p < py.used[j]; ++p) {
                const std::size_t row = std::size_t(py.first[j] + std::int64_t(p));
                const double a = double(pairs[2 * p]), b = double(pairs[2 * p + 1]);
                const float* __restrict hf = hflat.data() + row * bw;
                const float* __restrict hs = hsigned.data() + row * bw;
                double* __restrict sum = acc.data();
                for (std::size_t i = 0; i < bw; ++i) sum[i] += a * double(hf[i]) + b * double(hs[i]);
            }
            for (std::size_t i = 0; i < bw; ++i) out[i] = float(acc[i]);
        }
    });

    // Whitening: neighbours that share cells are decorrelated by (-rho/2, 1, -rho/2).
    const float t[3] = {float(-lattice.rho / 2.0), 1.0f, float(-lattice.rho / 2.0)};
    noise::Buffer out(std::size_t(width * height));
    parallel::rows(height, width, [&](std::size_t r0, std::size_t r1) {
        for (std::size_t j = r0; j < r1; ++j) {
            const float gy = ay.gains[j];
            float* o = out.data() + j * std::size_t(width);
            for (std::size_t i = 0; i < width; ++i) {
                float acc = 0.0f;
                for (int b = 0; b < 3; ++b)
                    for (int a = 0; a < 3; ++a) acc += t[b] * t[a] * rs[(j + b) * bw + i + a];
                o[i] = ax.gains[i] * gy * acc;
            }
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
