#include "film/grain/noise.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

namespace noise = film::grain::noise;

namespace {

double sum_sq(const noise::Kernel& k) {
    double s = 0;
    for (float v : k) s += double(v) * v;
    return s;
}

noise::Plane ramp_plane(std::size_t w, std::size_t h) {
    noise::Plane p(w * h);
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = float((i * 7919) % 101) / 50.0f - 1.0f;
    return p;
}

// Straight from the definition: every index clamped.
noise::Plane reference_blur(const noise::Plane& p, std::size_t w, std::size_t h, const noise::Kernel& k) {
    const long r = long(k.size() / 2);
    noise::Plane t(w * h), out(w * h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            double s = 0;
            for (long j = 0; j < long(k.size()); ++j)
                s += k[j] * p[y * w + std::size_t(std::clamp(long(x) + j - r, 0L, long(w) - 1))];
            t[y * w + x] = float(s);
        }
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            double s = 0;
            for (long j = 0; j < long(k.size()); ++j)
                s += k[j] * t[std::size_t(std::clamp(long(y) + j - r, 0L, long(h) - 1)) * w + x];
            out[y * w + x] = float(s);
        }
    return out;
}

// The definition in single precision, tap by tap in tap order, rounded as
// this processor's blurs round (one fused multiply-add a tap, or each product
// apart): what the blur must give to the bit, however it gets there.
noise::Plane exact_blur(const noise::Plane& p, std::size_t w, std::size_t h, const noise::Kernel& k) {
    const bool fused = noise::fused_here();
    const long r = long(k.size() / 2);
    auto taps = [&](auto at) {
        float acc = k[0] * at(-r);
        for (long j = 1; j < long(k.size()); ++j) acc = fused ? std::fma(k[j], at(j - r), acc) : acc + k[j] * at(j - r);
        return acc;
    };
    noise::Plane t(w * h), out(w * h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            t[y * w + x] = taps([&](long d) { return p[y * w + std::size_t(std::clamp(long(x) + d, 0L, long(w) - 1))]; });
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            out[y * w + x] = taps([&](long d) { return t[std::size_t(std::clamp(long(y) + d, 0L, long(h) - 1)) * w + x]; });
    return out;
}

}  // namespace

TEST(GrainNoise, KernelSizesAndShape) {
    struct Case {
        float sigma;
        std::size_t taps;
    };
    const Case cases[] = {{0.04f, 1}, {0.0f, 1}, {-2.0f, 1}, {NAN, 1}, {0.05f, 3}, {1.0f, 9}, {2.5f, 17}};
    for (const auto& c : cases) {
        const noise::Kernel k = noise::kernel(c.sigma);
        ASSERT_EQ(k.size(), c.taps) << c.sigma;
        EXPECT_NEAR(std::accumulate(k.begin(), k.end(), 0.0), 1.0, 1e-6) << c.sigma;
        for (std::size_t i = 0; i < k.size(); ++i) EXPECT_FLOAT_EQ(k[i], k[k.size() - 1 - i]);
    }
    EXPECT_EQ(noise::kernel(0.04f), noise::Kernel{1.0f});
    // The pixel-integrated Gaussian of sigma 1: centre tap erf(0.5/√2) ≈ 0.3829.
    EXPECT_NEAR(noise::kernel(1.0f)[4], 0.3829, 2e-3);
}

TEST(GrainNoise, GrainKernelKeepsTheContinuousVariance) {
    // Sizes at or below 0 count as 0.001 px: nearly all the variance is kept,
    // so the kernel is close to a single tap.
    EXPECT_EQ(noise::grain_kernel(0.0f), noise::grain_kernel(0.001f));
    EXPECT_EQ(noise::grain_kernel(-1.0f), noise::grain_kernel(0.001f));
    const noise::Kernel tiny = noise::grain_kernel(0.0f);
    EXPECT_GT(tiny[tiny.size() / 2], 0.99f);
    EXPECT_NEAR(sum_sq(tiny), 0.995, 1e-3);
    // Independent check of the target: ∫0..1 2(1 − u) φ_g(u) du by Simpson's rule.
    for (float s : {0.6f, 2.0f, 5.0f}) {
        const double g = s * std::sqrt(2.0);
        const int n = 20000;
        double q = 0;
        for (int i = 0; i <= n; ++i) {
            const double u = double(i) / n;
            const double f = 2 * (1 - u) * std::exp(-u * u / (2 * g * g)) / (g * std::sqrt(2 * M_PI));
            q += f * (i == 0 || i == n ? 1 : (i % 2 ? 4 : 2));
        }
        q /= 3.0 * n;
        const noise::Kernel k = noise::grain_kernel(s);
        ASSERT_GT(k.size(), 1u) << s;
        // The midpoint rule of 400 steps and 30 bisection steps agree to ~1e-6.
        EXPECT_NEAR(sum_sq(k), q, 2e-5) << s;
    }
}

