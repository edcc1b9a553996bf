/*
 * Lays grain on rows of finished linear colour, with a strength that follows each pixel's
 * lightness. apply_plan turns the settings into a GrainPlan and response_points tabulates the
 * look's response; both go, with the prepared fields, into one of the apply functions. apply and
 * apply_runs drive block::Kernel over parallel pixel ranges, the first into the whole output, the
 * second into a small buffer passed to a callback. apply_reference runs the scalar loop
 * apply_range instead. Threads share the inputs read-only and write separate pixels.
 */
#include "film/grain/apply.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <optional>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "color_math/color_math.hpp"
#include "film/color.hpp"
#include "film/grain/apply_block.hpp"
#include "film/stock.hpp"

namespace film::grain {

namespace {

// Piecewise-linear through the points, ends held.
float response_at(const ResponsePoints& pts, float l) {
    // Written as a negated test so that NaN also ends here; converting it to an index below would
    // be undefined.
    if (!(l > pts[0][0])) return pts[0][1];
    if (l >= pts[10][0]) return pts[10][1];
    // The points sit at L = k / 10; start there and settle on the interval.
    std::size_t i = std::min<std::size_t>(std::size_t(l * 10.0f), 9);
    while (i > 0 && l < pts[i][0]) --i;
    while (i + 1 < 10 && l >= pts[i + 1][0]) ++i;
    // L = 0.34 falls between points 3 and 4, so t = 0.4 and the result is 60% of the first and 40%
    // of the second. i stops at 9, so i + 1 is still a point.
    const float t = (l - pts[i][0]) / (pts[i + 1][0] - pts[i][0]);
    return pts[i][1] + t * (pts[i + 1][1] - pts[i][1]);
}

// Above the table: the lightness of 1 − (1 − top) × 2^(−(x − 10)).
[[gnu::noinline]] float lstar_above(const chain::Look& look, int c, float x) {
    // Starts at top and halves the distance to 1 with each further stop: a top of 0.9 gives a
    // luminance of 0.95 one stop above the table.
    return color_math::y_to_lstar(1.0f - (1.0f - look.top[c]) * std::exp2(-(x - chain::LUT_MAX)));
}

// The look's lightness (L* / 100) of layer c at x stops.
[[gnu::always_inline]] inline float lstar_at(const chain::Look& look, int c, float x) {
    if (x >= chain::LUT_MAX) [[unlikely]]
        return lstar_above(look, c, x);
    // 1023 steps over 17 stops, about 60 entries per stop.
    float f = (x - chain::LUT_MIN) * 1023.0f / 17.0f;
    if (!(f > 0.0f)) f = 0.0f;  // also NaN
    // The cap leaves room for entry i + 1 when rounding puts f on the last entry.
    const std::size_t i = std::min<std::size_t>(std::size_t(f), chain::LUT_SIZE - 2);
    const float a = look.lut_lstar[i][c], b = look.lut_lstar[i + 1][c];
    return a + (f - float(i)) * (b - a);
}

float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }  // NaN gives 0

struct Planes {
    const float* p[3];
};

Planes planes_of(const GrainFields& f) {
    const std::size_t n = f.planes.size();
    Planes out{};
    // A field with fewer planes than channels repeats its last one, so a single plane gives all
    // three channels the same grain.
    for (std::size_t c = 0; c < 3; ++c) out.p[c] = f.planes[std::min(c, n - 1)].data();
    return out;
}

// Works in place: out supplies the colour and receives the result. The flags are template
// arguments, so the pixel loop carries no test for them. first_index shifts only the field
// lookups; exposure and out both start at output pixel 0.
template <bool InFilm, bool HasFast>
void apply_range(const GrainPlan& plan, const ResponsePoints& resp_pts, const Planes& slow, const Planes& fast,
                 float rms, const Profile& profile, const chain::Look& look, std::size_t first_index,
                 const float* exposure, float* out, std::size_t p0, std::size_t p1) {
    const float low = plan.black_range[0], high = plan.black_range[1];
    const float span = high - low;
    const float delta = look.shot_ev - look.grain_split_stops;
    for (std::size_t p = p0; p < p1; ++p) {
        float* o = out + 3 * p;
        // Taken before the channel loop, which overwrites o, so all three channels share the
        // lightness of the ungrained pixel.
        const float L = color_math::y_to_lstar(color_math::luminance(o[0], o[1], o[2]));

        // Three bells centred on shadows, mids and highlights. Dividing by their sum makes equal
        // settings give that same weight at any lightness; at L = 0.5 the mids setting counts for
        // about 98.7%.
        const float ds = (L - 0.12f) / 0.17f, dm = (L - 0.5f) / 0.17f, dh = (L - 0.88f) / 0.17f;
        const float ws = std::exp(-ds * ds), wm = std::exp(-dm * dm), wh = std::exp(-dh * dh);
        const float wsum = ws + wm + wh;
        // Far outside 0..1 all three bells underflow; the nearest one is meant.
        const float weight = wsum > 0.0f ? (ws * plan.shadows + wm * plan.mids + wh * plan.highlights) / wsum
                                         : (L > 0.5f ? plan.highlights : plan.shadows);

        const float resp = plan.amplitude * response_at(resp_pts, L);
        // A smooth fade of the extra black grain, full at low and gone at high. For a range of
        // 0.03 to 0.2, L = 0.115 gives t = 0.5 and half of plan.black. A range without width
        // becomes a hard step, which avoids dividing by zero.
        const float t = span > 0.0f ? std::clamp((L - low) / span, 0.0f, 1.0f) : (L >= high ? 1.0f : 0.0f);
        const float blk = plan.black * (1.0f - t * t * (3.0f - 2.0f * t));

        color_math::Rgb e{0.0f, 0.0f, 0.0f};
        if constexpr (InFilm) e = film::color::layer_exposures(profile, look, {exposure[3 * p], exposure[3 * p + 1], exposure[3 * p + 2]});

        const std::size_t fi = first_index + p;
        for (int c = 0; c < 3; ++c) {
            // Stops from mid grey at 0.18; the floor keeps the logarithm finite for zero or
            // negative exposure, at about -17.5 stops.
            const float s = std::log2(std::max(e[c], 1e-6f) / 0.18f);
            float gr = slow.p[c][fi];
            if constexpr (HasFast) {
                // The fast field's share, which falls as exposure rises and is one half at s =
                // -delta. The squares of the two square-root weights add up to 1, so uncorrelated
                // fields of equal strength keep that strength in the mix.
                const float u = 1.0f / (1.0f + std::exp(0.732f * (s + delta)));
                gr = std::sqrt(1.0f - u) * gr + std::sqrt(u) * fast.p[c][fi];
            }
            const float flat = (resp + blk) * gr;
            float inside = flat;
            if constexpr (InFilm) {
                const float l0 = lstar_at(look, c, s);
                // Central difference: lightness gained per stop around s.
                const float slope = (lstar_at(look, c, s + 0.1f) - lstar_at(look, c, s - 0.1f)) / 0.2f;
                // Converts the wanted lightness swing into an exposure swing: 0.02 at a slope of
                // 0.1 is 0.2 stops. The floor on the slope and the cap of one stop hold it down
                // where the curve is nearly flat.
                const float stops =
                    std::min(plan.amplitude * response_at(resp_pts, l0) / std::max(slope, 0.08f), 1.0f);
                const float sigma = stops * rms;
                // The curve bends, so an even swing in exposure shifts the mean lightness. If l0
                // is 0.50 and the two ends are 0.53 and 0.45, their mean is 0.49 and the bias
                // -0.01, which the next step takes back out.
                const float bias = (lstar_at(look, c, s + sigma) + lstar_at(look, c, s - sigma)) / 2.0f - l0;
                inside = lstar_at(look, c, s + stops * gr) - l0 - bias + blk * gr;
            }
            const float oc = o[c];
            // The same pixel grained in two ways: embedded adds in lightness, overlay adds flat
            // grain to the sRGB-encoded value. Fusion 0 gives the overlay, 1 the embedded form,
            // and values between blend them in linear light.
            const float embedded = color_math::lstar_to_y(color_math::y_to_lstar(oc) + inside * weight);
            const float overlay = color_math::srgb_to_linear(
                clamp01(color_math::linear_to_srgb(clamp01(oc)) + flat * weight));
            const float r = overlay + (embedded - overlay) * plan.fusion;
            // A NaN anywhere (a NaN input or field value) keeps the clamped input.
            o[c] = std::isnan(r) ? clamp01(oc) : clamp01(r);
        }
    }
}

}  // namespace

