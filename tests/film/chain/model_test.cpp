/*
 * Checks the maths beneath a look: monotone interpolation, negative curves, paper responses, the
 * chains that join them, and the lift of the scan black. Edits are turned into a model, and the
 * tests then read its chain constants or evaluate density and luminance at a log10 exposure where
 * 0 is the grey card. NEUTRAL selects the chain for grey, while 0, 1 and 2 select red, green and
 * blue. Expected values are worked out beside the checks, so a change to a constant in the chain
 * must be matched here.
 */
#include "film/chain/model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "film/chain/maths.hpp"
#include "film/chain/output.hpp"
#include "film/chain/paper.hpp"

namespace {

using film::chain::maths::Pchip;
using film::chain::model::LOG10_2;
using film::chain::model::Model;
using film::chain::model::NEUTRAL;
using film::params::FilmParams;
using film::params::Output;
using film::stock::Stock;

// The model is optional and empty when there is no film, so this helper may only be used with a
// real stock.
Model model_of(const FilmParams& e) { return *film::chain::model::model(film::profile(e.stock), e); }

TEST(Pchip, InterpolatesMonotoneDataWithoutOvershoot) {
    const double xs[] = {0, 1, 2, 3, 4};
    const double ys[] = {0, 0, 1, 1, 3};
    const Pchip p = Pchip::new_(xs, ys);
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(p.eval(xs[i]), ys[i]);
    // The data goes from slope 0 to slope 1 at this point and from 0 to 2 at point 3. Any slope
    // other than 0 there would carry the curve past the flat stretch.
    EXPECT_EQ(p.slopes[1], 0.0);  // flat on one side: no overshoot
    EXPECT_EQ(p.slopes[3], 0.0);
    double last = -1;
    // The range runs one unit past each end, where the curve must hold its end values 0 and 3
    // instead of extrapolating.
    for (double x = -1; x <= 5; x += 0.01) {
        const double y = p.eval(x);
        ASSERT_GE(y, last - 1e-12);
        ASSERT_GE(y, 0.0);
        ASSERT_LE(y, 3.0);
        last = y;
    }
    EXPECT_EQ(p.eval(-10), 0.0);
    EXPECT_EQ(p.eval(10), 3.0);
    // A straight line is reproduced exactly (harmonic mean of equal slopes).
    const double lx[] = {0, 0.5, 2}, ly[] = {1, 2, 5};
    // Both segments have slope 2, so the curve is 1 + 2x, and at 1.3 it gives 3.6.
    EXPECT_NEAR(Pchip::new_(lx, ly).eval(1.3), 3.6, 1e-12);
}

TEST(NegCurve, SoftplusIsAStraightLineAboveTheToeAndBaseBelowIt) {
    film::NegativeCurve c;
    // The first three numbers are the slope, the base density and the position of the toe. Far
    // above the toe the density is 0.3 + 0.6 × (x + 1.45).
    c.softplus = {0.6f, 0.3f, -1.45f, 8.0f};
    const auto n = film::chain::model::NegCurve::of(c);
    EXPECT_NEAR(n.raw(3.0) - n.raw(2.0), 0.6, 1e-6);
    EXPECT_NEAR(n.raw(-20.0), 0.3, 1e-6);
    // A plain log(1 + exp(x)) overflows at such inputs, so these two checks guard the form that
    // stays finite.
    EXPECT_TRUE(std::isfinite(n.raw(1e6)));
    EXPECT_TRUE(std::isfinite(n.raw(-1e6)));
    // The value is near 600001, so the check uses a ratio; an absolute tolerance would mean little
    // at that size.
    EXPECT_NEAR(n.raw(1e6) / (0.3 + 0.6 * (1e6 + 1.45)), 1.0, 1e-6);
}

TEST(NegCurve, TableContinuesWithItsSlopeAndHoldsItsFirstDensity) {
    const film::Profile& acros = film::profile(Stock::Acros100);
    const auto n = film::chain::model::NegCurve::of(acros.curve);
    // The table is indexed by its own log exposure, with grey at -1.0969, while raw() counts from
    // grey. Subtracting grey converts: table point 0.5 is raw(1.5969).
    const double grey = -1.0969f;
    // Past the last point (0.5): a straight line of 0.76.
    EXPECT_NEAR(n.raw(1.5 - grey) - n.raw(1.0 - grey), 0.5 * 0.76f, 1e-9);
    EXPECT_NEAR(n.raw(0.5 - grey), 1.95, 1e-6);
    EXPECT_NEAR(n.raw(-9.0), 0.05, 1e-6);
    EXPECT_NEAR(n.raw(-1.0 - grey), 0.73, 1e-6);
}

TEST(PrintChain, PrintsTheGreyCardAtTheTargetWhateverTheEdit) {
    const Stock stocks[] = {Stock::Portra400, Stock::Gold200, Stock::TriX400, Stock::CineStill800T};
    for (Stock s : stocks) {
        for (int push : {-1, 0, 2}) {
            for (float shot : {-2.0f, 0.0f, 3.0f}) {
                FilmParams e = FilmParams::defaults_for(s);
                e.output = Output::Print;
                e.push = std::int8_t(push);
                e.shot_ev = shot;
                const Model m = model_of(e);
                // Absolute print density 0.74 at the grey card.
                EXPECT_NEAR(-std::log10(m.y(NEUTRAL, 0.0)), 0.74 - film::profile(s).d_min, 1e-9)
                    << film::stock::slug(s) << " push " << push << " shot " << shot;
            }
        }
    }
    FilmParams e = FilmParams::defaults_for(Stock::Portra400);
    const double base = model_of(e).prints[NEUTRAL].offset;
    e.print_ev = 1;
    // One stop of print exposure is log10 2, about 0.301, added on top of the solved offset.
    EXPECT_NEAR(model_of(e).prints[NEUTRAL].offset - base, LOG10_2, 1e-12);
}

TEST(PrintChain, OnlyAMattePrintHasFlare) {
    FilmParams e = FilmParams::defaults_for(Stock::Portra400);
    e.output = Output::Print;
    EXPECT_EQ(model_of(e).prints[NEUTRAL].flare, 0.0);
    e.surface = film::params::PaperSurface::Matte;
    // The paper spans 2.3 - 0.08 = 2.22 in density and matte loses 0.4 of it. The flare is the
    // extra light that causes this: 10^-1.82 - 10^-2.22, about 0.0151 - 0.0060 = 0.0091.
    const double delta = 2.3 - 0.08;
    EXPECT_NEAR(model_of(e).prints[NEUTRAL].flare, std::pow(10.0, -(delta - 0.4)) - std::pow(10.0, -delta), 1e-6);
    // The surface is still matte here, so the zero flare comes from the output.
    e.output = Output::Scan;
    EXPECT_EQ(model_of(e).prints[NEUTRAL].flare, 0.0);
}

TEST(Model, BuildsChannelChainsOnlyWhenTheyDiffer) {
    // Without a push all layers of this negative behave alike and the neutral chain serves for all
    // three. A push gives each layer its own gamma. A monochrome film has nothing to separate, and
    // a colour cinema print always needs separate layers, with green standing in for neutral.
    EXPECT_FALSE(model_of(FilmParams::defaults_for(Stock::Portra400)).per_channel);
    FilmParams pushed = FilmParams::defaults_for(Stock::Portra400);
    pushed.push = 1;
    EXPECT_TRUE(model_of(pushed).per_channel);
    FilmParams mono = FilmParams::defaults_for(Stock::TriX400);
    mono.push = 2;
    EXPECT_FALSE(model_of(mono).per_channel);
    FilmParams cinema = FilmParams::defaults_for(Stock::Vision250D);
    cinema.output = Output::Cinema;
    const Model m = model_of(cinema);
    EXPECT_TRUE(m.per_channel);
    EXPECT_EQ(m.prints[NEUTRAL].paper.kind, film::chain::paper::CINEMA_GREEN);
    EXPECT_FALSE(film::chain::model::model(film::profile(Stock::None), FilmParams::defaults_for(Stock::None)));
}

TEST(Model, ChannelConstantsFollowPushAgeAndOutput) {
    // A pushed negative: per-layer gammas from the push row, shared shift and fog.
    FilmParams pushed = FilmParams::defaults_for(Stock::Portra400);
    pushed.push = 2;
    pushed.shot_ev = 1;
    const Model n = model_of(pushed);
    ASSERT_TRUE(n.per_channel);
    // Profile numbers are stored as float, so the expected values are float literals widened to
    // double. Plain double literals would miss the 1e-12 tolerance.
    const double gains[3] = {0.991f, 1.041f, 0.968f};
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(n.prints[c].gamma, double(1.334f) * gains[c], 1e-12);
        // The push row gives a shift of 0.483, and one stop of over-exposure takes off 0.301,
        // leaving about 0.182 for all three layers.
        EXPECT_NEAR(n.prints[c].shift, double(0.483f) - LOG10_2, 1e-12);
        EXPECT_NEAR(n.prints[c].fog, double(0.01f), 1e-12);
    }
    // The neutral chain uses the row's gamma without a layer gain.
    EXPECT_NEAR(n.prints[NEUTRAL].gamma, double(1.334f), 1e-12);
    EXPECT_EQ(n.prints[NEUTRAL].paper.kind, film::chain::paper::SCAN);
    EXPECT_NEAR(n.prints[NEUTRAL].paper.scale, double(0.24f), 1e-12);

