/*
 * Holds the FFT convolution of two real planes against a slow sum in the spatial domain, on
 * pseudo-random planes and taps that repeat from run to run. Separate tests cover the choice of
 * transform length, light near a corner, and a forward and inverse round trip through the
 * lower-level row and transpose steps.
 */
#include "film/halation/fft.hpp"

#include <cmath>
#include <cstdint>
#include <numeric>

#include <gtest/gtest.h>

namespace {

namespace fft = film::halation::fft;

// Plain linear convolution with cells outside the plane counted as 0.
std::vector<double> direct(const std::vector<double>& p, std::size_t w, std::size_t h, const std::vector<double>& taps,
                           std::size_t r) {
    const std::size_t side = 2 * r + 1;
    std::vector<double> out(w * h, 0.0);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            for (std::size_t ky = 0; ky < side; ++ky)
                for (std::size_t kx = 0; kx < side; ++kx) {
                    // tap (ky, kx) weighs the cell at offset (kx - r, ky - r)
                    const long sx = long(x) - (long(kx) - long(r));
                    // The offset is subtracted, as in a true convolution: with r = 1, tap row ky =
                    // 2 reads row y - 1, so that tap carries light downwards.
                    const long sy = long(y) - (long(ky) - long(r));
                    if (sx < 0 || sy < 0 || sx >= long(w) || sy >= long(h)) continue;
                    out[y * w + x] += taps[ky * side + kx] * p[std::size_t(sy) * w + std::size_t(sx)];
                }
    return out;
}

std::vector<double> noise(std::size_t n, std::uint32_t seed) {
    std::vector<double> v(n);
    for (auto& x : v) {
        seed = seed * 1664525u + 1013904223u;
        // The state wraps modulo 2^32, and its low bits repeat with short periods, so the top 24
        // bits are used. The result lies in [0, 1).
        x = double(seed >> 8) / double(1u << 24);
    }
    return v;
}

TEST(HalationFft, GoodLengths) {
    // The expected lengths are the smallest ones from n upwards with no prime factor above 5. For
    // 97, 98 = 2 * 7 * 7 and 99 = 9 * 11 are passed over for 100.
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 1}, {1, 1}, {7, 8}, {11, 12}, {13, 15}, {97, 100},
                                                         {1047, 1080}};
    for (auto [n, want] : cases) EXPECT_EQ(fft::good_length(n), want) << n;
}

TEST(HalationFft, TwoPlaneConvolutionMatchesDirect) {
    struct Case {
        std::size_t w, h, r;
    };
    // The last two have a kernel wider than the plane: folded taps must add.
    for (const Case c : {Case{9, 7, 2}, Case{16, 5, 3}, Case{1, 1, 4}, Case{1, 6, 5}}) {
        const std::size_t side = 2 * c.r + 1;
        const auto taps = noise(side * side, 7);
        auto a = noise(c.w * c.h, 1);
        auto b = noise(c.w * c.h, 2);
        // The references must be computed first, because convolve_two overwrites a and b with
        // their results.
        const auto want_a = direct(a, c.w, c.h, taps, c.r);
        const auto want_b = direct(b, c.w, c.h, taps, c.r);
        fft::convolve_two(a, b, c.w, c.h, taps, c.r);
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_NEAR(a[i], want_a[i], 1e-9) << c.w << "x" << c.h << " r" << c.r << " at " << i;
            EXPECT_NEAR(b[i], want_b[i], 1e-9) << c.w << "x" << c.h << " r" << c.r << " at " << i;
        }
    }
}

TEST(HalationFft, CornerLightNeverWrapsToTheOppositeCorner) {
    const std::size_t w = 20, h = 12, r = 6, side = 2 * r + 1;
    const std::vector<double> taps(side * side, 1.0 / double(side * side));
    std::vector<double> a(w * h, 0.0), b(w * h, 0.0);
    // Plane b stays dark, so any light found in it at the end must have leaked over from a.
    a[0] = 1.0;
    fft::convolve_two(a, b, w, h, taps, r);
    EXPECT_NEAR(a[0], 1.0 / double(side * side), 1e-12);
    // An FFT convolution is circular. Without enough padding, the light that leaves above row 0
    // would come back in at row 11.
    EXPECT_NEAR(a[(h - 1) * w + (w - 1)], 0.0, 1e-12);
    // Cell (6, 6) is the farthest one the 13 x 13 box reaches and still gets 1/169; row 7 is one
    // step too far.
    EXPECT_NEAR(a[r * w + r], 1.0 / double(side * side), 1e-12);
    EXPECT_NEAR(a[(r + 1) * w], 0.0, 1e-12);
    for (double v : b) EXPECT_NEAR(v, 0.0, 1e-12);
}

TEST(HalationFft, ForwardThenInverseRestoresTheGrid) {
    const std::size_t w = 12, h = 10;
    fft::Planner planner;
    fft::Grid g(w * h);
    const auto re = noise(w * h, 3), im = noise(w * h, 4);
    for (std::size_t i = 0; i < g.size(); ++i) g[i] = {re[i], im[i]};
    const fft::Grid original = g;
    fft::Grid spectrum = fft::forward(g, w, h, planner);
    // The first cell is the plain sum of the input, so forward applies no 1 / (w * h) factor.
    EXPECT_NEAR(spectrum[0].real(), std::accumulate(re.begin(), re.end(), 0.0), 1e-9);  // DC term
    // The spectrum comes out transposed, with rows of length h, so the first inverse pass takes h
    // before w. The transpose then restores rows of length w for the second pass.
    fft::rows(spectrum, h, w, fft::Direction::Inverse, planner);
    fft::Grid back = fft::transpose(spectrum, h, w);
    fft::rows(back, w, h, fft::Direction::Inverse, planner);
    fft::inverse(back, w, h);
    for (std::size_t i = 0; i < g.size(); ++i) EXPECT_NEAR(std::abs(back[i] - original[i]), 0.0, 1e-12);
}

}  // namespace