// Gives no plan when the amount leaves no grain; render_rows also calls it just to learn whether
// fields are needed. The black strength is derived from the finished amplitude, so the amplitude
// has to be settled first.
std::optional<GrainPlan> apply_plan(const Profile& profile, const chain::Look& look,
                                    const params::FilmParams& params) {
    // An amount of 50 gives 1, 25 about 0.2 and 100 about 4.9. The negated test also catches the
    // NaN that a negative amount would produce.
    const float a = std::pow(params.amount / 50.0f, 2.3f);
    if (!(a > 0.0f)) return std::nullopt;
    // The iso setting is logarithmic: 0 means 100, and every 20 doubles it. A setting of 60 is
    // 800, so a profile of 400 gives q = 2 and, through the fourth root below, about 1.19 times
    // the amplitude.
    const float q = float(100.0 * std::exp2(double(params.iso) / 20.0) / profile.iso);
    // The look's gain is a ratio of two models' grain; one that came out
    // non-finite counts as the stock's own strength.
    const float gain = std::isfinite(look.grain_gain) ? look.grain_gain : 1.0f;
    GrainPlan p;
    p.amplitude = gain * a * push_row(profile, params.push).grain_amplitude * profile.grain_amplitude *
                  std::pow(q, 0.25f) / 100.0f;
    if (!std::isfinite(p.amplitude)) p.amplitude = 0.0f;
    // Each of these is neutral at 50, zero at 0 and about 3 at 100.
    p.shadows = std::pow(params.shadows / 50.0f, 1.6f);
    p.mids = std::pow(params.mids / 50.0f, 1.6f);
    p.highlights = std::pow(params.highlights / 50.0f, 1.6f);
    p.fusion = std::clamp(params.fusion / 100.0f, 0.0f, 1.0f);
    const bool slide = profile.kind == Kind::Slide;
    const bool scan = params.output == params::Output::Scan;
    const ResponsePoints pts = response_points(look);
    // Half the strength at middle lightness. The amplitude is already in it, so apply_range does
    // not multiply it in again.
    p.black = (slide || scan) ? p.amplitude * 0.5f * response_at(pts, 0.5f) : 0.0f;
    p.black_range = (is_negative(profile.kind) && scan) ? std::array<float, 2>{0.2f, 0.45f}
                                                         : std::array<float, 2>{0.03f, 0.2f};
    p.in_film = profile.is_film;
    return p;
}