TEST(GrainNoise, ConvolveSeparableMatchesTheClampedDefinition) {
    struct Case {
        std::size_t w, h;
        float sigma;
    };
    // Interior and edges; a kernel wider than the plane; a 3 × 3 plane with 9 taps.
    // Rows wider than the column slices the blur works in, with a tap count
    // that leaves taps over after the groups of four.
    const Case cases[] = {{37, 23, 1.2f}, {5, 4, 3.0f}, {3, 3, 1.0f}, {64, 1, 0.7f}, {1, 9, 2.0f}, {1100, 7, 2.4f}};
    for (const auto& c : cases) {
        const noise::Kernel k = noise::kernel(c.sigma);
        const noise::Plane p = ramp_plane(c.w, c.h);
        const noise::Plane got = noise::convolve_separable(p, c.w, c.h, k);
        const noise::Plane want = reference_blur(p, c.w, c.h, k);
        ASSERT_EQ(got.size(), c.w * c.h);
        for (std::size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], 1e-5) << c.w << "x" << c.h;
        // Into a caller's buffer: the same values, bit for bit.
        std::vector<float> into(c.w * c.h, -1.0f);
        noise::convolve_separable(p.data(), into.data(), c.w, c.h, k);
        EXPECT_EQ(into, got) << c.w << "x" << c.h;
    }
    const noise::Plane p = ramp_plane(6, 5);
    EXPECT_EQ(noise::convolve_separable(p, 6, 5, {1.0f}), p);
    const noise::Plane flat(30 * 20, 0.37f);
    for (float v : noise::convolve_separable(flat, 30, 20, noise::kernel(4.0f))) EXPECT_NEAR(v, 0.37f, 1e-6);
}

// The blurs split a plane by columns as well as rows, differently for each
// thread count; every value must stay the same, bit for bit: the strips'
// edges, the plane's clamped edges inside a strip, and a kernel wider than a
// strip.
TEST(GrainNoise, ConvolveSeparableGivesTheSameValuesForAnySplit) {
    struct Case {
        std::size_t w, h;
        float sigma;
    };
    const Case cases[] = {{2600, 40, 7.0f}, {1100, 9, 80.0f}, {1537, 300, 1.3f}, {513, 3, 0.6f}};
    for (const Case& c : cases) {
        const noise::Kernel k = noise::kernel(c.sigma);
        const noise::Plane p = ramp_plane(c.w, c.h);
        const noise::Plane want = tbb::task_arena(1).execute([&] { return noise::convolve_separable(p, c.w, c.h, k); });
        const noise::Plane exact = reference_blur(p, c.w, c.h, k);
        for (std::size_t i = 0; i < want.size(); ++i) ASSERT_NEAR(want[i], exact[i], 1e-5) << c.w << "x" << c.h;
        for (int threads : {2, 3, 8, 16}) {
            tbb::task_arena arena(threads);
            std::vector<float> got(c.w * c.h, -1.0f);
            arena.execute([&] { noise::convolve_separable(p.data(), got.data(), c.w, c.h, k); });
            EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin()))
                << c.w << "x" << c.h << " sigma " << c.sigma << ", " << threads << " threads";
        }
    }
}

