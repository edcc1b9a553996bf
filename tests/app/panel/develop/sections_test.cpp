// What the develop sections decide from the stocks of the selected photos:
// the colour row's label, the Print section's title, the grades each photo
// takes of a click, and the films the menu offers.
#include "app/panel/develop/sections.hpp"

#include <gtest/gtest.h>

namespace app::panel {
namespace {

using film::params::FilmParams;
using film::params::Output;
using film::stock::Stock;

// One photo for each stock, with that stock's defaults, so the decisions below depend on the
// stocks alone.
Edit over(std::initializer_list<Stock> stocks) {
    std::vector<FilmParams> params;
    for (Stock s : stocks) params.push_back(FilmParams::defaults_for(s));
    return Edit::over(params, FilmParams::defaults_for(Stock::None));
}

// Photos without film do not count against the black-and-white label: Tri-X with an unfilmed photo
// still gets it. One colour film in the selection, or no film at all, gives the general label.
TEST(FilmSection, TheColourRowIsGrayConversionForBlackAndWhiteFilmsOnly) {
    const struct {
        std::initializer_list<Stock> stocks;
        std::string_view label;
    } cases[] = {
        {{Stock::TriX400, Stock::None}, "panel.film.film_color_bw"},
        {{Stock::TriX400, Stock::Hp5Plus400}, "panel.film.film_color_bw"},
        {{Stock::TriX400, Stock::Portra400}, "panel.film.film_color"},
        {{Stock::None}, "panel.film.film_color"},
        {{Stock::Velvia50}, "panel.film.film_color"},
    };
    for (const auto& c : cases) {
        const auto [label, help] = film_color_texts(over(c.stocks));
        EXPECT_EQ(label, c.label);
        // The help text has to change together with the label, so it is derived from the label
        // here and not listed per case.
        EXPECT_EQ(help, label == "panel.film.film_color" ? "help.film_color" : "help.film_color_bw");
    }
}

TEST(FilmSection, AHiddenFilmStaysInTheMenuWhileASelectedPhotoUsesIt) {
    const std::vector<Stock> hidden = {Stock::Gold200};
    const std::vector<Stock> without = menu_stocks(hidden, {Stock::Portra400});
    // Gold 200 is hidden in both calls. What brings it back in the second is that it is among the
    // stocks in use, which raises the count from 14 to 15.
    EXPECT_EQ(without.size(), 14u);
    EXPECT_EQ(std::find(without.begin(), without.end(), Stock::Gold200), without.end());
    const std::vector<Stock> with = menu_stocks(hidden, {Stock::Gold200});
    ASSERT_EQ(with.size(), 15u);
    // Comparing from the start of MENU_ORDER shows that the hidden film returns to its own place;
    // added at the end it would break the match.
    EXPECT_TRUE(std::equal(with.begin(), with.end(), film::stock::MENU_ORDER.begin())) << "in the menu's order";
}

TEST(PrintSection, TitleByTheStocksOfTheSelection) {
    const struct {
        std::initializer_list<Stock> stocks;
        std::string_view title;
    } cases[] = {
        {{Stock::None, Stock::None}, "panel.section.print"},
        {{Stock::Velvia50}, "panel.section.print_slide"},
        {{Stock::Kodachrome64, Stock::None}, "panel.section.print_slide"},
        {{Stock::TriX400, Stock::DoubleX5222}, "panel.section.print_bw"},
        {{Stock::TriX400, Stock::Velvia50}, "panel.section.print"},
        {{Stock::Portra400, Stock::CineStill800T}, "panel.section.print_colour"},
        {{Stock::Portra400, Stock::TriX400}, "panel.section.print"},
    };
    // Photos without film are passed over, and the title names a kind when the remaining films
    // share it. Kodachrome with an unfilmed photo is a slide title, while Tri-X with Velvia, or no
    // film at all, falls back to the plain one.
    for (const auto& c : cases) EXPECT_EQ(print::title_key(over(c.stocks)), c.title);
}

TEST(PrintSection, AClickedGradeFitsEachPaper) {
    // grade_write returns a function that is applied to one photo at a time, so a single click can
    // end as a different grade on each. The output is set before the call because the result
    // depends on it: Tri-X takes a 5 on paper but not for cinema.
    auto graded = [](Stock stock, std::uint8_t g, Output output = Output::Print) {
        FilmParams p = FilmParams::defaults_for(stock);
        p.output = output;
        print::grade_write(g)(p);
        return int(p.grade);
    };
    // A click outside the paper's range goes to the nearest end: 5 becomes 3, and 0 below becomes
    // 1. Black-and-white paper takes both as clicked.
    EXPECT_EQ(graded(Stock::Portra400, 5), 3) << "colour paper has grades 1 to 3";
    EXPECT_EQ(graded(Stock::Portra400, 0), 1);
    EXPECT_EQ(graded(Stock::Portra400, 2, Output::Scan), 2);
    EXPECT_EQ(graded(Stock::TriX400, 5), 5);
    EXPECT_EQ(graded(Stock::TriX400, 0), 0);
    EXPECT_EQ(graded(Stock::TriX400, 5, Output::Cinema), 2) << "a cinema print has no grade";
    EXPECT_EQ(graded(Stock::Velvia50, 4), 2) << "a slide has no print";
}

}  // namespace
}  // namespace app::panel
