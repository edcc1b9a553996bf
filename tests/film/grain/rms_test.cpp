/*
 * Compares the variance that rms::layer_variance computes from a layer's kernels, amplitudes and
 * gain with the variance of the noise that LayerPlan::run synthesises from the same plan. The
 * early tests fix the building blocks and the cases with an exact answer: tap convolution, a
 * single-tap layer, the sharpening formula and the scaling rules. The last test measures whole
 * planes, where the two can agree only to within sampling error. The helpers impulse and
 * sum_cov_sq derive that error from the plan itself, so the tolerance follows the layer instead of
 * being tuned by hand.
 */
#include "film/grain/rms.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "film/grain/lattice.hpp"
#include "film/grain/layer.hpp"
#include "film/grain/noise.hpp"

namespace lat = film::grain::lattice;
namespace noise = film::grain::noise;
namespace plan = film::grain::plan;
namespace rms = film::grain::rms;

namespace {

const lat::Lattice kFullSize = lat::Lattice::new_(4000, 4000);

// The seed is fixed at 17, and the tests that call lat::white directly must pass the same seed to
// get the same noise.
plan::LayerPlan one_octave(noise::Kernel k, float amp = 1.0f, float gain = 1.0f) {
    plan::LayerPlan l;
    l.octaves.push_back(plan::Octave{std::move(k), amp, 17});
    l.gain = gain;
    return l;
}

plan::LayerOptics scan(float spot, float wide, float amount) {
    plan::LayerOptics o;
    o.kind = plan::OpticsKind::scan;
    o.spot = noise::kernel(spot);
    o.wide = noise::kernel(wide);
    o.amount = amount;
    return o;
}

// The 2-D impulse response of a layer (edges never reached), from its 1-D
// parts, to derive the sampling error of a measured variance.
std::vector<double> impulse(const plan::LayerPlan& l, const plan::Octave& oct, std::size_t n) {
    std::vector<float> p(n * n, 0.0f);
    // An odd n puts the impulse exactly in the middle: n = 25 gives row 12, column 12. The grid
    // must be wide enough to hold the whole response, or cut tails would make the covariance too
    // small.
    p[(n / 2) * n + n / 2] = 1.0f;
    p = noise::convolve_separable(p, n, n, oct.kernel);
    if (l.sharpen) {
        const auto b = noise::convolve_separable(p, n, n, l.sharpen->kernel);
        // Unsharp masking: the result is (1 + weight) * p - weight * b. It comes before the optics
        // because they act on the sharpened grain.
        for (std::size_t i = 0; i < p.size(); ++i) p[i] += l.sharpen->weight * (p[i] - b[i]);
    }
    if (l.optics.kind == plan::OpticsKind::scan) {
        const auto b = noise::convolve_separable(p, n, n, l.optics.spot);
        const auto c = noise::convolve_separable(b, n, n, l.optics.wide);
        // The wide blur is applied on top of the spot blur, so c is b blurred again and the mask
        // boosts the detail between the two. With amount 0 only b is left.
        for (std::size_t i = 0; i < p.size(); ++i) p[i] = b[i] + l.optics.amount * (b[i] - c[i]);
    } else if (l.optics.kind == plan::OpticsKind::print) {
        p = noise::convolve_separable(p, n, n, l.optics.print);
    }
    std::vector<double> out(p.begin(), p.end());
    // Amplitude and gain are linear factors on the response, so they can be applied once at the
    // end.
    for (double& v : out) v *= double(oct.amp) * l.gain;
    return out;
}

// Σ over lags of the autocovariance squared: Var(sample variance) ≈ 2 Σ C² / N
// for a (nearly) Gaussian field.
double sum_cov_sq(const plan::LayerPlan& l, std::size_t n) {
    // Octaves use independent noise: covariances add.
    std::vector<double> cov((2 * n - 1) * (2 * n - 1), 0.0);
    for (const auto& oct : l.octaves) {
        const auto h = impulse(l, oct, n);
        for (std::size_t dy = 0; dy < 2 * n - 1; ++dy)
            for (std::size_t dx = 0; dx < 2 * n - 1; ++dx) {
                double s = 0;
                // Index n - 1 is lag 0: for n = 25 the indices 0 to 48 stand for lags -24 to 24.
                // The lags are signed because an unsigned subtraction would wrap.
                const long oy = long(dy) - long(n - 1), ox = long(dx) - long(n - 1);
                for (long y = 0; y < long(n); ++y) {
                    const long y2 = y + oy;
                    if (y2 < 0 || y2 >= long(n)) continue;
                    for (long x = 0; x < long(n); ++x) {
                        const long x2 = x + ox;
                        if (x2 < 0 || x2 >= long(n)) continue;
                        s += h[std::size_t(y * long(n) + x)] * h[std::size_t(y2 * long(n) + x2)];
                    }
                }
                cov[dy * (2 * n - 1) + dx] += s;
            }
    }
    double total = 0;
    // Squaring waits until the octaves are summed. Squaring octave by octave would lose the cross
    // term 2ab of (a + b)².
    for (double c : cov) total += c * c;
    return total;
}

}  // namespace

