#include "film/grain/lattice.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

namespace lat = film::grain::lattice;

namespace {

struct LevelCase {
    std::uint64_t full, size;
    int level;
    bool aligned;  // pixels are cells (num == den)
};

double mean(const film::grain::noise::Buffer& v) {
    double s = 0;
    for (float x : v) s += x;
    return s / double(v.size());
}

}  // namespace

TEST(GrainLattice, LevelsOfRenderSizes) {
    const LevelCase cases[] = {
        {4000, 4000, 0, true},   // full size
        {4000, 2000, 1, true},   // half size
        {4096, 1024, 2, true},   // exact power of two
        {3000, 1000, 0, false},  // ratio 3: three level-0 cells per pixel
        {6000, 1000, 1, false},  // ratio 6: floor(log2 6) - 1
        {1, 1000, -4, false},    // far below 1/16: clamped
        {1000, 16000, -4, true}, // 1/16 is still an exact level
        {1000, 32000, -4, false},
        {65536, 1, 7, false},    // 2^16 lies beyond the root: general path, clamped to 7
        {0, 0, 0, true},         // 0 counts as 1
        {4000, 3000, 0, false},
    };
    for (const auto& c : cases) {
        const lat::Lattice l = lat::Lattice::new_(c.full, c.size);
        EXPECT_EQ(l.level, c.level) << c.full << "/" << c.size;
        EXPECT_EQ(l.num == l.den, c.aligned) << c.full << "/" << c.size;
        if (c.aligned) {
            EXPECT_EQ(l.rho, 0.0);
        }
    }
    // Whole cells per pixel share none with the neighbours; fractional ones do.
    EXPECT_EQ(lat::Lattice::new_(3000, 1000).rho, 0.0);
    EXPECT_GT(lat::Lattice::new_(4000, 3000).rho, 0.0);
    const lat::Lattice three = lat::Lattice::new_(3000, 1000);
    EXPECT_EQ(three.num, 3000u);
    EXPECT_EQ(three.den, 1000u);
}

TEST(GrainLattice, CoverUsesFloorDivisionOnNegativePixels) {
    const lat::Lattice l = lat::Lattice::new_(3000, 1000);
    const auto [first0, w0] = l.cover(0);
    EXPECT_EQ(first0, 0);
    ASSERT_EQ(w0.size(), 3u);
    for (double w : w0) EXPECT_NEAR(w, 1.0 / std::sqrt(3.0), 1e-12);
    EXPECT_EQ(l.cover(-1).first, -3);

    // Ratio 1.5 at level 0: pixel -1 spans [-1.5, 0) cells: a half cell of -2, all of -1.
    const lat::Lattice r = lat::Lattice::new_(3000, 2000);
    const auto [fm, wm] = r.cover(-1);
    EXPECT_EQ(fm, -2);
    ASSERT_EQ(wm.size(), 2u);
    EXPECT_NEAR(wm[1] / wm[0], 2.0, 1e-12);
}

TEST(GrainLattice, LevelsClimbToTheRootWithArithmeticShifts) {
    const auto chain = lat::levels(6, lat::Region{-3, 5, 4, 1});
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0].first, 8);
    EXPECT_EQ(chain[1].first, 7);
    EXPECT_EQ(chain[2].second, (lat::Region{-3, 5, 4, 1}));
    // x -3..0 at level 6 has parents -2..0 at level 7 and -1..0 at the root.
    EXPECT_EQ(chain[1].second, (lat::Region{-2, 2, 3, 1}));
    EXPECT_EQ(chain[0].second, (lat::Region{-1, 1, 2, 1}));
    EXPECT_EQ(lat::levels(8, lat::Region{0, 0, 2, 2}).size(), 1u);
}