// Entry k must stay at lightness k / 10, because response_at computes its starting interval from
// that spacing.
ResponsePoints response_points(const chain::Look& look) {
    ResponsePoints pts{};
    // std::clamp keeps a NaN, so a response that came out NaN counts as no grain there.
    for (std::size_t k = 0; k < 11; ++k)
        pts[k] = {float(k) / 10.0f, std::isfinite(look.response[k]) ? look.response[k] : 0.0f};
    return pts;
}

namespace {

// The checks both forms share: fields that cover the rows, exposure rows as
// long as the output rows.
bool inputs_fit(const GrainPlan& plan, const GrainFields& slow, const GrainFields* fast, std::size_t first_index,
                std::size_t n, std::span<const float> exposure, std::size_t out_values) {
    // Pixels are read from first_index on, so each plane has to reach first_index + n, not just n.
    auto covers = [&](const GrainFields& f) {
        for (const auto& p : f.planes)
            if (p.size() < first_index + n) return false;
        return !f.planes.empty();
    };
    assert(covers(slow) && "grain field smaller than the output rows it serves");
    assert((fast == nullptr || covers(*fast)) && "fast grain field smaller than the output rows it serves");
    assert((!plan.in_film || exposure.size() >= out_values) && "exposure rows shorter than the output rows");
    // The asserts vanish under NDEBUG; these tests then let the callers go on without grain
    // instead of reading past the end.
    if (!covers(slow) || (fast != nullptr && !covers(*fast))) return false;
    if (plan.in_film && exposure.size() < out_values) return false;
    return true;
}

}  // namespace

