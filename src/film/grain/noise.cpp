#include "film/grain/noise.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "film/grain/parallel.hpp"
#include "film/vectors.hpp"
#include "util/isa_region.hpp"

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

// The blurs' inner loops for one vector width, fused or not (noise_taps.inc).
// The passes around them (rings of rows, strips, stages) are the same on every
// processor; only these differ.
struct Taps {
    // dst[x] = Σ_j k[j] × src[x + j] over n values.
    void (*row)(float* dst, const float* src, const float* k, std::size_t taps, std::size_t n);
    // The same sum, times amp, written over dst or, with `add`, added to it.
    void (*row_scaled)(float* dst, const float* src, const float* k, std::size_t taps, std::size_t n, float amp,
                       bool add);
    // Values [x0, x1) of the clamped blur of one row of `width` pixels of
    // `channels` interleaved values into dst[0, x1 − x0), each channel on its
    // own; src holds the row's values from `first` on, every one the taps reach.
    void (*row_clamped)(const float* src, std::size_t first, float* dst, std::size_t width, std::size_t channels,
                        const float* k, std::size_t taps, std::size_t x0, std::size_t x1);
    // dst[i][x] = Σ_j k[j] × src[i + j][x] for g output rows (at most four),
    // src holding taps + g − 1 rows.
    void (*rows)(float* const* dst, std::size_t g, const float* const* src, const float* k, std::size_t taps,
                 std::size_t n);
    // dst[x] = src[x] + amount × (src[x] − dst[x]), times gain unless it is 1.
    void (*sharpen)(float* dst, const float* src, float amount, float gain, std::size_t n);
    // dst[x] ×= gain.
    void (*scale)(float* dst, float gain, std::size_t n);
    // row_clamped of `lanes` rows of one plane at once (channels 1, first 0),
    // where these loops have it, else null.
    void (*rows_clamped)(const float* const* src, float* const* dst, std::size_t width, const float* k,
                         std::size_t taps, std::size_t x0, std::size_t x1);
    std::size_t lanes;
};

namespace plain {
constexpr int L = 4;
#define TAPS_LANES 4
#include "film/grain/noise_taps.inc"
#undef TAPS_LANES
}  // namespace plain

#if defined(KV_ISA_WIDE)
#define TAPS_HAVE_WIDE 1
KV_ISA_BEGIN("avx2,fma")
// Products rounded apart unless a kernel fuses them on purpose.
KV_ISA_UNFUSED
namespace avx2 {
constexpr int L = 8;
#define TAPS_LANES 8
#include "film/grain/noise_taps.inc"
#undef TAPS_LANES
}  // namespace avx2
KV_ISA_END
KV_ISA_BEGIN("avx512f,fma")
KV_ISA_UNFUSED
namespace avx512 {
constexpr int L = 16;
#define TAPS_LANES 16
#include "film/grain/noise_taps.inc"
#undef TAPS_LANES
}  // namespace avx512
KV_ISA_END
#endif

// The widest vectors this processor has that the blurs are built for.
enum class Width { plain, avx2, avx512 };

Width width_here() {
#if defined(TAPS_HAVE_WIDE)
    if (__builtin_cpu_supports("avx512f") && vectors::wide()) return Width::avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return Width::avx2;
#endif
    return Width::plain;
}

// The loops of this processor: with a fused multiply-add per tap where it
// has one, else with each product rounded apart, as the plain build rounds
// them. Every output runs the same steps, so the values do not depend on the
// split; the two builds differ in last bits.
const Taps& taps_here() {
    static const Taps taps = [] {
        switch (width_here()) {
#if defined(TAPS_HAVE_WIDE)
            case Width::avx512: return avx512::taps_of<true>();
            case Width::avx2: return avx2::taps_of<true>();
#endif
            default: return plain::taps_of<false>();
        }
    }();
    return taps;
}

// The narrowest strip of columns a blur chain is cut into: eight 16-value
// vectors a row.
constexpr std::size_t kNarrowestStrip = 128;
// The widest, even on one thread: a strip's rings stay in L2.
constexpr std::size_t kWidestStrip = 1024;
// Columns per step where a plain chain's bands get strips of their own.
constexpr std::size_t SLICE = 512;