TEST(GrainLattice, ParentIsHalfTheSumOfItsChildren) {
    for (int level : {-4, 0, 3, 7}) {
        const lat::Region child{-6, -4, 12, 8};
        const lat::Region parent{-3, -2, 6, 4};
        const auto c = lat::cells(level, child, 1234);
        const auto p = lat::cells(level + 1, parent, 1234);
        for (std::uint64_t j = 0; j < parent.height; ++j)
            for (std::uint64_t i = 0; i < parent.width; ++i) {
                double sum = 0;
                for (int b = 0; b < 2; ++b)
                    for (int a = 0; a < 2; ++a) sum += c[(2 * j + b) * child.width + 2 * i + a];
                EXPECT_NEAR(sum / 2.0, p[j * parent.width + i], 2e-5) << "level " << level;
            }
    }
}

TEST(GrainLattice, FullSizePixelsAreLevelZeroCells) {
    const lat::Lattice l = lat::Lattice::new_(5000, 5000);
    const auto w = lat::white(l, -3, 7, 9, 5, 99);
    const auto c = lat::cells(0, lat::Region{-3, 7, 9, 5}, 99);
    EXPECT_EQ(w, c);
}

// The point of the lattice: a half-size render is the box average of the
// full-size grain, (sum of four pixels) / 2 keeping unit variance.
TEST(GrainLattice, HalfSizeIsTheNormalisedSumOfFullSize) {
    const std::uint32_t seed = 0xC0FFEEu;
    const lat::Lattice full = lat::Lattice::new_(4000, 4000);
    const lat::Lattice half = lat::Lattice::new_(4000, 2000);
    const std::int64_t hx = -5, hy = 11;
    const std::uint64_t hw = 16, hh = 9;
    const auto h = lat::white(half, hx, hy, hw, hh, seed);
    const auto f = lat::white(full, 2 * hx, 2 * hy, 2 * hw, 2 * hh, seed);
    for (std::uint64_t j = 0; j < hh; ++j)
        for (std::uint64_t i = 0; i < hw; ++i) {
            const double sum = double(f[(2 * j) * 2 * hw + 2 * i]) + f[(2 * j) * 2 * hw + 2 * i + 1] +
                               f[(2 * j + 1) * 2 * hw + 2 * i] + f[(2 * j + 1) * 2 * hw + 2 * i + 1];
            EXPECT_NEAR(h[j * hw + i], sum / 2.0, 2e-5);
        }
}

// A crop asks for the same pixels as the whole: same values, whatever block
// they are requested in, also left of and above the photo.
TEST(GrainLattice, CropEqualsTheSameRegionOfTheWhole) {
    const std::pair<std::uint64_t, std::uint64_t> sizes[] = {{4000, 4000}, {4000, 1000}, {3000, 1000},
                                                             {6000, 1777}, {1, 1000}, {1000, 1500}};
    for (const auto& [full, size] : sizes) {
        const lat::Lattice l = lat::Lattice::new_(full, size);
        const auto whole = lat::white(l, -8, -6, 40, 30, 7);
        const auto crop = lat::white(l, 5, 3, 13, 11, 7);
        for (std::uint64_t j = 0; j < 11; ++j)
            for (std::uint64_t i = 0; i < 13; ++i)
                ASSERT_EQ(crop[j * 13 + i], whole[(j + 9) * 40 + i + 13]) << full << "/" << size;
    }
}

