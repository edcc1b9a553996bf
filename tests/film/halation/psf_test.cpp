/*
 * Tests the two steps that produce the halation kernel: a radial profile computed from film
 * thickness and refractive index and shared through a small cache, and its conversion into a
 * square grid of taps that sums to 1.
 */
#include "film/halation/psf.hpp"

#include <numeric>

#include <gtest/gtest.h>

namespace {

namespace psf = film::halation::psf;

TEST(HalationRings, FilmBaseProfileIsSharedAndSized) {
    // The index is a float widened to double, which differs slightly from the double literal 1.48.
    const auto a = psf::rings(130.0, double(1.48f));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size(), 1669u);
    EXPECT_EQ(psf::rings(130.0, double(1.48f)).get(), a.get());
    // Light comes back: most of it near the critical-angle distance and beyond.
    EXPECT_GT(std::accumulate(a->begin(), a->end(), 0.0), 0.0);
    for (double v : *a) EXPECT_GE(v, 0.0);
}

TEST(HalationRings, FifthDistinctPairEvictsTheOldest) {
    // The cache holds four pairs, so after 11, 12, 13 and 14 nothing from earlier tests is left
    // and 11 is the oldest.
    const auto first = psf::rings(11.0, 1.5);
    for (double t : {12.0, 13.0, 14.0}) (void)psf::rings(t, 1.5);
    EXPECT_EQ(psf::rings(11.0, 1.5).get(), first.get());  // a hit does not reorder
    (void)psf::rings(15.0, 1.5);                            // fifth distinct: 11 goes
    // Holding first keeps its address in use, so a rebuilt profile must have another one.
    EXPECT_NE(psf::rings(11.0, 1.5).get(), first.get());
}

TEST(HalationKernel, EmptyProfileIsIdentity) {
    const psf::Kernel k = psf::kernel(std::vector<double>(50, 0.0), 20.0);
    // 50 / 20 rounds up to 3. An all-zero profile has no sum to normalise by, so the centre tap
    // alone becomes 1.
    EXPECT_EQ(k.radius, 3u);
    const std::size_t side = 2 * k.radius + 1;
    ASSERT_EQ(k.taps.size(), side * side);
    for (std::size_t i = 0; i < k.taps.size(); ++i) EXPECT_EQ(k.taps[i], i == k.radius * side + k.radius ? 1.0 : 0.0);
}

TEST(HalationKernel, NormalisedAndRadiallySymmetric) {
    const auto profile = psf::rings(130.0, double(1.48f));
    const psf::Kernel k = psf::kernel(*profile, 36.0);
    EXPECT_EQ(k.radius, 47u);  // ceil(1669 / 36)
    const std::size_t side = 2 * k.radius + 1;
    EXPECT_NEAR(std::accumulate(k.taps.begin(), k.taps.end(), 0.0), 1.0, 1e-12);
    const std::size_t r = k.radius;
    for (std::size_t d : {1u, 5u, 20u}) {
        const double right = k.taps[r * side + r + d];
        EXPECT_DOUBLE_EQ(right, k.taps[r * side + r - d]);
        EXPECT_DOUBLE_EQ(right, k.taps[(r + d) * side + r]);
    }
}

}  // namespace