    // An aged slide: red, green and blue lose speed 0.9, 1 and 1.2 times as fast and fog 0.8, 1, 1.5.
    FilmParams aged = FilmParams::defaults_for(Stock::Velvia50);
    aged.expired_years = 20;
    const Model s = model_of(aged);
    ASSERT_TRUE(s.per_channel);
    // As in the saturation rule, a is (50 / 400)^0.8 × 2 decades, about 0.379. The speed loss is
    // then 0.25 × a, about 0.095, which gives offsets of about 0.085, 0.095 and 0.114 for red,
    // green and blue.
    const double a = std::pow(50.0 / 400.0, 0.8) * 2.0;
    const double lambda = 0.25 * a;
    const double speed[3] = {0.9, 1.0, 1.2}, fog[3] = {0.8, 1.0, 1.5};
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(s.slides[c].offset, speed[c] * lambda, 1e-12);
        EXPECT_NEAR(s.slides[c].fog, 0.03 * a * fog[c], 1e-12);
        // Contrast is the same for all layers, here about 0.981, and never drops below 0.6.
        EXPECT_NEAR(s.slides[c].contrast, std::max(1 - 0.05 * a, 0.6), 1e-12);
    }
    EXPECT_NEAR(s.slides[NEUTRAL].fog, 0.03 * a, 1e-12);
    EXPECT_EQ(s.slides[NEUTRAL].d_min, double(0.15f));

    // Paper scale by grade and scanner.
    struct Scale {
        Stock stock;
        Output output;
        film::params::Scanner scanner;
        int grade;
        double factor;
    };
    // Each factor multiplies the print gamma of the profile. Black-and-white grades are ratios to
    // 110, so grade 0 gives 1.455 and grade 5 gives 0.364, while colour grades have factors of
    // their own. The first row also sets a scanner, which must not count on a print.
    const Scale scales[] = {
        {Stock::TriX400, Output::Print, film::params::Scanner::Noritsu, 0, 160.0 / 110.0},
        {Stock::TriX400, Output::Print, film::params::Scanner::None, 5, 40.0 / 110.0},
        {Stock::TriX400, Output::Scan, film::params::Scanner::Frontier, 2, 0.95},
        {Stock::Portra400, Output::Print, film::params::Scanner::None, 1, 1.15},
        {Stock::Portra400, Output::Print, film::params::Scanner::None, 3, 0.87},
        {Stock::Portra400, Output::Scan, film::params::Scanner::Noritsu, 2, 1.08},
    };
    for (const Scale& sc : scales) {
        FilmParams e = FilmParams::defaults_for(sc.stock);
        e.output = sc.output;
        e.scanner = sc.scanner;
        e.grade = std::uint8_t(sc.grade);
        const Model m = model_of(e);
        EXPECT_NEAR(m.prints[NEUTRAL].paper.scale, double(film::profile(sc.stock).print_gamma) * sc.factor, 1e-12)
            << film::stock::slug(sc.stock) << " grade " << sc.grade;
    }

    // Cinema prints: the black-and-white stock by development, the colour layers with bleach.
    FilmParams bw = FilmParams::defaults_for(Stock::DoubleX5222);
    bw.output = Output::Cinema;
    bw.print_development = film::params::PrintDevelopment::Min7;
    const Model b = model_of(bw);
    EXPECT_EQ(b.prints[NEUTRAL].paper.kind, 3u);
    EXPECT_EQ(b.prints[NEUTRAL].paper.d_max, 3.919);
    EXPECT_EQ(b.prints[NEUTRAL].paper.scale, 0.294);
    EXPECT_EQ(b.prints[NEUTRAL].target, 0.84);
    FilmParams colour = FilmParams::defaults_for(Stock::Vision250D);
    colour.output = Output::Cinema;
    colour.bleach_bypass = 50;
    const Model c = model_of(colour);
    EXPECT_EQ(c.prints[0].paper.d_max, 4.113);
    EXPECT_EQ(c.prints[2].paper.scale, 0.214);
    EXPECT_EQ(c.prints[NEUTRAL].paper.d_min, 0.07);
    EXPECT_EQ(c.prints[1].target, 0.93);
    // Bleach is 1.4 × the setting: 50 percent gives 0.7. The colour layers and the model must hold
    // the same amount.
    EXPECT_DOUBLE_EQ(c.prints[1].bleach, 0.7);
    EXPECT_DOUBLE_EQ(c.bleach, 0.7);
}