void apply(const GrainPlan& plan, const ResponsePoints& response, const GrainFields& slow,
           const GrainFields* fast, float rms, const Profile& profile, const chain::Look& look,
           std::size_t first_index, std::span<const float> exposure, std::span<float> out) {
    // With no separate colour rows, the values already in out are the ones that get the grain.
    apply(plan, response, slow, fast, rms, profile, look, first_index, exposure, {}, out, {});
}

// then runs once per finished range, from several threads at once, and not at all for an empty
// output. Without usable fields it gets the whole output in one call.
void apply(const GrainPlan& plan, const ResponsePoints& response, const GrainFields& slow,
           const GrainFields* fast, float rms, const Profile& profile, const chain::Look& look,
           std::size_t first_index, std::span<const float> exposure, std::span<const float> colour,
           std::span<float> out, const std::function<void(std::size_t, std::size_t)>& then) {
    const std::size_t n = out.size() / 3;
    if (n == 0) return;
    assert((colour.empty() || colour.size() == out.size()) && "colour rows of another length than the output");
    if (!inputs_fit(plan, slow, fast, first_index, n, exposure, out.size())) {
        // No grain, but the colour and what follows it all the same.
        if (!colour.empty()) std::copy(colour.begin(), colour.end(), out.begin());
        if (then) then(0, n);
        return;
    }
    const bool has_fast = fast != nullptr && !fast->planes.empty();
    const Planes sp = planes_of(slow);
    // Without a fast field its pointers repeat the slow ones, so they stay valid; has_fast tells
    // the two cases apart.
    const Planes fp = has_fast ? planes_of(*fast) : sp;
    block::Inputs in{};
    for (int c = 0; c < 3; ++c) {
        // Moved on so that index 0 is the first output pixel in the fields, as it already is in
        // exposure, colour and out.
        in.slow[c] = sp.p[c] + first_index;
        in.fast[c] = fp.p[c] + first_index;
    }
    in.exposure = plan.in_film ? exposure.data() : nullptr;
    in.out = out.data();
    in.has_fast = has_fast;
    in.colour = colour.empty() ? nullptr : colour.data();
    // Built once and shared by all the ranges below.
    const block::Kernel kernel(plan, response, rms, profile, look);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 16384), [&](const tbb::blocked_range<std::size_t>& r) {
        kernel.run(in, r.begin(), r.end());
        if (then) then(r.begin(), r.end());
    });
}

