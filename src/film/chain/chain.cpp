/*
 * Turns a film profile and an edit into a Look: tables sampled over exposure in stops, plus the
 * tint, saturation and grain figures that go with them. build() samples the model once per table
 * entry into neutral and tinted curves, and the later steps all draw on those: black is taken from
 * the first entry, the lut from the curves less that black, and lightness from the finished lut.
 * The grain step compares the edit's model with models of the stock's defaults, using the cache's
 * keys to avoid building the same model twice. Where no model exists for the edit, a look with
 * zero tables is returned.
 */
#include "film/chain/chain.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "color_math/color_math.hpp"
#include "film/chain/cache.hpp"
#include "film/chain/maths.hpp"
#include "film/chain/model.hpp"
#include "film/chain/output.hpp"
#include "film/chain/toning.hpp"
#include "film/color.hpp"

// build(): model → tint lists → channel curves → black → paper tone → lut →
// lightness and density tables → saturation → grain response → floor.
namespace film::chain {
namespace {

using params::FilmParams;
using params::Output;

// D65 white and XYZ → linear sRGB.
constexpr double WHITE[3] = {0.95047, 1.0, 1.08883};
constexpr double XYZ_TO_RGB[3][3] = {{3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.204, 1.057}};

// Rows hold lightness, then the shifts in a and b, in rising lightness. The last row is zero, so
// white stays neutral.
constexpr TintRow FRONTIER_TINT[] = {
    {0, -1, -1.5f}, {20, -1.5f, -1.5f}, {40, -0.5f, 0}, {65, 0.8f, 1.5f}, {85, 0.3f, 0.5f}, {100, 0, 0},
};

// Chosen by the edit's filter. Each row sums to 1, so a grey with three equal channels keeps its
// value under any filter.
constexpr Rgb NEUTRAL_WEIGHTS[6] = {
    {0.2126f, 0.7152f, 0.0722f}, {0.235f, 0.726f, 0.039f}, {0.505f, 0.484f, 0.011f},
    {0.909f, 0.09f, 0.001f},     {0.084f, 0.854f, 0.062f}, {0.0f, 0.353f, 0.647f},
};

// The test is on the cube, so the two branches meet near t = 0.207; the linear one reaches 0 at t
// = 16/116 and goes negative below that.
double lab_inverse_f(double t) {
    constexpr double EPS = 0.008856;
    const double t3 = t * t * t;
    return t3 > EPS ? t3 : (116.0 * t - 16.0) / 903.3;
}

// CIE Lab (D65) to linear sRGB.
std::array<double, 3> lab_to_linear(double l, double a, double b) {
    // L 100 with a and b at 0 makes all three terms 1, which gives the white point and so about 1
    // in each channel. Strong a or b can push a channel below 0 or above 1; nothing is clamped
    // here, so callers clamp or rescale.
    const double fy = (l + 16.0) / 116.0;
    const double fx = fy + a / 500.0;
    const double fz = fy - b / 200.0;
    const double y = l > 903.3 * 0.008856 ? fy * fy * fy : l / 903.3;
    const double xyz[3] = {WHITE[0] * lab_inverse_f(fx), WHITE[1] * y, WHITE[2] * lab_inverse_f(fz)};
    std::array<double, 3> rgb{};
    for (int r = 0; r < 3; ++r) rgb[r] = XYZ_TO_RGB[r][0] * xyz[0] + XYZ_TO_RGB[r][1] * xyz[1] + XYZ_TO_RGB[r][2] * xyz[2];
    return rgb;
}

// fmax and fmin pass over a NaN operand, so NaN comes out as 0 rather than spreading into the
// tables.
double clamp01(double v) { return std::fmin(std::fmax(v, 0.0), 1.0); }

struct TintList {
    std::vector<TintRow> rows;
};

// The expiry tint's weight by lightness.
double expiry_weight(double lstar) {
    constexpr double L[] = {0, 20, 35, 50, 70, 90, 100};
    constexpr double W[] = {0, 0.3, 0.8, 1.0, 0.7, 0, 0};
    if (lstar <= 0) return 0;
    // Linear between the knots: lightness 27.5 lies halfway from 20 to 35 and gets 0.3 + 0.5 × 0.5
    // = 0.55. From 90 upwards the weight is 0, so the expiry tint leaves the highlights alone.
    for (int i = 0; i < 6; ++i)
        if (lstar <= L[i + 1]) return W[i] + (lstar - L[i]) / (L[i + 1] - L[i]) * (W[i + 1] - W[i]);
    return 0;
}

// The black removed and the grain's tone shape need the neutral black of a model.
double neutral_black(const Profile& profile, const FilmParams& edit, const model::Model& m) {
    // The lift is the share of the darkest neutral value that the output removes, so the product
    // is the amount to subtract. It must match how build() derives black_n, since the two are
    // compared in the grain step.
    const double y_black = m.y(model::NEUTRAL, LUT_MIN);
    return output::black_lift(profile, edit, y_black) * y_black;
}

Look zero_look(const Profile& profile, const FilmParams& edit) {
    Look look;
    look.response = profile.grain_response;
    look.grain_gain = 1;
    look.shot_ev = edit.shot_ev;
    // lut, lut_lstar and density stay all zeros: no film, no tables.
    return look;
}

}  // namespace

// The toning baths in the order they are applied, with strengths as shares of 1. A second bath
// counts only when a first is chosen, but a first bath at strength 0 is dropped and leaves the
// second in place. Cinema output has no baths, except that slides ignore the output setting. The
// negated test also drops a NaN strength.
std::vector<std::pair<params::Toning, double>> baths(const FilmParams& edit) {
    std::vector<std::pair<params::Toning, double>> out;
    if (edit.toning == params::Toning::None) return out;
    if (!film::stock::is_slide(edit.stock) && edit.output == Output::Cinema) return out;
    out.emplace_back(edit.toning, double(edit.toning_strength) / 100.0);
    if (edit.toning2 != params::Toning::None) out.emplace_back(edit.toning2, double(edit.toning2_strength) / 100.0);
    std::erase_if(out, [](const auto& bath) { return !(bath.second > 0); });
    return out;
}

Look build(const Profile& profile, const FilmParams& edit) {
    const std::optional<model::Model> maybe = model::model(profile, edit);
    if (!maybe) return zero_look(profile, edit);
    const model::Model& m = *maybe;
    const bool mono = profile.monochrome;
    const bool slide = profile.kind == Kind::Slide;
    const bool negative = is_negative(profile.kind);
    const model::Age age = model::age_of(profile, edit);

    Look look;
    look.shot_ev = edit.shot_ev;
    look.grain_split_stops = profile.kind == Kind::ColorNegative ? profile.grain_split_stops : 0.0f;

    // Adjacency gains: stops per unit density at grey, fading to 0 for a flat layer.
    for (int c = 0; c < 3; ++c) {
        const float d = float(m.density(c, 0.5) - m.density(c, -0.5));
        float gain = 0;
        if (std::isfinite(d) && d != 0) {
            // The plain gain is 1/d, for example 1.67 for a density difference of 0.6 over the
            // stop around grey. Below 1e-4 the smoothstep shrinks faster than d does, so the gain
            // runs to 0 instead of blowing up; the sign of d is kept.
            const float t = std::min(std::fabs(d) / 1e-4f, 1.0f);
            gain = t * t * (3 - 2 * t) / d;
        }
        look.adjacency_gain[c] = gain;
    }

    // Tint lists by lightness.
    std::span<const TintRow> first = profile.tint;
    std::vector<TintRow> second;
    if (!slide && edit.output == Output::Scan && edit.scanner == params::Scanner::Frontier)
        second.assign(std::begin(FRONTIER_TINT), std::end(FRONTIER_TINT));
    if (!mono && profile.kind == Kind::ColorNegative && age.years > 0) {
        std::vector<TintRow> aged;
        // The shift saturates with age: one year gives 1 − e^−1.25 = 0.71, which at lightness 50
        // moves a by about −0.57 and b by −3.2. The new rows are sampled on top of the scanner's
        // tint, so that list may be replaced only after the loop.
        const double fade = 1 - std::exp(-age.years * 10.0 / 8.0);
        for (int i = 0; i <= 20; ++i) {
            const float l = float(i * 5);
            const auto base = tint_at(second, l);
            const double w = expiry_weight(l) * fade;
            aged.push_back({l, float(base[0] - 0.8 * w), float(base[1] - 4.5 * w)});
        }
        second = std::move(aged);
    }

    // Channel curves.
    std::array<Rgb, LUT_SIZE> curves{};
    std::array<double, LUT_SIZE> neutral{};
    for (std::size_t i = 0; i < LUT_SIZE; ++i) {
        const double s = lut_stops(i);
        const double f = m.y(model::NEUTRAL, s);
        // Kept unclamped, in double and without tint: the black, the toning densities and the
        // grain step all need the neutral value itself.
        neutral[i] = f;
        if (mono) {
            curves[i] = {float(f), float(f), float(f)};
            continue;
        }
        const double l = model::lstar100(f);
        const auto t1 = tint_at(first, float(l));
        const auto t2 = tint_at(second, float(l));
        const double a = double(t1[0]) + t2[0];
        const double b = double(t1[1]) + t2[1];
        std::array<double, 3> rgb = {f, f, f};
        // With no tint the Lab round trip is skipped, so the channels stay exactly equal to f
        // rather than picking up matrix rounding.
        if (t1[0] != 0 || t1[1] != 0 || t2[0] != 0 || t2[1] != 0) rgb = lab_to_linear(l, a, b);
        for (int c = 0; c < 3; ++c) {
            // Carries each channel's departure from neutral over to the tinted colour: a channel
            // at 0.22 where neutral is 0.20 is scaled by 1.1. Testing f first keeps a zero neutral
            // from dividing.
            const double ratio = m.per_channel && f > 0 ? m.y(c, s) / f : 1.0;
            curves[i][c] = float(clamp01(rgb[c] * ratio));
        }
    }

    // The black.
    const double lift = output::black_lift(profile, edit, neutral[0]);
    Rgb black;
    // Taken from the tinted curve, channel by channel, so that removing the black also removes its
    // tint in the deepest shadows.
    for (int c = 0; c < 3; ++c) black[c] = float(lift * curves[0][c]);

    // Paper tone (negatives printed on paper).
    Rgb paper_tint = {1, 1, 1};
    if (negative && edit.output == Output::Print && edit.paper_tone != params::PaperTone::Neutral) {
        const bool cool = edit.paper_tone == params::PaperTone::Cool;
        const auto rgb = cool ? lab_to_linear(100, 0, -3) : lab_to_linear(100, 0.8, 4.0);
        // Dividing by the largest channel makes it exactly 1, so the paper tint can only darken
        // the other channels and never lifts white above 1.
        const double top = std::max({rgb[0], rgb[1], rgb[2]});
        paper_tint = {float(rgb[0] / top), float(rgb[1] / top), float(rgb[2] / top)};
    }

    // The lut.
    if (!mono) {
        for (std::size_t i = 0; i < LUT_SIZE; ++i)
            for (int c = 0; c < 3; ++c)
                look.lut[i][c] = std::max((curves[i][c] - black[c]) / (1 - black[c]), 0.0f);
        // The tint is kept beside the lut here. The monochrome branch multiplies it into the lut
        // and sets look.tint to 1, so it is held in one place only.
        look.tint = paper_tint;
    } else {
        const auto toning = baths(edit);
        const bool image_tone = edit.output == Output::Print && edit.image_tone != params::ImageTone::Neutral;
        const bool colour = !toning.empty() || image_tone;
        const float bk = black[0];
        for (std::size_t i = 0; i < LUT_SIZE; ++i) {
            const double f = neutral[i];
            const double v = std::max((curves[i][0] - bk) / (1 - bk), 0.0f);
            if (!colour) {
                look.lut[i] = {float(v * paper_tint[0]), float(v * paper_tint[1]), float(v * paper_tint[2])};
                continue;
            }
            // Density comes from the neutral value before the black is removed, so toning follows
            // the print's own density. The floor of 1e-6 limits it to 6.
            const double rho = -std::log10(std::max(f, 1e-6));
            double a = 0, b = 0;
            if (image_tone) {
                const double s1 = maths::smoothstep(clamp01((rho - 0.05) / 0.55));
                const double s2 = maths::smoothstep(clamp01(rho - 1));
                // The image tone starts at density 0.05, is full from 0.6 to 1, then eases to half
                // by density 2.
                const double weight = s1 * (1 - 0.5 * s2);
                if (edit.image_tone == params::ImageTone::Warm) {
                    a += weight * 1.0;
                    b += weight * 6.0;
                } else {
                    a += weight * -0.5;
                    b += weight * -4.0;
                }
            }
            toning::Mix mix;
            for (const auto& [bath, strength] : toning) mix.bath(bath, strength, rho);
            // Fades the bath colours out towards paper white: none at density 0, half at 0.15,
            // full from 0.3.
            const double mm = std::min(rho / 0.3, 1.0);
            a += mm * (7 * mix.sepia + 2.5 * mix.selenium - mix.gold + 16 * mix.gold_over_sepia - 5 * mix.iron_blue);
            b += mm * (20 * mix.sepia - 1.5 * mix.selenium - 6 * mix.gold + 18 * mix.gold_over_sepia - 22 * mix.iron_blue);
            // Added density multiplies the light by a power of ten: a change of 0.1 leaves 79
            // percent of v.
            const double y = v * std::pow(10.0, -mix.density_change);
            const auto rgb = lab_to_linear(model::lstar100(y), a, b);
            for (int c = 0; c < 3; ++c) look.lut[i][c] = float(clamp01(rgb[c]) * paper_tint[c]);
        }
        look.tint = {1, 1, 1};
    }

    // Lightness, density and print density tables.
    for (std::size_t i = 0; i < LUT_SIZE; ++i) {
        const double s = lut_stops(i);
        for (int c = 0; c < 3; ++c) {
            // Read from the finished lut, so on monochrome stocks it includes toning and paper
            // tint; the density beside it comes straight from the model.
            look.lut_lstar[i][c] = color_math::y_to_lstar(look.lut[i][c]);
            look.density[i][c] = float(m.density(c, s));
        }
    }
    if (mono) {
        look.print_density.resize(LUT_SIZE);
        for (std::size_t i = 0; i < LUT_SIZE; ++i) look.print_density[i] = float(-std::log10(std::max(neutral[i], 1e-6)));
    }
    look.top = look.lut[LUT_SIZE - 1];
    if (mono) {
        const std::size_t f = std::min<std::size_t>(std::size_t(edit.filter), 5);
        look.mono_weights = profile.filter_weights[f];
        look.neutral_weights = NEUTRAL_WEIGHTS[f];
    }

    // Output saturation and the bleach-bypass silver share.
    double saturation = slide ? std::max(1 - 0.06 * age.factor, 0.5) : 1.0;
    if (negative && edit.output == Output::Scan) {
        constexpr double SCANNER[3] = {1.0, 1.08, 0.96};
        saturation *= SCANNER[std::min<std::size_t>(std::size_t(edit.scanner), 2)];
    }
    if (profile.kind == Kind::ColorNegative && edit.output == Output::Print) {
        constexpr double PAPER[3] = {0.9, 1.0, 1.15};
        saturation *= PAPER[std::min<std::size_t>(std::size_t(edit.paper_saturation), 2)];
    }
    look.saturation = float(saturation);
    // Maps the bleach amount to a share below 1: 0 stays 0 and 1 becomes 0.5.
    look.silver = float(m.bleach / (1 + m.bleach));

    // Grain: strength and response relative to the stock's own defaults.
    {
        const double black_n = lift * neutral[0];
        // Grey gets the same black removal as the lut, but untinted, so its lightness picks the
        // matching point on the grain response.
        const double grey = std::max((m.y(model::NEUTRAL, 0.0) - black_n) / (1 - black_n), 0.0);
        const float l_grey = float(model::lstar100(grey) / 100.0);

        // Models whose look key equals the edit's are the edit's own model.
        FilmParams with_push = FilmParams::defaults_for(profile.stock);
        with_push.push = edit.push;
        const FilmParams plain = FilmParams::defaults_for(profile.stock);
        // Equal keys are taken to mean equal models, which holds only while the key carries each
        // setting the model reads.
        const cache::LookKey key = cache::LookKey::of(edit);
        std::optional<model::Model> push_model, plain_model;
        const model::Model* mp = &m;
        const model::Model* m0 = &m;
        if (!(cache::LookKey::of(with_push) == key)) {
            push_model = model::model(profile, with_push);
            mp = &*push_model;
        }
        if (!(cache::LookKey::of(plain) == key)) {
            // When the edit's push is the stock's default, both references are the same model and
            // the one already built serves twice.
            if (cache::LookKey::of(plain) == cache::LookKey::of(with_push)) {
                m0 = mp;
            } else {
                plain_model = model::model(profile, plain);
                m0 = &*plain_model;
            }
        }
        // Pointer identity tells whether a reference is the edit's own model, in which case its
        // figures are reused instead of computed again.
        const double black_push = mp == &m ? black_n : neutral_black(profile, with_push, *mp);
        const double black_plain = m0 == &m ? black_n : neutral_black(profile, plain, *m0);

        const double own = m.dl_star(0.0, black_n).value;
        const double reference = mp == &m ? own : mp->dl_star(0.0, black_push).value;
        // An own value of 1.2 against a reference of 1.0 with an age factor of 1 gives 1.3 × 1.2 =
        // 1.56. A reference near 0 counts as a ratio of 1 instead of dividing.
        const double ratio = reference > 1e-12 ? (1 + 0.3 * age.factor) * own / reference : 1.0;
        // A ratio that came out NaN or infinite (a broken model) counts as the stock's own strength.
        look.grain_gain = std::isfinite(ratio) ? float(std::max(ratio, 0.0)) : 1.0f;

        const auto shape = m.tone_shape(black_n);
        const auto shape0 = m0 == &m ? shape : m0->tone_shape(black_plain);
        const float r = grain_response_at(profile.grain_response, l_grey);
        for (int k = 0; k <= 10; ++k)
            look.response[k] = std::clamp(float(profile.grain_response[k] + (shape[k] - shape0[k]) * r), 0.0f, 4.0f);
    }

    // Has to come last: it renders zero input through the look as filled in so far, so a field set
    // after this would not be reflected in the floor.
    look.floor = color::render(profile, look, {0, 0, 0});
    return look;
}

}  // namespace film::chain