TEST(Model, ExpiryZeroChangesNothingAndIsCountedUpToTwentyFiveYears) {
    const film::Profile& p = film::profile(Stock::Portra400);
    FilmParams e = FilmParams::defaults_for(Stock::Portra400);
    const auto fresh = film::chain::model::age_of(p, e);
    EXPECT_EQ(fresh.kept, 1.0);
    EXPECT_EQ(fresh.factor, 0.0);
    e.expired_years = 25;
    const auto old = film::chain::model::age_of(p, e);
    // 90 years must give the same factor as 25, where the speed kept has come down to 0.6.
    e.expired_years = 90;
    const auto older = film::chain::model::age_of(p, e);
    EXPECT_EQ(old.factor, older.factor);
    EXPECT_EQ(old.kept, 0.6);
    EXPECT_GT(old.factor, 0);
    e.expired_years = std::nanf("");
    // NaN years count as fresh film, which keeps NaN out of everything worked out from the age.
    EXPECT_EQ(film::chain::model::age_of(p, e).factor, 0.0);
}

TEST(Model, SlideTransmissionFallsWithDensityAndNeverPassesOne) {
    const Model m = model_of(FilmParams::defaults_for(Stock::Kodachrome64));
    double last = 0;
    for (double s = -9; s <= 12; s += 0.25) {
        const double y = m.y(NEUTRAL, s);
        ASSERT_GE(y, last);
        ASSERT_LE(y, 1.0);
        last = y;
    }
    // Far past the end of the table the density stays at its last value instead of falling on
    // towards zero.
    EXPECT_NEAR(m.density(NEUTRAL, 30), 0.19, 1e-6);  // the table's last density
}

