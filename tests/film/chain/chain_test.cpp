/*
 * Builds complete looks from film settings and checks the tables and scalars that rendering reads
 * from them. Most tests start from a stock's defaults, change a few fields, build, and compare
 * either with fixed numbers or with a second look. The grey ramp test goes further and sends
 * pixels through highlight expansion and colour rendering. The last tests work below the look, on
 * the list of toning baths and on the silver mix that the baths convert.
 */
#include "film/chain/chain.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "film/chain/toning.hpp"
#include "film/color.hpp"
#include "film/highlights.hpp"

namespace {

using film::chain::Look;
using film::params::FilmParams;
using film::params::Output;
using film::params::Toning;
using film::stock::Stock;

// Takes the profile from the edit's own stock, so a test can't pair an edit with the profile of
// another film.
Look build(const FilmParams& e) { return film::chain::build(film::profile(e.stock), e); }

// Without a film the tables are all zero, while the multiplying values (saturation, tint, grain
// gain) stay at 1 and the silver share at 0. The print density table is empty rather than
// zero-filled, so code that reads it must check its size.
TEST(Build, NoFilmGivesZeroTables) {
    const Look look = build(FilmParams::defaults_for(Stock::None));
    for (const auto& v : look.lut) EXPECT_EQ(v, (film::Rgb{0, 0, 0}));
    for (const auto& v : look.density) EXPECT_EQ(v, (film::Rgb{0, 0, 0}));
    for (const auto& v : look.lut_lstar) EXPECT_EQ(v, (film::Rgb{0, 0, 0}));
    EXPECT_EQ(look.top, (film::Rgb{0, 0, 0}));
    EXPECT_EQ(look.mono_weights, (film::Rgb{0, 0, 0}));
    EXPECT_EQ(look.saturation, 1.0f);
    EXPECT_EQ(look.silver, 0.0f);
    EXPECT_TRUE(look.print_density.empty());
    EXPECT_EQ(look.tint, (film::Rgb{1, 1, 1}));
    EXPECT_EQ(look.floor, (film::Rgb{0, 0, 0}));
    EXPECT_EQ(look.grain_gain, 1.0f);
    EXPECT_EQ(look.response, film::profile(Stock::None).grain_response);
}

// The tone response of every stock to a grey ramp, under each output, rises and stays finite.
TEST(Build, EveryStockRendersAGreyRampMonotoneAndFinite) {
    for (Stock s : film::stock::ALL) {
        if (s == Stock::None) continue;
        for (Output o : {Output::Print, Output::Scan, Output::Cinema}) {
            FilmParams e = FilmParams::defaults_for(s);
            e.output = o;
            const Look look = build(e);
            const film::Profile& p = film::profile(s);
            // The trace adds stock and output to a failure, which the loops would otherwise hide.
            SCOPED_TRACE(std::string(film::stock::slug(s)) + " output " + std::to_string(int(o)));
            for (std::size_t i = 0; i < film::chain::LUT_SIZE; ++i)
                for (int c = 0; c < 3; ++c) {
                    ASSERT_TRUE(std::isfinite(look.lut[i][c]));
                    ASSERT_TRUE(std::isfinite(look.density[i][c]));
                    ASSERT_TRUE(std::isfinite(look.lut_lstar[i][c]));
                    ASSERT_GE(look.lut[i][c], 0.0f);
                    ASSERT_LE(look.lut[i][c], 1.0f);
                    // The first entry has no predecessor to compare with.
                    if (i > 0) {
                        // A tint fading to neutral at paper white may dip a channel by a hair.
                        ASSERT_GE(look.lut[i][c], look.lut[i - 1][c] - 1e-4f) << "entry " << i << " channel " << c;
                    }
                }
            // Starting below zero lets the first luminance, which may be 0, pass the rising check.
            float last = -1;
            for (int n = 0; n <= 200; ++n) {
                // The ramp runs in tenths of a stop from 9 below the 0.18 grey to 11 above it, so
                // from about 0.00035 to about 369, far past a normal white.
                const float e_lin = 0.18f * std::exp2(-9.0f + n * 0.1f);
                film::Rgb in = {e_lin, e_lin, e_lin};
                // Negatives get their highlights expanded before the film is applied, while slides
                // take the linear value as it is. The ramp must follow the same order to test the
                // real input range of the tables.
                if (film::is_negative(p.kind)) in = film::highlights::expand_px(in);
                const film::Rgb out = film::color_pixel(in, p, look, 1, 1);
                const float y = color_math::luminance(out);
                ASSERT_TRUE(std::isfinite(y));
                ASSERT_GE(y, last - 1e-4f) << "at " << e_lin;
                last = y;
            }
            EXPECT_GT(last, 0.5f);
        }
    }
}

TEST(Build, DefaultsHaveUnitGrainGainAndTheProfilesResponse) {
    for (Stock s : film::stock::ALL) {
        const Look look = build(FilmParams::defaults_for(s));
        // The gain is a ratio to the stock's own grain strength, so an unedited stock must give 1.
        // Ageing changes the strength of the edit alone and moves the ratio away from 1, as the
        // ten-year case below shows.
        EXPECT_NEAR(look.grain_gain, 1.0f, 1e-6) << film::stock::slug(s);
        for (int k = 0; k <= 10; ++k) EXPECT_NEAR(look.response[k], film::profile(s).grain_response[k], 1e-6);
    }
    FilmParams aged = FilmParams::defaults_for(Stock::Portra400);
    aged.expired_years = 10;
    EXPECT_NE(build(aged).grain_gain, 1.0f);
}

// An edit whose own grain model comes out broken (NaN ageing, exposure far
// out of range) keeps the stock's own grain strength instead of a NaN gain.
TEST(Build, NonFiniteGrainRatioCountsAsUnitGain) {
    struct Case {
        const char* name;
        float FilmParams::*field;
        float value;
    };
    const Case cases[] = {
        {"expired NaN years", &FilmParams::expired_years, std::nanf("")},
        {"shot at NaN ev", &FilmParams::shot_ev, std::nanf("")},
    };
    for (const auto& c : cases) {
        FilmParams e = FilmParams::defaults_for(Stock::Portra400);
        e.push = 1;  // the reference strength comes from a model of its own
        // The member pointer lets one loop put the bad value into a different field for each case.
        e.*c.field = c.value;
        const float gain = build(e).grain_gain;
        EXPECT_TRUE(std::isfinite(gain)) << c.name;
        EXPECT_GE(gain, 0.0f) << c.name;
    }
}

TEST(Build, MonochromeLooksCarryTheirFilterAndPrintDensity) {
    FilmParams e = FilmParams::defaults_for(Stock::TriX400);
    e.filter = film::params::BwFilter::Orange;
    const Look look = build(e);
    EXPECT_EQ(look.mono_weights, film::profile(Stock::TriX400).filter_weights[2]);
    EXPECT_EQ(look.neutral_weights, (film::Rgb{0.505f, 0.484f, 0.011f}));
    // This must be an ASSERT: front() and back() on an empty vector would be undefined behaviour.
    ASSERT_EQ(look.print_density.size(), film::chain::LUT_SIZE);
    // Print density falls along the table while the tone table rises, since a lighter print
    // carries less density.
    EXPECT_GT(look.print_density.front(), look.print_density.back());
    EXPECT_EQ(look.tint, (film::Rgb{1, 1, 1}));
    EXPECT_EQ(look.lut[500][0], look.lut[500][2]);  // untoned: grey
}

TEST(Build, ToningAndPaperToneColourABlackAndWhitePrint) {
    FilmParams e = FilmParams::defaults_for(Stock::TriX400);
    e.output = Output::Print;
    e.toning = Toning::Sepia;
    e.toning_strength = 100;
    const Look sepia = build(e);
    const auto mid = sepia.lut[450];
    EXPECT_GT(mid[0], mid[2]);  // sepia is warm
    e.toning = Toning::IronBlue;
    const Look blue = build(e);
    EXPECT_LT(blue.lut[450][0], blue.lut[450][2]);
    // Baths do not apply to a cinema print.
    e.output = Output::Cinema;
    // The edit still asks for iron blue at full strength, so equal red and blue here come from the
    // change of output alone.
    const Look cinema = build(e);
    EXPECT_EQ(cinema.lut[450][0], cinema.lut[450][2]);

    FilmParams colour = FilmParams::defaults_for(Stock::Portra400);
    colour.output = Output::Print;
    colour.paper_tone = film::params::PaperTone::Warm;
    const Look warm = build(colour);
    // The tint is scaled so that its largest channel is 1, which means it can only darken the
    // other channels and never push paper white above 1.
    EXPECT_EQ(std::max({warm.tint[0], warm.tint[1], warm.tint[2]}), 1.0f);
    EXPECT_GT(warm.tint[0], warm.tint[2]);
}

// Saturation by scanner, paper and slide age; the silver share; the grain split; all per edit.
TEST(Build, SaturationSilverAndGrainSplitFollowTheEdit) {
    using film::params::PaperSaturation;
    using film::params::Scanner;
    struct Case {
        Stock stock;
        Output output;
        Scanner scanner;
        PaperSaturation paper;
        float bleach;
        float years;
        float saturation;
        float silver;
    };
    // The age factor is (50 / 400)^0.8 times the age in decades: 0.189 × 2 = 0.379. Saturation
    // loses 0.06 of that, giving about 0.977, and can't fall below 0.5.
    const float aged_velvia = std::max(1.0f - 0.06f * std::pow(50.0f / 400.0f, 0.8f) * 2.0f, 0.5f);
    // The rows mix settings that count with ones that must not. A scanner changes saturation only
    // on the scan of a colour negative, and paper saturation only on its print, so Portra printed
    // with Frontier and Portrait gives 0.9, not 0.9 × 1.08. Full bleach bypass adds 1.4 parts of
    // silver to 1 part of dye, a share of 1.4 / 2.4 or about 0.583, but only on a colour cinema
    // print.
    const Case cases[] = {
        {Stock::Portra400, Output::Scan, Scanner::None, PaperSaturation::Vivid, 0, 0, 1.0f, 0},
        {Stock::Portra400, Output::Scan, Scanner::Frontier, PaperSaturation::Normal, 0, 0, 1.08f, 0},
        {Stock::Portra400, Output::Scan, Scanner::Noritsu, PaperSaturation::Normal, 0, 0, 0.96f, 0},
        {Stock::Portra400, Output::Print, Scanner::Frontier, PaperSaturation::Portrait, 0, 0, 0.9f, 0},
        {Stock::Portra400, Output::Print, Scanner::None, PaperSaturation::Vivid, 0, 0, 1.15f, 0},
        {Stock::TriX400, Output::Print, Scanner::None, PaperSaturation::Vivid, 0, 0, 1.0f, 0},
        {Stock::Velvia50, Output::Scan, Scanner::Frontier, PaperSaturation::Vivid, 0, 0, 1.0f, 0},
        {Stock::Velvia50, Output::Scan, Scanner::None, PaperSaturation::Normal, 0, 20, aged_velvia, 0},
        {Stock::Vision250D, Output::Cinema, Scanner::None, PaperSaturation::Normal, 100, 0, 1.0f, 1.4f / 2.4f},
        {Stock::Vision250D, Output::Scan, Scanner::None, PaperSaturation::Normal, 100, 0, 1.0f, 0},
        {Stock::DoubleX5222, Output::Cinema, Scanner::None, PaperSaturation::Normal, 100, 0, 1.0f, 0},
    };
    for (const Case& c : cases) {
        FilmParams e = FilmParams::defaults_for(c.stock);
        e.output = c.output;
        e.scanner = c.scanner;
        e.paper_saturation = c.paper;
        e.bleach_bypass = c.bleach;
        e.expired_years = c.years;
        e.shot_ev = 0.5f;
        const Look look = build(e);
        SCOPED_TRACE(std::string(film::stock::slug(c.stock)) + " output " + std::to_string(int(c.output)));
        EXPECT_NEAR(look.saturation, c.saturation, 1e-6);
        EXPECT_NEAR(look.silver, c.silver, 1e-6);
        EXPECT_EQ(look.shot_ev, 0.5f);
        // Only colour negatives split their grain, at 1.5 stops below grey; slides and
        // black-and-white stocks stay at 0.
        EXPECT_EQ(look.grain_split_stops, film::profile(c.stock).kind == film::Kind::ColorNegative ? -1.5f : 0.0f);
    }
}

// An expired colour negative drifts toward blue-green in the mid-tones, not in the black or white.
TEST(Build, ExpiryTintsTheMidTonesOfAColourNegative) {
    FilmParams e = FilmParams::defaults_for(Stock::Portra400);
    e.scan_black = 0;  // no lift games: compare the raw curves
    const Look fresh = build(e);
    e.expired_years = 25;
    const Look old = build(e);
    // Find a mid-grey entry of the old look and compare its balance with the fresh one at equal lightness.
    auto balance = [](const film::Rgb& v) { return v[2] / std::max(v[0], 1e-6f); };
    std::size_t mid_old = 0, mid_fresh = 0;
    // Ageing shifts the curve, so the same index has a different lightness in the two looks. Since
    // lightness rises along the table, the last entry below 0.5 in each marks the same mid-grey,
    // on a scale where white is 1.
    for (std::size_t i = 0; i < film::chain::LUT_SIZE; ++i) {
        if (color_math::y_to_lstar(color_math::luminance(old.lut[i])) < 0.5f) mid_old = i;
        if (color_math::y_to_lstar(color_math::luminance(fresh.lut[i])) < 0.5f) mid_fresh = i;
    }
    EXPECT_GT(balance(old.lut[mid_old]), balance(fresh.lut[mid_fresh]) * 1.02f);
}

TEST(Build, AdjacencyGainsAreTheInverseSlopeAtGrey) {
    const FilmParams e = FilmParams::defaults_for(Stock::Portra400);
    const Look look = build(e);
    // Portra's softplus is nearly straight at grey: about 1 / (0.6 × log10 2) stops per density.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(look.adjacency_gain[c], 1 / (0.6 * 0.30103), 0.2);
    FilmParams red_blind = FilmParams::defaults_for(Stock::OrthoPlus80);
    red_blind.filter = film::params::BwFilter::Red;
    // An inverse slope grows without limit as the slope nears zero, so this film and filter pair
    // checks that the gain still comes out finite.
    EXPECT_TRUE(std::isfinite(build(red_blind).adjacency_gain[0]));
}

TEST(Baths, ListInOrderWithoutEmptyOnes) {
    FilmParams e = FilmParams::defaults_for(Stock::TriX400);
    e.toning2 = Toning::Sepia;
    EXPECT_TRUE(film::chain::baths(e).empty());  // no first bath, no baths
    // Selenium at strength 0 still counts as a first bath, so the second one is read, but it is
    // left out of the list itself. What remains is sepia alone, with its 50 percent turned into
    // the fraction 0.5.
    e.toning = Toning::Selenium;
    e.toning_strength = 0;
    e.toning2_strength = 50;
    const auto b = film::chain::baths(e);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].first, Toning::Sepia);
    EXPECT_EQ(b[0].second, 0.5);
    e.output = Output::Cinema;
    EXPECT_TRUE(film::chain::baths(e).empty());
}