// Many rows are blurred along x at once through a transposed copy, with the
// plane's repeated edge values in it: planes taller and shorter than a batch,
// rows wider and narrower than the batched path takes, kernels wider than a
// batch of columns, and the adjacency's 45 taps.
TEST(GrainNoise, ConvolveSeparableIsItsDefinitionToTheBit) {
    struct Case {
        std::size_t w, h;
        float sigma;
    };
    const Case cases[] = {{2600, 40, 7.0f}, {300, 17, 2.0f}, {129, 33, 7.0f}, {1100, 9, 80.0f}, {700, 16, 0.6f}, {90, 20, 1.5f}};
    for (const Case& c : cases) {
        const noise::Kernel k = noise::kernel(c.sigma);
        const noise::Plane p = ramp_plane(c.w, c.h);
        const noise::Plane got = noise::convolve_separable(p, c.w, c.h, k);
        const noise::Plane want = exact_blur(p, c.w, c.h, k);
        std::size_t differ = 0;
        for (std::size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i];
        EXPECT_EQ(differ, 0u) << c.w << "x" << c.h << " sigma " << c.sigma;
    }
}

// Rows [first, end) of the blur alone: those rows bit for bit, no other row written.
TEST(GrainNoise, ConvolveRowsGivesThoseRowsOfTheWholeBlur) {
    const std::size_t w = 1500, h = 90;
    const noise::Kernel k = noise::kernel(7.0f);
    const noise::Plane p = ramp_plane(w, h);
    const noise::Plane whole = noise::convolve_separable(p, w, h, k);
    struct Rows {
        std::size_t first, end;
    };
    for (const Rows rows : {Rows{0, 90}, Rows{25, 65}, Rows{0, 1}, Rows{89, 90}, Rows{40, 40}, Rows{60, 500}}) {
        std::vector<float> got(w * h, -7.0f);
        noise::convolve_rows(p.data(), got.data(), w, h, rows.first, rows.end, k);
        for (std::size_t y = 0; y < h; ++y) {
            const bool inside = y >= rows.first && y < std::min(rows.end, h);
            for (std::size_t x = 0; x < w; ++x)
                ASSERT_EQ(got[y * w + x], inside ? whole[y * w + x] : -7.0f)
                    << "rows " << rows.first << ".." << rows.end << " at " << x << ", " << y;
        }
    }
}