TEST(GrainRms, ConvolveIsTheFullConvolution) {
    // Two taps with three give 2 + 3 - 1 = 4: 1, 1 + 2, 1 + 2, 2.
    EXPECT_EQ(rms::convolve({1, 2}, {1, 1, 1}), (std::vector<double>{1, 3, 3, 2}));
    EXPECT_EQ(rms::convolve({3}, {0.5, 0.25}), (std::vector<double>{1.5, 0.75}));
    // A blur acts on a term's taps and leaves its weight alone, while scaled does the opposite: 2
    // * -3 = -6.
    const rms::Terms t = rms::through({{2.0, {1.0}}}, {0.25f, 0.5f, 0.25f});
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].weight, 2.0);
    EXPECT_EQ(t[0].taps, (std::vector<double>{0.25, 0.5, 0.25}));
    EXPECT_EQ(rms::scaled(t, -3.0)[0].weight, -6.0);
}

TEST(GrainRms, SingleTapLayerIsScaledWhiteNoise) {
    const plan::LayerPlan l = one_octave({1.0f}, 0.5f, 3.0f);
    const auto out = l.run(kFullSize, -4, 9, 31, 17);
    // A single tap has radius 0, so the layer needs no margin and reads the very window it
    // outputs. The last two arguments are the height and the seed, which both happen to be 17.
    const auto white = lat::white(kFullSize, -4, 9, 31, 17, 17);
    ASSERT_EQ(out.size(), white.size());
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i], white[i] * 0.5f * 3.0f);
    // Variance goes with the square of the factors: 0.5² * 3² = 2.25.
    EXPECT_DOUBLE_EQ(rms::layer_variance(l), 0.25 * 9.0);
    EXPECT_EQ(rms::layer_variance(plan::LayerPlan{}), 0.0);
}

TEST(GrainRms, OctaveDrawsNoiseOverAreaWidenedByItsRadius) {
    const noise::Kernel k = noise::kernel(0.45f);  // 5 taps
    ASSERT_EQ(k.size(), 5u);
    const plan::LayerPlan l = one_octave(k);
    const auto out = l.run(kFullSize, 10, 20, 12, 8);
    // Five taps have radius 2, so the window starts 2 earlier on both axes (10 to 8, 20 to 18) and
    // grows by 4 (12 x 8 to 16 x 12). The blur then uses up that margin.
    const auto block = lat::white(kFullSize, 8, 18, 16, 12, 17);
    const auto want = noise::noise_field_blur(noise::Plane(block.begin(), block.end()), 12, 8, k);
    ASSERT_EQ(out.size(), want.size());
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i], want[i]);
}

TEST(GrainRms, SharpeningPredictionHasItsClosedForm) {
    const noise::Kernel s = noise::kernel(1.3f);
    double c = s[s.size() / 2], sq = 0;
    for (float v : s) sq += double(v) * v;
    for (float w : {0.0f, 0.3f, 1.7f}) {
        plan::LayerPlan l = one_octave({1.0f});
        l.sharpen = plan::Sharpen{s, w};
        // The sharpened response is (1 + w) times an impulse minus w times the 2-D blur. Its
        // squares sum to the three terms here: c * c is the blur's centre tap and sq * sq the sum
        // of its squared taps, since the blur is separable. With w = 0 this gives 1.
        const double want = (1 + w) * (1 + w) - 2 * w * (1 + w) * c * c + w * w * sq * sq;
        EXPECT_NEAR(rms::layer_variance(l), want, 1e-6) << w;
    }
}

TEST(GrainRms, ScanWithoutUnsharpMaskIsTheSpotBlurAlone) {
    plan::LayerPlan scanned = one_octave(noise::kernel(0.8f));
    scanned.optics = scan(1.1f, 3.0f, 0.0f);
    plan::LayerPlan printed = one_octave(noise::kernel(0.8f));
    printed.optics.kind = plan::OpticsKind::print;
    printed.optics.print = noise::kernel(1.1f);
    EXPECT_NEAR(rms::layer_variance(scanned), rms::layer_variance(printed), 1e-12);
    // Both plans use seed 17 and the same window, so the planes can be compared pixel by pixel and
    // not just by variance.
    const auto a = scanned.run(kFullSize, 0, 0, 40, 30);
    const auto b = printed.run(kFullSize, 0, 0, 40, 30);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-6);
}

