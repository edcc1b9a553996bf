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

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#include "color_math/color_math.hpp"
#include "film/spectral.hpp"
#include "film/vectors.hpp"
#include "util/isa_region.hpp"

// Vectors of the compiler's vector extension, 4, 8 or 16 lanes. Every helper
// is inlined, so the ABI note on passing them concerns no real call.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace film::grain::block {

namespace {

#define GR_INLINE inline __attribute__((always_inline))

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::int32_t kLightnessNodes = 2000;  // per unit of lightness
constexpr float kMixNodes = 64.0f;              // per stop
constexpr float kMixLow = -17.5f;               // below every exposure (log2(1e-6 / 0.18) ≈ −17.46)

enum class Exposure { Mono, Matrix, Spectral };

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
    // The grid's nodes as floats, padded so a row of eight can be read at any node.
    std::vector<float> grid_nodes;
    const float* encode = nullptr;  // color_math::encode_table
    // Per channel, what the in-film grain takes from the layer's exposure s
    // alone: (stops, step, −l0 − bias, step) per node, nodes `step` stops
    // apart from s0. Below s0 every lookup reads the look's first entry, so
    // the first node holds; from s_hi on (lookups past the table's top) the
    // values are computed as they stand.
    // Per output lightness L = n / kLightnessNodes, n up to 2 × kLightnessNodes:
    // (weight, step, resp + blk, step, blk, step, 0, 0). The kinks of the
    // response and of the black grain's fade fall on nodes; from L = 2 on all
    // three hold. With the film's own tonal response every weight is exactly
    // 1, and without black grain every blk is 0: those lookups are skipped.
    std::vector<float> by_l;
    bool unit_weight = false;
    bool no_black = false;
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

// The lanes, built once per width: four for any x86-64, eight and sixteen in
// regions compiled for AVX2 and AVX-512, chosen at run time.
namespace narrow {
constexpr int W = 4;
#define GR_LANES 4
#include "film/grain/apply_block_lanes.inc"
#undef GR_LANES
}  // namespace narrow

#if defined(KV_ISA_WIDE)
#define GR_HAS_WIDE 1
KV_ISA_BEGIN("avx2")
namespace wide {
constexpr int W = 8;
#define GR_LANES 8
#include "film/grain/apply_block_lanes.inc"
#undef GR_LANES
}  // namespace wide
KV_ISA_END
KV_ISA_BEGIN("avx512f,avx512dq")
// AVX-512 brings fused multiply-add; kept unfused, every value is rounded as
// in the narrower builds.
KV_ISA_UNFUSED
namespace widest {
constexpr int W = 16;
#define GR_LANES 16
#include "film/grain/apply_block_lanes.inc"
#undef GR_LANES
}  // namespace widest
KV_ISA_END
#endif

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

// fn(node) for every node: the tables are made for every call (each band of
// a render), and one thread making them would keep the others waiting.
template <class Fn>
void nodes_in_parallel(std::size_t count, Fn&& fn) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 512), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t k = r.begin(); k < r.end(); ++k) fn(k);
    });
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
    nodes_in_parallel(count, [&](std::size_t k) {
        const float s = kMixLow + float(k) / kMixNodes;
        const double u = 1.0 / (1.0 + std::exp(0.732 * (double(s) + double(t.delta))));
        a[k] = float(std::sqrt(1.0 - u));
        b[k] = float(std::sqrt(u));
    });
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
    nodes_in_parallel(count, [&](std::size_t node) {
        const std::int32_t k = std::int32_t(node);
        const float L = float(k) / float(kLightnessNodes);
        const float ds = (L - 0.12f) / 0.17f, dm = (L - 0.5f) / 0.17f, dh = (L - 0.88f) / 0.17f;
        const float ws = std::exp(-ds * ds), wm = std::exp(-dm * dm), wh = std::exp(-dh * dh);
        const float wsum = ws + wm + wh;
        w[std::size_t(k)] = wsum > 0.0f ? (ws * plan.shadows + wm * plan.mids + wh * plan.highlights) / wsum
                                        : (L > 0.5f ? plan.highlights : plan.shadows);
        const float tt = t.span_positive ? std::clamp((L - t.low) / t.span, 0.0f, 1.0f) : (L >= t.high ? 1.0f : 0.0f);
        bk[std::size_t(k)] = plan.black * (1.0f - tt * tt * (3.0f - 2.0f * tt));
        rb[std::size_t(k)] = plan.amplitude * response_one(t, L) + bk[std::size_t(k)];
    });
    t.unit_weight = std::all_of(w.begin(), w.end(), [](float v) { return v == 1.0f; });
    t.no_black = std::all_of(bk.begin(), bk.end(), [](float v) { return v == 0.0f; });
    t.by_l.assign(8 * std::size_t(n), 0.0f);
    for (std::int32_t k = 0; k < n; ++k) {
        const std::size_t i = std::size_t(k), j = std::size_t(std::min(k + 1, n - 1));
        float* e = t.by_l.data() + 8 * i;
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
    tbb::parallel_for(0, 3, [&](int c) {
        std::vector<float> v(4 * std::size_t(t.nodes));
        std::vector<float> stops(std::size_t(t.nodes)), k(std::size_t(t.nodes));
        nodes_in_parallel(std::size_t(t.nodes), [&](std::size_t node) {
            const std::int32_t n = std::int32_t(node);
            const float s = t.s0 + float(n) * step;
            const float l0 = lstar_one(t, c, s);
            const float slope = (lstar_one(t, c, s + 0.1f) - lstar_one(t, c, s - 0.1f)) / 0.2f;
            const float st = std::min(amp * response_one(t, l0) / std::max(slope, 0.08f), 1.0f);
            const float sigma = st * t.rms;
            const float bias = (lstar_one(t, c, s + sigma) + lstar_one(t, c, s - sigma)) / 2.0f - l0;
            stops[std::size_t(n)] = st;
            k[std::size_t(n)] = -l0 - bias;
        });
        for (std::int32_t n = 0; n < t.nodes; ++n) {
            const std::size_t i = std::size_t(n), j = std::size_t(std::min(n + 1, t.nodes - 1));
            v[4 * i] = stops[i];
            v[4 * i + 1] = stops[j] - stops[i];
            v[4 * i + 2] = k[i];
            v[4 * i + 3] = k[j] - k[i];
        }
        t.by_s[std::size_t(c)] = std::move(v);
    });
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
    if (t.grid) {
        t.grid_nodes.assign(3 * spectral::NODES + 8, 0.0f);
        for (std::size_t k = 0; k < spectral::NODES; ++k)
            for (std::size_t c = 0; c < 3; ++c) t.grid_nodes[3 * k + c] = t.grid->nodes[k][c];
    }
    t.encode = color_math::encode_table().data();
    t.decode = color_math::decode_table().data();
    // The three tables fill apart members.
    tbb::parallel_invoke([&] { build_by_lightness(t); }, [&] { build_mix(t); },
                         [&] {
                             if (plan.in_film) build_by_exposure(t);
                         });
}

Kernel::~Kernel() { delete t_; }

void Kernel::run(const Inputs& in, std::size_t p0, std::size_t p1, Lanes lanes) const {
#if defined(GR_HAS_WIDE)
    // Sixteen or eight lanes where the processor has them (no fused
    // multiply-add, so the values are those of four lanes).
    static const bool widest = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && vectors::wide();
    static const bool wide = __builtin_cpu_supports("avx2");
    if (lanes == Lanes::best && widest) {
        widest::run(*t_, in, p0, p1);
        return;
    }
    if (lanes != Lanes::four) {
        if (wide) {
            wide::run(*t_, in, p0, p1);
            return;
        }
    }
#endif
    narrow::run(*t_, in, p0, p1);
}

}  // namespace film::grain::block