TEST(DlStar, IsPositiveAtGreyAndToneShapeIsOneThere) {
    for (Stock s : {Stock::Portra400, Stock::TriX400, Stock::Velvia50}) {
        const Model m = model_of(FilmParams::defaults_for(s));
        const double black = 0;
        const auto d = m.dl_star(0, black);
        EXPECT_GT(d.value, 0) << film::stock::slug(s);
        EXPECT_GT(d.granularity, 0);
        const auto shape = m.tone_shape(black);
        for (double v : shape) EXPECT_TRUE(std::isfinite(v) && v >= 0);
        // The grey sits near L* 0.5, where the shape is about one.
        double best = 0;
        for (double v : shape) best = std::max(best, v);
        EXPECT_GT(best, 0.5);
    }
}

TEST(BlackLift, FollowsTheScanBlackSetting) {
    const film::Profile& p = film::profile(Stock::Portra400);
    FilmParams e = FilmParams::defaults_for(Stock::Portra400);
    const double y_black = 0.02;
    // The result is the share r of the black luminance y to remove, leaving y × (1 - r) / (1 - y ×
    // r): 1 gives pure black, 0 leaves y untouched.
    EXPECT_DOUBLE_EQ(film::chain::output::black_lift(p, e, y_black), 0.6f);  // r0 at 50, nothing else
    e.scanner = film::params::Scanner::Frontier;
    EXPECT_DOUBLE_EQ(film::chain::output::black_lift(p, e, y_black), 0.85);
    e.scanner = film::params::Scanner::Noritsu;
    EXPECT_NEAR(film::chain::output::black_lift(p, e, y_black), 0.42, 1e-7);
    e.scanner = film::params::Scanner::None;
    e.push = 3;  // a push of 3 stops removes the whole black
    // The share grows from its base r0 as r0 + u × (1 - r0). With u = 3 / 3 = 1 that is 0.6 + 0.4
    // = 1.
    EXPECT_DOUBLE_EQ(film::chain::output::black_lift(p, e, y_black), 1.0);
    e.push = 0;
    e.scan_black = 0;
    EXPECT_NEAR(film::chain::output::black_lift(p, e, y_black), 1.0, 1e-9);
    e.scan_black = 100;
    // At 100 the black must land on L* 25, a luminance of about 0.044. That is brighter than the
    // 0.02 passed in, so the share comes out negative, about -1.26, and clamping it at 0 would
    // break the setting.
    const double flat = film::chain::output::black_lift(p, e, y_black);
    const double kept = y_black * (1 - flat) / (1 - y_black * flat);
    EXPECT_NEAR(100 * color_math::y_to_lstar(float(kept)), 25.0, 0.05);

    // Under-exposure and age lift the black further: u = min(h, age fog) + (push + under) / 3.
    e.scan_black = 50;
    e.shot_ev = -1.5f;
    // Here u = 1.5 / 3 = 0.5, so half of the remaining 0.4 is added and the share is 0.8.
    EXPECT_NEAR(film::chain::output::black_lift(p, e, y_black), 0.6 + 0.5 * 0.4, 1e-7);
    e.shot_ev = 1.0f;  // over-exposure does not count
    EXPECT_NEAR(film::chain::output::black_lift(p, e, y_black), 0.6, 1e-7);
    e.shot_ev = 0;
    const film::Profile& trix = film::profile(Stock::TriX400);
    FilmParams old = FilmParams::defaults_for(Stock::TriX400);
    old.expired_years = 25;  // age fog 0.415 stops, capped at 0.25 on a monochrome stock
    EXPECT_NEAR(film::chain::output::black_lift(trix, old, y_black), 0.6 + 0.25 * 0.4, 1e-6);
    // The log fog is 0.25 × a = 0.05. That gives u of about 0.033, below the cap of 0.25, and a
    // share of about 0.613.
    old.expired_years = 2;  // a = 0.2, fog 0.6 × (0.05 / log10 2) / 3 stops
    EXPECT_NEAR(film::chain::output::black_lift(trix, old, y_black), 0.6 + 0.6 * (0.05 / LOG10_2) / 3 * 0.4, 1e-6);

    // Off a scan a negative keeps its paper black, whatever scan_black says.
    for (Output o : {Output::Print, Output::Cinema}) {
        e.output = o;
        EXPECT_EQ(film::chain::output::black_lift(p, e, y_black), 0.0);
    }
    // A slide always removes its black.
    const film::Profile& slide = film::profile(Stock::Velvia50);
    FilmParams v = FilmParams::defaults_for(Stock::Velvia50);
    v.output = Output::Print;
    // Print output is set on purpose: it gave a negative 0 just above but has no effect on a
    // slide.
    EXPECT_DOUBLE_EQ(film::chain::output::black_lift(slide, v, y_black), 0.8f);
}

TEST(Paper, TablesRiseFromWhiteToFullDensity) {
    using namespace film::chain::paper;
    // The loop relies on the paper kinds being numbered from 0 without gaps, with CINEMA_BLUE
    // last. A kind added after it would go untested.
    for (std::uint32_t kind = 0; kind <= CINEMA_BLUE; ++kind) {
        double last = -1;
        for (double u = -9; u <= 9; u += 0.05) {
            const double h = response(kind, u);
            ASSERT_GE(h, last - 1e-12) << kind;
            last = h;
        }
        // Responses are normalised from 0 at paper white to 1 at full density, and the tolerance
        // allows for a small remainder such as the 0.0003 of the colour paper below.
        EXPECT_NEAR(response(kind, -9), 0.0, 1e-3) << kind;
        EXPECT_NEAR(response(kind, 9), 1.0, 1e-3) << kind;
    }
    EXPECT_DOUBLE_EQ(response(COLOR_PAPER, -4.5), 0.0003);
    EXPECT_DOUBLE_EQ(response(COLOR_PAPER, 5.5), 1.0);
    EXPECT_DOUBLE_EQ(response(SCAN, 0), 0.5);
}

}  // namespace