TEST(GrainNoise, ValidBlurIsTheUnclampedInterior) {
    const noise::Kernel k = noise::kernel(1.5f);
    const std::size_t r = k.size() / 2, w = 20, h = 13;
    const noise::Plane block = ramp_plane(w + 2 * r, h + 2 * r);
    const noise::Plane valid = noise::noise_field_blur(block, w, h, k);
    const noise::Plane full = reference_blur(block, w + 2 * r, h + 2 * r, k);
    ASSERT_EQ(valid.size(), w * h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            ASSERT_NEAR(valid[y * w + x], full[(y + r) * (w + 2 * r) + x + r], 1e-5);
}

// The one-pass forms give the values of the passes they replace, bit for bit:
// the unsharp mask laid on in the blur's output, and several octaves summed
// in one pass over the output.
TEST(GrainNoise, FusedPassesMatchTheSeparatePasses) {
    const std::size_t w = 530, h = 41;  // rows wider than a column slice
    const noise::Plane p = ramp_plane(w, h);
    for (float sigma : {0.0f, 1.3f, 2.6f}) {
        const noise::Kernel k = noise::kernel(sigma);
        const noise::BlurStep blur{&k};
        const noise::Buffer b = noise::blur_chain(p.data(), w, h, std::span(&blur, 1));
        for (float gain : {1.0f, 2.5f}) {
            const noise::BlurStep mask{&k, true, 0.7f, gain};
            const noise::Buffer got = noise::blur_chain(p.data(), w, h, std::span(&mask, 1));
            ASSERT_EQ(got.size(), w * h);
            for (std::size_t i = 0; i < got.size(); ++i) {
                float want = p[i] + 0.7f * (p[i] - b[i]);
                if (gain != 1.0f) want *= gain;
                ASSERT_EQ(got[i], want) << "sigma " << sigma << " gain " << gain << " at " << i;
            }
        }
    }
    const noise::Kernel k1 = noise::kernel(0.9f), k2 = noise::kernel(2.2f), k3{1.0f};
    std::vector<noise::Plane> blocks;
    for (const noise::Kernel* k : {&k1, &k2, &k3}) blocks.push_back(ramp_plane(w + k->size() - 1, h + k->size() - 1));
    const float amps[] = {0.8f, 0.5f, 0.3f};
    const noise::Kernel* ks[] = {&k1, &k2, &k3};
    for (bool assign : {true, false}) {
        std::vector<float> separate(w * h, 0.25f), fused(w * h, 0.25f);
        std::vector<noise::BlurTerm> terms;
        for (std::size_t i = 0; i < 3; ++i) {
            noise::noise_field_accumulate(blocks[i].data(), w, h, *ks[i], amps[i], separate.data(), assign && i == 0);
            terms.push_back(noise::BlurTerm{blocks[i].data(), ks[i], amps[i]});
        }
        noise::noise_fields_sum(terms, w, h, fused.data(), assign);
        EXPECT_EQ(fused, separate) << "assign " << assign;
    }
}

// A chain of blurs in one pass gives the values of one pass per step, bit for
// bit, whatever the thread count: rows are made on the way, a stage's first
// rows clamped at the plane's top, and a task starting mid-plane must make the
// rows above it exactly as the one before it did.
TEST(GrainNoise, BlurChainMatchesOnePassPerStep) {
    const noise::Kernel wide = noise::kernel(1.1f), spot = noise::kernel(0.45f), sharp = noise::kernel(1.0f),
                        single{1.0f}, broad = noise::kernel(60.0f);
    struct Case {
        const char* name;
        std::size_t w, h;
        std::vector<noise::BlurStep> steps;
    };
    const Case cases[] = {
        {"scan", 530, 97, {{&spot}, {&wide, true, 0.6f, 2.5f}}},
        {"sharpen, then scan", 530, 97, {{&sharp, true, 0.3f}, {&spot}, {&wide, true, 0.6f, 4.0f}}},
        {"sharpen, then print", 41, 200, {{&sharp, true, 0.3f}, {&wide, false, 0.0f, 3.0f}}},
        {"a plane shorter than the reach", 300, 5, {{&sharp, true, 0.3f}, {&spot}, {&wide, true, 1.3f}}},
        {"single taps", 20, 9, {{&single}, {&single, true, 0.5f, 2.0f}}},
        {"more steps than one pass runs", 64, 33, {{&spot}, {&sharp, true, 0.2f}, {&spot}, {&wide}, {&spot, true, 0.4f}}},
        // Rows cut into strips: the earlier stages make the columns beside a
        // strip that the later ones reach, clamped at the plane's sides.
        {"sharpen, then scan, in strips", 2100, 23, {{&sharp, true, 0.3f}, {&spot}, {&wide, true, 0.6f, 4.0f}}},
        {"wide kernels in strips", 1300, 60, {{&broad, true, 0.5f}, {&broad}, {&broad, true, 0.2f, 2.0f}}},
    };
    for (const Case& c : cases) {
        const noise::Plane p = ramp_plane(c.w, c.h);
        noise::Buffer want(p.begin(), p.end());
        for (const noise::BlurStep& st : c.steps) {
            // One step at a time, a blur's gain as a pass of its own.
            noise::BlurStep one = st;
            one.gain = st.unsharp ? st.gain : 1.0f;
            want = noise::blur_chain(want.data(), c.w, c.h, std::span(&one, 1));
            if (!st.unsharp && st.gain != 1.0f)
                for (float& v : want) v *= st.gain;
        }
        for (int threads : {1, 3, 8, 16}) {
            tbb::task_arena arena(threads);
            const noise::Buffer got = arena.execute([&] { return noise::blur_chain(p.data(), c.w, c.h, c.steps); });
            ASSERT_EQ(got.size(), want.size()) << c.name;
            EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin())) << c.name << ", " << threads << " threads";
        }
    }
}