// A resampled block straight from its definition: every pixel the weighted
// sum of the level's cells it covers (cells made whole), then the 3 × 3
// whitening and the axes' gains.
std::vector<double> resampled_by_definition(const lat::Lattice& l, std::int64_t x, std::int64_t y, std::uint64_t w,
                                            std::uint64_t h, std::uint32_t seed) {
    const lat::Axis ax = l.axis(x, w), ay = l.axis(y, h);
    const auto c = lat::cells(l.level, lat::Region{ax.start, ay.start, ax.span, ay.span}, seed);
    const std::size_t bw = w + 2, bh = h + 2, cw = ax.span;
    std::vector<double> r(bw * bh, 0.0);
    for (std::size_t j = 0; j < bh; ++j)
        for (std::size_t i = 0; i < bw; ++i)
            for (std::size_t b = 0; b < ay.taps; ++b)
                for (std::size_t a = 0; a < ax.taps; ++a) {
                    const double wy = ay.weights[j * ay.taps + b], wx = ax.weights[i * ax.taps + a];
                    if (wx == 0.0 || wy == 0.0) continue;
                    const std::size_t row = std::size_t(ay.first[j]) + b, col = std::size_t(ax.first[i]) + a;
                    r[j * bw + i] += wy * wx * c[row * cw + col];
                }
    const double t[3] = {-l.rho / 2.0, 1.0, -l.rho / 2.0};
    std::vector<double> out(w * h);
    for (std::size_t j = 0; j < h; ++j)
        for (std::size_t i = 0; i < w; ++i) {
            double acc = 0.0;
            for (int b = 0; b < 3; ++b)
                for (int a = 0; a < 3; ++a) acc += t[b] * t[a] * r[(j + b) * bw + i + a];
            out[j * w + i] = double(ax.gains[i]) * ay.gains[j] * acc;
        }
    return out;
}

// Views smaller and larger than the photo, a few cells a pixel and many,
// blocks of one row and column up to several tasks' worth, negative origins.
TEST(GrainLattice, ResampledNoiseIsTheWeightedSumOfTheCellsItCovers) {
    struct Case {
        std::uint64_t full, size;
        std::int64_t x, y;
        std::uint64_t w, h;
    };
    const Case cases[] = {{6000, 2048, -20, -20, 700, 150}, {6000, 2048, 301, 7, 5, 3},  {6000, 1777, -3, 5, 1, 1},
                          {4000, 3000, 0, 0, 523, 67},      {3000, 1000, -9, 2, 130, 9}, {6000, 1000, 4, -11, 257, 33},
                          {24000, 50, 0, 0, 50, 34},        {1000, 1500, -7, 3, 129, 40}, {100, 6000, 10, 10, 77, 61}};
    for (const Case& c : cases) {
        const lat::Lattice l = lat::Lattice::new_(c.full, c.size);
        ASSERT_NE(l.num, l.den);
        const auto got = lat::white(l, c.x, c.y, c.w, c.h, 31);
        const auto want = resampled_by_definition(l, c.x, c.y, c.w, c.h, 31);
        ASSERT_EQ(got.size(), want.size());
        double worst = 0.0;
        for (std::size_t k = 0; k < want.size(); ++k) worst = std::max(worst, std::fabs(double(got[k]) - want[k]));
        EXPECT_LT(worst, 2e-5) << c.full << "/" << c.size << " at " << c.x << ", " << c.y << ", " << c.w << " × " << c.h;
    }
}

TEST(GrainLattice, NoiseIsUnitVarianceAndNearlyUncorrelated) {
    // Sample sizes are large enough that 5 standard errors stay within the bounds.
    const std::pair<std::uint64_t, std::uint64_t> sizes[] = {{4000, 4000}, {4000, 1000}, {3000, 1000},
                                                             {6000, 1777}, {1000, 1500}};
    const std::uint64_t w = 400, h = 400;
    const double n = double(w * h);
    for (const auto& [full, size] : sizes) {
        const lat::Lattice l = lat::Lattice::new_(full, size);
        const auto v = lat::white(l, 0, 0, w, h, 42);
        const double m = mean(v);
        double var = 0, cov = 0;
        for (std::uint64_t j = 0; j < h; ++j)
            for (std::uint64_t i = 0; i < w; ++i) {
                const double a = v[j * w + i] - m;
                var += a * a;
                if (i + 1 < w) cov += a * (v[j * w + i + 1] - m);
            }
        var /= n;
        const double corr = cov / n / var;
        EXPECT_NEAR(m, 0.0, 5.0 / std::sqrt(n)) << full << "/" << size;
        EXPECT_NEAR(var, 1.0, 0.03) << full << "/" << size;
        EXPECT_LT(std::fabs(corr), 0.08) << full << "/" << size;
    }
}