// Output rows at once in the column passes: each input row is loaded once
// for all the output rows its taps reach, where one row at a time loads it
// once per tap.
constexpr std::size_t GROUP = 4;
// The most input rows a group's pointers are held for on the stack; wider
// kernels take theirs from the heap (the same values).
constexpr std::size_t kMostGroupRows = 64;

// Rows y0 .. y0 + g − 1 of a column pass, dst[i] = Σ_j k[j] × row(y0 + i + j):
// the same values whatever g is.
template <class Row>
[[gnu::always_inline]] inline void column_taps(const Taps& t, float* const* dst, std::size_t g, const Kernel& k,
                                               std::size_t n, Row&& row) {
    const std::size_t count = k.size() + g - 1;
    std::array<const float*, kMostGroupRows> near;
    std::vector<const float*> far;
    const float** src = near.data();
    if (count > kMostGroupRows) {
        far.resize(count);
        src = far.data();
    }
    for (std::size_t q = 0; q < count; ++q) src[q] = row(q);
    t.rows(dst, g, src, k.data(), k.size(), n);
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

// The most terms an octave sum takes.
constexpr std::size_t kMostTerms = 8;

// Rows of Σ amp × the valid blur of each term's block, output columns
// [lo, lo + n), made in increasing order from the first row asked for, up to
// GROUP at a time: a task's share of an octave sum. Per group of rows each
// term's block rows below them are summed down the columns (one row of sums
// per term and output row), then along each row, each term's sum laid on
// the output as it is made. A term whose rows are made on demand keeps the
// last of them, over the columns its sums need, in a ring of rows. Every
// output sums its taps in tap order, so a value does not depend on the
// columns, the first row a task takes nor on how its rows are grouped.
struct SumRows {
    struct Ring {
        float* rows = nullptr;
        std::int64_t slots = 0;     // rows kept: a group's taps and one made ahead, even
        std::size_t next_pair = 0;  // the next pair to make
        std::int64_t made = 0;      // rows below this are made
    };
    const Taps* taps = nullptr;
    std::span<const BlurTerm> terms;
    std::size_t width = 0, height = 0, lo = 0, n = 0;
    std::array<Ring, kMostTerms> rings{};
    float* sums = nullptr;  // GROUP rows of column sums per term
    bool started = false;

    SumRows(const Taps& t, std::span<const BlurTerm> ts, std::size_t w, std::size_t h, std::size_t x0,
            std::size_t x1)
        : taps(&t), terms(ts), width(w), height(h), lo(x0), n(x1 - x0) {
        assert(terms.size() <= kMostTerms && "too many blur terms");
    }

    // Block columns a term's sums cover.
    std::size_t span_of(const BlurTerm& t) const { return n + t.kernel->size() - 1; }
    static std::int64_t slots_of(const BlurTerm& t) {
        return std::int64_t((t.kernel->size() + GROUP + 1) / 2 * 2);
    }

    std::size_t values() const {
        std::size_t v = 0;
        for (const BlurTerm& t : terms) v += span_of(t) * (GROUP + (t.block ? 0 : std::size_t(slots_of(t))));
        return v;
    }

    // Lays the rows out from `at` (values() floats).
    void place(float* at) {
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
    void rows(std::size_t y, std::size_t g, float* const* dst, bool assign) {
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
            const std::size_t k = t.kernel->size();
            const std::size_t cols = span_of(t);
            std::array<float*, GROUP> into{};
            for (std::size_t q = 0; q < g; ++q) into[q] = col + q * cols;
            if (t.block) {
                const float* block = t.block + lo;
                const std::size_t bw = width + k - 1;
                column_taps(*taps, into.data(), g, *t.kernel, cols,
                            [&](std::size_t j) { return block + (y + j) * bw; });
            } else {
                Ring& ring = rings[i];
                const std::int64_t phase = std::int64_t(t.phase);
                const std::int64_t total = std::int64_t(height + k - 1);
                while (ring.made < std::int64_t(y + g - 1 + k)) {
                    const std::int64_t top = 2 * std::int64_t(ring.next_pair) - phase, bottom = top + 1;
                    t.make_pair(t.rows, ring.next_pair, lo, lo + cols, top >= 0 && top < total ? slot(i, top) : nullptr,
                                bottom < total ? slot(i, bottom) : nullptr);
                    ++ring.next_pair;
                    ring.made = bottom + 1;
                }
                column_taps(*taps, into.data(), g, *t.kernel, cols,
                            [&](std::size_t j) { return slot(i, std::int64_t(y + j)); });
            }
            col += GROUP * cols;
        }
        for (std::size_t q = 0; q < g; ++q) {
            const float* term_rows = sums;
            bool first = assign;
            for (const BlurTerm& t : terms) {
                const Kernel& k = *t.kernel;
                taps->row_scaled(dst[q], term_rows + q * span_of(t), k.data(), k.size(), n, t.amp, !first);
                first = false;
                term_rows += GROUP * span_of(t);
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
    float* blurred = nullptr;  // 2r + GROUP rows
    float* raw = nullptr;      // r + GROUP input rows, or GROUP when the stage keeps none
    std::ptrdiff_t made = -1;  // input rows below this are blurred; −1 before the first output row
    // The columns the stage makes ([a, a + n), rows `stride` apart) and those
    // of its input, the stage before's (stage 0 reads the plane's rows whole,
    // or makes the columns it reaches of an octave sum's rows).
    std::size_t a = 0, n = 0, stride = 0;
    std::size_t in_a = 0, in_stride = 0;
    SumRows* source = nullptr;  // stage 0: the octave sum it blurs, in place of the plane
    std::size_t slots = 0;      // rows in the ring of `blurred`
};

// A stage's rows in reach of a group of output rows: the taps' 2r + 1 and
// GROUP − 1 more; the unblurred input rows an unsharp mask keeps, from the
// group's first row to the last one its taps reach, and the rows a stage
// blurs along x at once before the column pass reaches them (a plane's rows,
// up to 16 at a time).
constexpr std::size_t AHEAD = 16;
constexpr std::size_t blurred_slots(std::ptrdiff_t r, std::size_t ahead = 0) {
    return std::size_t(2 * r) + GROUP + ahead;
}
constexpr std::size_t raw_slots(std::ptrdiff_t r) { return std::size_t(r) + GROUP; }

// One task's chain: its stages, the plane they start from and the loops.
struct Chain {
    const Taps& taps;
    Stage* stages;
    const float* plane;
    std::size_t width, height;

    // Output rows y .. y + g − 1 (g ≤ GROUP) of stage s into dst[i] (columns
    // [a, a + n)): their taps summed down the ring's columns and the unsharp
    // mask (or the gain) laid on. Stage s − 1 makes the input rows, up to
    // GROUP at a time in increasing order, over the columns this stage's taps
    // reach; stage 0 reads them from `plane`, or from its octave sum. Every
    // output sums its taps in tap order, so a value does not depend on where a
    // task starts, on the columns it covers nor on how its rows are grouped.
    void rows(std::size_t s, std::ptrdiff_t y, std::size_t g, float* const* dst) {
        Stage& st = stages[s];
        const Kernel& k = *st.step->kernel;
        const std::ptrdiff_t r = st.r, h = std::ptrdiff_t(height);
        const bool made_rows = s > 0 || st.source;
        const bool keeps = made_rows && st.step->unsharp;
        auto slot = [&](std::ptrdiff_t row) { return st.blurred + std::size_t(row) % st.slots * st.stride; };
        auto raw = [&](std::ptrdiff_t row) {
            return st.raw + std::size_t(row) % (keeps ? raw_slots(r) : GROUP) * st.in_stride;
        };
        if (st.made < 0) st.made = std::max<std::ptrdiff_t>(y - r, 0);
        const std::ptrdiff_t reach = std::min<std::ptrdiff_t>(y + std::ptrdiff_t(g) - 1 + r, h - 1);
        while (st.made <= reach) {
            const std::ptrdiff_t m = st.made;
            if (!made_rows && taps.rows_clamped && m + std::ptrdiff_t(taps.lanes) <= h) {
                std::array<const float*, AHEAD> from{};
                std::array<float*, AHEAD> to{};
                for (std::size_t i = 0; i < taps.lanes; ++i) {
                    from[i] = plane + (std::size_t(m) + i) * width;
                    to[i] = slot(m + std::ptrdiff_t(i));
                }
                taps.rows_clamped(from.data(), to.data(), width, k.data(), k.size(), st.a, st.a + st.n);
                st.made = m + std::ptrdiff_t(taps.lanes);
                continue;
            }
            const std::size_t batch = std::size_t(std::min<std::ptrdiff_t>(std::ptrdiff_t(GROUP), reach - m + 1));
            std::array<float*, GROUP> into{};
            if (made_rows) {
                for (std::size_t i = 0; i < batch; ++i) into[i] = raw(m + std::ptrdiff_t(i));
                if (s > 0)
                    rows(s - 1, m, batch, into.data());
                else
                    st.source->rows(std::size_t(m), batch, into.data(), true);
            }
            for (std::size_t i = 0; i < batch; ++i) {
                const std::ptrdiff_t row = m + std::ptrdiff_t(i);
                if (made_rows)
                    taps.row_clamped(into[i], st.in_a, slot(row), width, 1, k.data(), k.size(), st.a, st.a + st.n);
                else
                    taps.row_clamped(plane + std::size_t(row) * width, 0, slot(row), width, 1, k.data(), k.size(),
                                     st.a, st.a + st.n);
            }
            st.made = m + std::ptrdiff_t(batch);
        }
        column_taps(taps, dst, g, k, st.n, [&](std::size_t q) {
            return slot(std::clamp<std::ptrdiff_t>(y + std::ptrdiff_t(q) - r, 0, h - 1));
        });
        const BlurStep& step = *st.step;
        for (std::size_t i = 0; i < g; ++i) {
            const std::ptrdiff_t row = y + std::ptrdiff_t(i);
            if (step.unsharp) {
                const float* unblurred =
                    made_rows ? raw(row) + (st.a - st.in_a) : plane + std::size_t(row) * width + st.a;
                taps.sharpen(dst[i], unblurred, step.amount, step.gain, st.n);
            } else if (step.gain != 1.0f) {
                taps.scale(dst[i], step.gain, st.n);
            }
        }
    }
};

// Output rows [y0, y1), columns [x0, x1), of the chain of clamped blurs
// `steps` of `plane`. Each earlier stage makes the columns the later ones'
// taps reach; the rings' rows start on cache lines.
// With `terms`, stage 0 blurs the rows of their octave sum (columns made as
// its taps reach them) in place of `plane`.
void chain_band(const Taps& taps, const float* plane, std::span<const BlurTerm> terms, float* out,
                std::size_t width, std::size_t height, std::span<const BlurStep> steps, std::size_t x0,
                std::size_t x1, std::size_t y0, std::size_t y1, std::vector<float>& scratch) {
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
    SumRows sums(taps, terms, width, height, a, b);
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
        st.slots = blurred_slots(st.r, s == 0 && !st.source && taps.rows_clamped ? taps.lanes : 0);
        values += st.slots * st.stride +
                  ((s > 0 || st.source) && st.step->unsharp ? raw_slots(st.r) : GROUP) * st.in_stride;
    }
    const std::size_t sum_values = terms.empty() ? 0 : sums.values();
    scratch.resize(values + sum_values);
    float* at = scratch.data() + (16 - reinterpret_cast<std::uintptr_t>(scratch.data()) / 4 % 16) % 16;
    for (std::size_t s = 0; s <= last; ++s) {
        Stage& st = stages[s];
        st.blurred = at;
        at += st.slots * st.stride;
        st.raw = at;
        at += ((s > 0 || st.source) && st.step->unsharp ? raw_slots(st.r) : GROUP) * st.in_stride;
    }
    if (!terms.empty()) sums.place(at);
    Chain chain{taps, stages.data(), plane, width, height};
    for (std::size_t y = y0; y < y1; y += GROUP) {
        const std::size_t g = std::min(GROUP, y1 - y);
        std::array<float*, GROUP> dst{};
        for (std::size_t i = 0; i < g; ++i) dst[i] = out + (y + i) * width + stages[last].a;
        chain.rows(last, std::ptrdiff_t(y), g, dst.data());
    }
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
void valid_rows(const Taps& taps, std::span<const BlurTerm> terms, std::size_t width, std::size_t height, float* out,
                bool assign, std::size_t x0, std::size_t x1, std::size_t y0, std::size_t y1,
                std::vector<float>& scratch) {
    SumRows sums(taps, terms, width, height, x0, x1);
    scratch.resize(sums.values());
    sums.place(scratch.data());
    for (std::size_t y = y0; y < y1; y += GROUP) {
        const std::size_t g = std::min(GROUP, y1 - y);
        std::array<float*, GROUP> dst{};
        for (std::size_t i = 0; i < g; ++i) dst[i] = out + (y + i) * width + x0;
        sums.rows(y, g, dst.data(), assign);
    }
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
// to stay in L2 even on one thread. The split never changes a value.
// Output rows [first, end) only, when asked.
void chain_into(const float* plane, std::span<const BlurTerm> terms, float* out, std::size_t width,
                std::size_t height, std::span<const BlurStep> steps, std::size_t first = 0,
                std::size_t end = SIZE_MAX) {
    end = std::min(end, height);
    if (first >= end) return;
    std::size_t reach = 0;
    for (const BlurStep& st : steps) reach += st.kernel->size() / 2;
    const std::size_t rows = end - first;
    const Split split = terms.empty() ? Split::rows_first(width, rows, reach) : Split(width, rows, reach, reach);
    const Taps& taps = taps_here();
    split.run([&](std::size_t x0, std::size_t x1, std::size_t y0, std::size_t y1) {
        chain_band(taps, plane, terms, out, width, height, steps, x0, x1, first + y0, first + y1, scratch_rows());
    });
}

void convolve_into(const float* plane, float* out, std::size_t width, std::size_t height, const Kernel& k,
                   std::size_t first = 0, std::size_t end = SIZE_MAX) {
    const BlurStep step{&k};
    chain_into(plane, {}, out, width, height, std::span<const BlurStep>(&step, 1), first, end);
}

// One strip's share of the blur of an interleaved image in place: values
// [a, b) of every row (whole pixels), the rows blurred along x into a ring as
// the column pass first reaches them, each output row written over its input
// once every row below it that its taps reach is in the ring. The values
// beside the strip come from `edges` (taken before any strip wrote), where
// the neighbouring strips write theirs.
struct InterleavedStrip {
    const Taps& taps;
    float* values;
    std::size_t width, height, channels;
    const Kernel& k;
    const float* edges;  // per strip edge and row: the reach of values left of the edge, then right of it
    std::size_t reach;   // values a pixel's taps reach on each side: r × channels

    const float* edge_row(std::size_t edge, std::size_t row) const {
        return edges + ((edge - 1) * height + row) * 2 * reach;
    }

    void run(std::size_t strip, std::size_t strips, std::size_t a, std::size_t b, std::vector<float>& scratch) const {
        const std::size_t row_values = width * channels, n = b - a, stride = (n + 15) / 16 * 16;
        const std::ptrdiff_t r = std::ptrdiff_t(k.size() / 2), h = std::ptrdiff_t(height);
        const std::size_t first = a > reach ? a - reach : 0, end = std::min(row_values, b + reach);
        scratch.resize(16 + blurred_slots(r) * stride + (end - first));
        float* ring = scratch.data() + (16 - reinterpret_cast<std::uintptr_t>(scratch.data()) / 4 % 16) % 16;
        float* row = ring + blurred_slots(r) * stride;
        auto slot = [&](std::ptrdiff_t y) { return ring + std::size_t(y) % blurred_slots(r) * stride; };
        std::ptrdiff_t made = 0;
        for (std::size_t y = 0; y < height; y += GROUP) {
            const std::size_t g = std::min(GROUP, height - y);
            const std::ptrdiff_t last = std::min<std::ptrdiff_t>(std::ptrdiff_t(y + g - 1) + r, h - 1);
            for (; made <= last; ++made) {
                const float* own = values + std::size_t(made) * row_values;
                if (strip > 0) {
                    const float* left = edge_row(strip, std::size_t(made));
                    std::copy(left + (reach - (a - first)), left + reach, row);
                }
                std::copy(own + a, own + b, row + (a - first));
                if (strip + 1 < strips) {
                    const float* right = edge_row(strip + 1, std::size_t(made)) + reach;
                    std::copy(right, right + (end - b), row + (b - first));
                }
                taps.row_clamped(row, first, slot(made), width, channels, k.data(), k.size(), a, b);
            }
            std::array<float*, GROUP> dst{};
            for (std::size_t i = 0; i < g; ++i) dst[i] = values + (y + i) * row_values + a;
            column_taps(taps, dst.data(), g, k, n, [&](std::size_t q) {
                return slot(std::clamp<std::ptrdiff_t>(std::ptrdiff_t(y + q) - r, 0, h - 1));
            });
        }
    }
};

void convolve_interleaved_into(float* values, std::size_t width, std::size_t height, std::size_t channels,
                               const Kernel& k) {
    const std::size_t r = k.size() / 2, reach = r * channels, row_values = width * channels;
    // Strips of whole pixels running down the whole image: a strip reads its
    // neighbours' values only at its two edges, which are kept apart first.
    const std::size_t threads = std::size_t(std::max(1, tbb::this_task_arena::max_concurrency()));
    const std::size_t tasks = threads == 1 ? 1 : threads * 2;
    const std::size_t narrow = std::max<std::size_t>(16, 8 * r);
    const std::size_t strips = std::clamp<std::size_t>(std::max(tasks, row_values / kWidestStrip), 1,
                                                       std::max<std::size_t>(1, width / narrow));
    auto edge = [&](std::size_t i) { return (i == strips ? width : width * i / strips / 16 * 16) * channels; };
    Buffer edges((strips - 1) * height * 2 * reach);
    if (strips > 1)
        parallel::rows(height, row_values, [&](std::size_t y0, std::size_t y1) {
            for (std::size_t y = y0; y < y1; ++y) {
                const float* own = values + y * row_values;
                for (std::size_t i = 1; i < strips; ++i) {
                    const std::size_t e = edge(i);
                    float* at = edges.data() + ((i - 1) * height + y) * 2 * reach;
                    const std::size_t lo = e > reach ? e - reach : 0, hi = std::min(row_values, e + reach);
                    std::copy(own + lo, own + hi, at + (reach - (e - lo)));
                }
            }
        });
    const InterleavedStrip strip{taps_here(), values, width, height, channels, k, edges.data(), reach};
    tbb::parallel_for(std::size_t(0), strips, [&](std::size_t s) {
        strip.run(s, strips, edge(s), edge(s + 1), scratch_rows());
    });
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
    convolve_rows(plane, out, width, height, 0, height, k);
}

void convolve_rows(const float* plane, float* out, std::size_t width, std::size_t height, std::size_t first_row,
                   std::size_t end_row, const Kernel& k) {
    end_row = std::min(end_row, height);
    if (width == 0 || first_row >= end_row) return;
    if (k.size() <= 1) {
        parallel::rows(end_row - first_row, width, [&](std::size_t y0, std::size_t y1) {
            std::copy(plane + (first_row + y0) * width, plane + (first_row + y1) * width, out + (first_row + y0) * width);
        });
        return;
    }
    convolve_into(plane, out, width, height, k, first_row, end_row);
}

void convolve_interleaved(float* values, std::size_t width, std::size_t height, std::size_t channels,
                          const Kernel& k) {
    if (k.size() <= 1 || width == 0 || height == 0 || channels == 0) return;
    convolve_interleaved_into(values, width, height, channels, k);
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
        chain_into(plane, {}, out.data(), width, height, steps);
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
    chain_into(nullptr, terms, out.data(), width, height, steps);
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
    const Taps& taps = taps_here();
    split.run([&](std::size_t x0, std::size_t x1, std::size_t y0, std::size_t y1) {
        valid_rows(taps, terms, width, height, out, assign, x0, x1, y0, y1, scratch_rows());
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