namespace {

// Rows of a stored block handed out a pair at a time, as the lattice makes
// an octave's last level: pair m is rows 2m − phase and the next.
struct PairedBlock {
    const float* block;
    std::size_t bw, bh, phase;
};

void paired_rows(const void* rows, std::size_t m, std::size_t c0, std::size_t c1, float* top, float* bottom) {
    const PairedBlock& b = *static_cast<const PairedBlock*>(rows);
    if (c1 > b.bw || c0 >= c1) ADD_FAILURE() << "columns " << c0 << ".." << c1 << " outside the block";
    float* out[2] = {top, bottom};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::ptrdiff_t row = std::ptrdiff_t(2 * m + i) - std::ptrdiff_t(b.phase);
        if (!out[i]) continue;
        if (row < 0 || row >= std::ptrdiff_t(b.bh)) {
            ADD_FAILURE() << "row " << row << " outside the block";
            continue;
        }
        std::copy(b.block + std::size_t(row) * b.bw + c0, b.block + std::size_t(row) * b.bw + c1, out[i]);
    }
}

}  // namespace

// The octaves' sum taken straight into a chain of blurs, each task making the
// rows and columns of the sum its blurs reach, gives the values of the sum
// into a plane and then the chain, bit for bit, for stored blocks and for
// rows made a pair at a time, whatever the thread count.
TEST(GrainNoise, OctaveSumThroughAChainMatchesTheSumThenTheChain) {
    const noise::Kernel k1 = noise::kernel(0.9f), k2 = noise::kernel(2.2f), k3{1.0f};
    const noise::Kernel spot = noise::kernel(0.45f), wide = noise::kernel(1.1f), sharp = noise::kernel(1.0f),
                        broad = noise::kernel(30.0f);
    struct Case {
        const char* name;
        std::size_t w, h;
        std::vector<noise::BlurStep> steps;
    };
    const Case cases[] = {
        {"scan, in strips", 2100, 23, {{&spot}, {&wide, true, 0.6f, 4.0f}}},
        {"sharpen, then scan", 530, 97, {{&sharp, true, 0.3f}, {&spot}, {&wide, true, 0.5f, 2.0f}}},
        {"print on a narrow plane", 41, 200, {{&wide, false, 0.0f, 3.0f}}},
        {"a reach wider than a strip", 1300, 60, {{&broad, true, 0.4f}, {&spot}}},
    };
    const noise::Kernel* ks[] = {&k1, &k2, &k3};
    const float amps[] = {0.8f, 0.5f, 0.3f};
    for (const Case& c : cases) {
        std::vector<noise::Plane> blocks;
        std::vector<PairedBlock> paired;
        std::vector<noise::BlurTerm> stored, made;
        for (std::size_t i = 0; i < 3; ++i) {
            const std::size_t bw = c.w + ks[i]->size() - 1, bh = c.h + ks[i]->size() - 1;
            blocks.push_back(ramp_plane(bw, bh));
            for (float& v : blocks.back()) v *= 1.0f + 0.1f * float(i);
        }
        for (std::size_t i = 0; i < 3; ++i) {
            const std::size_t bw = c.w + ks[i]->size() - 1, bh = c.h + ks[i]->size() - 1;
            paired.push_back(PairedBlock{blocks[i].data(), bw, bh, i % 2});
        }
        for (std::size_t i = 0; i < 3; ++i) {
            stored.push_back(noise::BlurTerm{blocks[i].data(), ks[i], amps[i]});
            noise::BlurTerm t{nullptr, ks[i], amps[i]};
            t.make_pair = &paired_rows;
            t.rows = &paired[i];
            t.phase = paired[i].phase;
            made.push_back(t);
        }
        std::vector<float> sum(c.w * c.h);
        noise::noise_fields_sum(stored, c.w, c.h, sum.data());
        const noise::Buffer want = noise::blur_chain(sum.data(), c.w, c.h, c.steps);
        for (int threads : {1, 3, 8, 16}) {
            tbb::task_arena arena(threads);
            for (const auto* terms : {&stored, &made}) {
                const noise::Buffer got = arena.execute([&] { return noise::blur_chain(*terms, c.w, c.h, c.steps); });
                ASSERT_EQ(got.size(), want.size()) << c.name;
                EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin()))
                    << c.name << ", " << threads << " threads, " << (terms == &made ? "rows made in pairs" : "stored");
            }
        }
    }
}