TEST(GrainRms, VarianceScalesWithGainAndAmplitude) {
    plan::LayerPlan l;
    l.octaves = {plan::Octave{noise::kernel(0.6f), 0.7f, 1}, plan::Octave{noise::kernel(1.4f), 0.4f, 2}};
    l.sharpen = plan::Sharpen{noise::kernel(1.0f), 0.3f};
    l.optics = scan(0.5f, 1.5f, 0.8f);
    l.gain = 2.0f;
    const double v = rms::layer_variance(l);
    plan::LayerPlan doubled = l;
    doubled.gain = 4.0f;
    EXPECT_NEAR(rms::layer_variance(doubled), 4 * v, 1e-9 * v);

    plan::LayerPlan first = l, second = l;
    first.octaves.pop_back();
    second.octaves.erase(second.octaves.begin());
    EXPECT_NEAR(rms::layer_variance(first) + rms::layer_variance(second), v, 1e-9 * v);
    plan::LayerPlan louder = l;
    louder.octaves[0].amp *= 2;
    // Doubling an amplitude makes that octave's variance four times as large, which adds three
    // times its old share to the total.
    EXPECT_NEAR(rms::layer_variance(louder), v + 3 * rms::layer_variance(first), 1e-9 * v);
}

// The predicted RMS agrees with the RMS measured on synthesised noise; the
// bound is five standard errors of a variance estimated from N correlated
// pixels, derived from the layer's own autocovariance.
TEST(GrainRms, PredictionMatchesMeasuredVariance) {
    struct Case {
        const char* name;
        plan::LayerPlan layer;
    };
    std::vector<Case> cases;
    cases.push_back({"single tap", one_octave({1.0f}, 1.0f, 4.7f)});
    {
        plan::LayerPlan l;
        // The squared amplitudes 0.6 and 0.4 add up to 1, so they act as the octaves' variance
        // shares. The seeds must differ, because the prediction adds variances as for independent
        // noise.
        l.octaves = {plan::Octave{noise::grain_kernel(0.33f), std::sqrt(0.6f), 11},
                     plan::Octave{noise::grain_kernel(0.52f), std::sqrt(0.4f), 11 + 7919}};
        l.optics = scan(0.28f, 0.7f, 0.5f);
        l.gain = 4.72f;
        cases.push_back({"fine, desktop scan", l});
    }
    {
        plan::LayerPlan l;
        l.octaves = {plan::Octave{noise::grain_kernel(0.5f), std::sqrt(0.45f), 3},
                     plan::Octave{noise::grain_kernel(1.0f), std::sqrt(0.4f), 4},
                     plan::Octave{noise::grain_kernel(1.6f), std::sqrt(0.15f), 5}};
        l.sharpen = plan::Sharpen{noise::kernel(1.0f), 0.6f};
        l.optics.kind = plan::OpticsKind::print;
        l.optics.print = noise::kernel(0.9f);
        l.gain = 5.9f;
        cases.push_back({"coarse, sharpened, printed", l});
    }
    // The prediction holds for pixels whose blurs never meet an edge, so a border of 12 is left
    // out. That leaves 676 * 576 = 389376 samples.
    const std::size_t w = 700, h = 600, margin = 12;
    for (const auto& c : cases) {
        const auto out = c.layer.run(kFullSize, 0, 0, w, h);
        double sum = 0, sq = 0;
        std::size_t n = 0;
        for (std::size_t y = margin; y < h - margin; ++y)
            for (std::size_t x = margin; x < w - margin; ++x) {
                sum += out[y * w + x];
                sq += double(out[y * w + x]) * out[y * w + x];
                ++n;
            }
        const double measured = sq / double(n) - (sum / double(n)) * (sum / double(n));
        const double predicted = rms::layer_variance(c.layer);
        // The impulse grid of 25 reaches 12 cells from its centre, like the margin. For the
        // single-tap case the only covariance is 4.7² = 22.09 at lag 0, so the error is 22.09 *
        // sqrt(2 / 389376), about 0.05, and the allowed gap about 0.25.
        const double se = std::sqrt(2.0 * sum_cov_sq(c.layer, 25) / double(n));
        EXPECT_NEAR(measured, predicted, 5.0 * se) << c.name << ": se " << se;
    }
}