TEST(GrainLattice, ValuesDoNotDependOnTheThreadCount) {
    const lat::Lattice l = lat::Lattice::new_(6000, 1777);
    const auto many = lat::white(l, -20, 3, 700, 300, 5);
    film::grain::noise::Buffer one;
    {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
        one = lat::white(l, -20, 3, 700, 300, 5);
    }
    EXPECT_EQ(one, many);
    EXPECT_NE(lat::white(l, -20, 3, 700, 300, 6), many);
}

// The last level made a row pair at a time, inside the octave sum, gives the
// values of the stored block: at even and odd origins (the pairs' phase),
// negative cells, one and two terms, on one thread and on all.
TEST(GrainLattice, LastLevelMadeByRowPairsEqualsTheStoredBlock) {
    namespace noise = film::grain::noise;
    struct Case {
        std::uint64_t full, size;
        std::int64_t x, y;
    };
    const Case cases[] = {{4000, 4000, 0, 0}, {4000, 4000, -7, 13}, {8000, 4000, 5, -9}, {3000, 3000, 11, 2}};
    const std::uint64_t w = 333, h = 150;
    const noise::Kernel k1 = noise::grain_kernel(1.7f), k2 = noise::grain_kernel(3.1f);
    for (const Case& c : cases) {
        const lat::Lattice l = lat::Lattice::new_(c.full, c.size);
        ASSERT_EQ(l.num, l.den);
        for (std::size_t terms = 1; terms <= 2; ++terms) {
            std::vector<noise::Buffer> stored;
            std::vector<lat::LastLevel> lasts;
            std::vector<noise::BlurTerm> whole, pairs;
            lasts.reserve(2);
            for (std::size_t i = 0; i < terms; ++i) {
                const noise::Kernel& k = i ? k2 : k1;
                const std::int64_t r = std::int64_t(k.size() / 2);
                const std::uint32_t seed = 40 + std::uint32_t(i);
                stored.push_back(lat::white(l, c.x - r, c.y - r, w + 2 * r, h + 2 * r, seed));
                auto last = lat::white_last_level(l, c.x - r, c.y - r, w + 2 * r, h + 2 * r, seed);
                ASSERT_TRUE(last.has_value());
                lasts.push_back(std::move(*last));
                const float amp = i ? 0.6f : 0.8f;
                whole.push_back(noise::BlurTerm{stored.back().data(), &k, amp});
                noise::BlurTerm t{nullptr, &k, amp};
                t.make_pair = &lat::last_level_pair;
                t.rows = &lasts.back();
                t.phase = std::size_t(lasts.back().cr.y0 & 1);
                pairs.push_back(t);
            }
            std::vector<float> want(w * h), got(w * h, -1.0f), one(w * h, -1.0f);
            noise::noise_fields_sum(whole, w, h, want.data());
            noise::noise_fields_sum(pairs, w, h, got.data());
            {
                tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
                noise::noise_fields_sum(pairs, w, h, one.data());
            }
            EXPECT_EQ(got, want) << c.full << "/" << c.size << " at " << c.x << ", " << c.y << ", terms " << terms;
            EXPECT_EQ(one, want) << c.full << "/" << c.size << " at " << c.x << ", " << c.y << ", terms " << terms;
        }
    }
    // The root level is hashed directly: nothing is left pending.
    EXPECT_FALSE(lat::white_last_level(lat::Lattice::new_(25600, 100), 0, 0, 10, 10, 1).has_value());
    // Pixels that are not cells take the resampling path.
    EXPECT_FALSE(lat::white_last_level(lat::Lattice::new_(3000, 1000), 0, 0, 10, 10, 1).has_value());
}
