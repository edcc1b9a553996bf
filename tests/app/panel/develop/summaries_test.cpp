/*
 * Checks the one-line texts that sum up a photo's settings, both for the panel's sections and for
 * the groups of a style. Each test fixes the language, changes a few fields of a stock's defaults
 * and compares the whole string, so order, separators, rounding and decimal marks all count.
 * Settings that have no effect on the chosen film or output must stay out of the text even though
 * the parameters still hold them.
 */
#include "app/panel/develop/summaries.hpp"

#include <gtest/gtest.h>

#include "app/styles_ui/texts.hpp"
#include "i18n/i18n.hpp"

namespace {

using app::panel::film_summary;
using app::panel::grain_summary;
using film::params::FilmParams;
using film::stock::Stock;

// Sets the language for a scope and puts the earlier one back at its end, also when an assertion
// leaves the test early. The old language is read in the initializer list, before the body
// replaces it. The guard needs a name: an unnamed temporary would restore the language at the end
// of its own statement.
struct Language {
    explicit Language(i18n::Lang lang) : before(i18n::language()) { i18n::set_language(lang); }
    ~Language() { i18n::set_language(before); }
    i18n::Lang before;
};

TEST(Summaries, FilmNamesTheStockAndItsExpiry) {
    const Language english(i18n::Lang::English);
    FilmParams p = FilmParams::defaults_for(Stock::Portra400);
    EXPECT_EQ(film_summary(p), "Kodak Portra 400");
    // Years are shown whole, with 2.5 going up to 3, and exactly 1 takes the singular.
    p.expired_years = 2.5f;
    EXPECT_EQ(film_summary(p), "Kodak Portra 400 \u00B7 expired 3 years");
    p.expired_years = 1.0f;
    EXPECT_EQ(film_summary(p), "Kodak Portra 400 \u00B7 expired 1 year");
    EXPECT_EQ(film_summary(FilmParams::defaults_for(Stock::None)), "No film");
}

TEST(Summaries, GrainInBothLanguages) {
    FilmParams p = FilmParams::defaults_for(Stock::Portra400);
    {
        const Language english(i18n::Lang::English);
        EXPECT_EQ(grain_summary(p), "ISO 400 \u00B7 amount \u00D71.0");
        p.amount = 0;
        EXPECT_EQ(grain_summary(p), "No grain");
    }
    // The English guard has ended with its block. The photo still has the amount 0 set there, so
    // the first Spanish text is the one for no grain.
    const Language spanish(i18n::Lang::Spanish);
    EXPECT_EQ(grain_summary(p), "Sin grano");
    p.amount = 50;
    EXPECT_EQ(grain_summary(p), "ISO 400 \u00B7 cantidad \u00D71,0");
}

TEST(StyleTexts, GroupSummariesOfAStocksDefaults) {
    const Language english(i18n::Lang::English);
    using app::styles::summary;
    FilmParams p = FilmParams::defaults_for(Stock::Portra400);
    EXPECT_EQ(summary(style::Group::Film, p), "Kodak Portra 400");
    EXPECT_EQ(summary(style::Group::Negative, p), "35 mm");
    EXPECT_EQ(summary(style::Group::Print, p), "Scan");
    EXPECT_EQ(summary(style::Group::Grain, p), "Fine \u00B7 \u00D71.0 \u00B7 ISO 400");
    p.output = film::params::Output::Print;
    EXPECT_EQ(summary(style::Group::Print, p), "On paper");
    p.halation = 100;
    EXPECT_EQ(summary(style::Group::Film, p), "Kodak Portra 400 \u00B7 halation 100%");
    EXPECT_EQ(summary(style::Group::Film, FilmParams::defaults_for(Stock::CineStill800T)), "CineStill 800T");

    // The fields are set in another order than they are shown: the text runs format, EV, push,
    // filter. The minus is U+2212 and not a hyphen.
    FilmParams bw = FilmParams::defaults_for(Stock::TriX400);
    bw.filter = film::params::BwFilter::Yellow;
    bw.push = 1;
    bw.shot_ev = -0.5f;
    EXPECT_EQ(summary(style::Group::Negative, bw), "35 mm \u00B7 EV \u22120.5 \u00B7 push +1 \u00B7 yellow #8 filter");
    FilmParams colour = FilmParams::defaults_for(Stock::Portra400);
    // The filter stays in the parameters; the summary leaves it out because of the stock.
    colour.filter = film::params::BwFilter::Yellow;
    EXPECT_EQ(summary(style::Group::Negative, colour), "35 mm") << "no filter on colour film";

    bw.output = film::params::Output::Cinema;
    bw.grade = 4;
    bw.toning = film::params::Toning::Selenium;
    EXPECT_EQ(summary(style::Group::Print, bw), "Cinema print \u00B7 selenium") << "no grade on cinema";
    // With no amount the ISO goes too, and the grain's size stays.
    FilmParams none = FilmParams::defaults_for(Stock::Portra400);
    none.amount = 0;
    EXPECT_EQ(summary(style::Group::Grain, none), "Fine \u00B7 no grain");
}

TEST(StyleTexts, SignedEv) {
    using app::styles::signed_ev;
    {
        const Language english(i18n::Lang::English);
        EXPECT_EQ(signed_ev(0), "0");
        EXPECT_EQ(signed_ev(0.5f), "+0.5");
        EXPECT_EQ(signed_ev(-1), "\u22121");
        // 2.25 and 0.25 are exact in binary, so they are true ties and go to the even digit: 2.2
        // and 0.2. The float nearest to 0.05 lies slightly above it, so −0.05 below is no tie and
        // becomes −0.1.
        EXPECT_EQ(signed_ev(2.25f), "+2.2");
        EXPECT_EQ(signed_ev(-0.25f), "\u22120.2");
        // The sign is the shown value's: what rounds to 0 has none.
        EXPECT_EQ(signed_ev(0.04f), "0");
        EXPECT_EQ(signed_ev(-0.04f), "0");
        EXPECT_EQ(signed_ev(-0.05f), "\u22120.1");
    }
    const Language spanish(i18n::Lang::Spanish);
    EXPECT_EQ(signed_ev(-0.25f), "\u22120,2");
    EXPECT_EQ(signed_ev(0.5f), "+0,5");
    EXPECT_EQ(signed_ev(-0.01f), "0");
}

}  // namespace