void apply_runs(const GrainPlan& plan, const ResponsePoints& response, const GrainFields& slow,
                const GrainFields* fast, float rms, const Profile& profile, const chain::Look& look,
                std::size_t first_index, std::span<const float> exposure, std::span<const float> colour,
                const std::function<void(std::size_t, std::size_t, float*)>& made) {
    // Small enough that a run's values stay in the first-level cache from the
    // kernel to `made`.
    constexpr std::size_t RUN = 1024;
    // colour sets the pixel count here, so unlike in apply it cannot be left empty to mean values
    // already in place.
    const std::size_t n = colour.size() / 3;
    if (n == 0) return;
    const bool fits = inputs_fit(plan, slow, fast, first_index, n, exposure, colour.size());
    const bool has_fast = fast != nullptr && !fast->planes.empty();
    const Planes sp = planes_of(slow);
    const Planes fp = has_fast ? planes_of(*fast) : sp;
    std::optional<block::Kernel> kernel;
    // Built only when the inputs fit; the loop touches it only in that case.
    if (fits) kernel.emplace(plan, response, rms, profile, look);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 16384), [&](const tbb::blocked_range<std::size_t>& r) {
        // 12 KiB on the stack of the running task, reused for each run. A range of 2500 pixels
        // goes out as runs of 1024, 1024 and 452.
        alignas(64) float values[3 * RUN];
        for (std::size_t p0 = r.begin(); p0 < r.end(); p0 += RUN) {
            const std::size_t m = std::min(RUN, r.end() - p0);
            if (!fits) {
                // No grain, but the colour and what follows it all the same.
                std::copy(colour.begin() + 3 * p0, colour.begin() + 3 * (p0 + m), values);
            } else {
                // The kernel reads every input at the pixel's offset from
                // its pointers, so a run is the kernel over pointers moved on.
                block::Inputs in{};
                for (int c = 0; c < 3; ++c) {
                    in.slow[c] = sp.p[c] + first_index + p0;
                    in.fast[c] = fp.p[c] + first_index + p0;
                }
                in.exposure = plan.in_film ? exposure.data() + 3 * p0 : nullptr;
                // Not moved on by p0: each run starts at the front of the buffer, while made is
                // told its place in the output.
                in.out = values;
                in.has_fast = has_fast;
                in.colour = colour.data() + 3 * p0;
                kernel->run(in, 0, m);
            }
            made(p0, p0 + m, values);
        }
    });
}

// Grains the values in out in place, and leaves them untouched if the fields or the exposure rows
// are too short.
void apply_reference(const GrainPlan& plan, const ResponsePoints& response, const GrainFields& slow,
           const GrainFields* fast, float rms, const Profile& profile, const chain::Look& look,
           std::size_t first_index, std::span<const float> exposure, std::span<float> out) {
    const std::size_t n = out.size() / 3;
    if (n == 0) return;
    auto covers = [&](const GrainFields& f) {
        for (const auto& p : f.planes)
            if (p.size() < first_index + n) return false;
        return !f.planes.empty();
    };
    assert(covers(slow) && "grain field smaller than the output rows it serves");
    assert((fast == nullptr || covers(*fast)) && "fast grain field smaller than the output rows it serves");
    assert((!plan.in_film || exposure.size() >= out.size()) && "exposure rows shorter than the output rows");
    if (!covers(slow) || (fast != nullptr && !covers(*fast))) return;
    if (plan.in_film && exposure.size() < out.size()) return;
    const Planes sp = planes_of(slow);
    const bool has_fast = fast != nullptr && !fast->planes.empty();
    const Planes fp = has_fast ? planes_of(*fast) : sp;
    // Passed on without an offset, as are the planes: apply_range adds first_index itself.
    const float* ex = exposure.data();
    float* o = out.data();
    // The arguments carry only their types, which turn the two runtime flags into template
    // arguments, so the choice is made once per call and not per pixel.
    auto run = [&](auto in_film, auto with_fast) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 16384), [&](const tbb::blocked_range<std::size_t>& r) {
            apply_range<decltype(in_film)::value, decltype(with_fast)::value>(
                plan, response, sp, fp, rms, profile, look, first_index, ex, o, r.begin(), r.end());
        });
    };
    using T = std::true_type;
    using F = std::false_type;
    if (plan.in_film) {
        if (has_fast) run(T{}, T{}); else run(T{}, F{});
    } else {
        if (has_fast) run(F{}, T{}); else run(F{}, F{});
    }
}

}  // namespace film::grain