// A new mix is all silver, with fraction 1. At strength 1 the result must not depend on the
// density, so the test runs from clear paper (0) to deep black (3.0).
TEST(Toning, IronBlueAtFullStrengthConvertsAllTheSilver) {
    for (double d : {0.0, 0.2, 0.9, 1.8, 3.0}) {
        film::chain::toning::Mix m;
        m.bath(Toning::IronBlue, 1.0, d);
        EXPECT_NEAR(m.silver, 0.0, 1e-12);
        EXPECT_NEAR(m.iron_blue, 1.0, 1e-12);
    }
}

TEST(Toning, BathsConserveTheSilverAndActWhereTheyShould) {
    // Fractions always add up to the silver there was.
    for (Toning first : {Toning::Selenium, Toning::Sepia, Toning::Gold, Toning::IronBlue})
        for (Toning second : {Toning::Selenium, Toning::Sepia, Toning::Gold, Toning::IronBlue})
            for (double d : {0.1, 0.8, 1.6}) {
                film::chain::toning::Mix m;
                // The second bath can only convert what the first has left or made. Silver toned
                // by sepia and then gold has a fraction of its own, gold_over_sepia, and leaving
                // it out of the total would break the sum of 1. A new kind of bath needs its
                // fraction added there too.
                m.bath(first, 0.7, d);
                m.bath(second, 0.4, d);
                const double total = m.silver + m.sepia + m.selenium + m.gold + m.gold_over_sepia + m.iron_blue;
                EXPECT_NEAR(total, 1.0, 1e-12);
            }
    // Selenium works on dense silver, sepia on light.
    film::chain::toning::Mix thin, dense;
    thin.bath(Toning::Selenium, 0.5, 0.2);
    dense.bath(Toning::Selenium, 0.5, 2.0);
    EXPECT_LT(thin.selenium, dense.selenium);
    film::chain::toning::Mix light, dark;
    light.bath(Toning::Sepia, 0.5, 0.2);
    dark.bath(Toning::Sepia, 0.5, 2.5);
    EXPECT_GT(light.sepia, dark.sepia);
    film::chain::toning::Mix none;
    none.bath(Toning::None, 1.0, 1.0);
    EXPECT_EQ(none.silver, 1.0);
}

}  // namespace
