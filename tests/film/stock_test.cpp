/*
 * Checks the film stock table through its lookups: the entries of ALL are turned into an index,
 * slug, name, debug name, class and speed and compared with values written out here. The order of
 * ALL ties the tests together, as a stock's position there must equal its index, so a stock can be
 * paired with a row of expected values or a slot of a counter array. Names depend on the language,
 * which is a setting of the whole process, so the tests that compare names set it first.
 */
#include "film/stock.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "film/params.hpp"
#include "i18n/i18n.hpp"

namespace {

using film::stock::Stock;

TEST(Stock, SlugsRoundTripInValueOrder) {
    for (std::size_t i = 0; i < film::stock::ALL.size(); ++i) {
        const Stock s = film::stock::ALL[i];
        EXPECT_EQ(film::stock::index(s), i);
        // Going there and back also catches two stocks that share a slug: the lookup could give
        // back one of them, and the other would fail here.
        EXPECT_EQ(film::stock::from_slug(film::stock::slug(s)), s);
    }
    // The lookup takes the exact slug: a capital letter or a missing speed gives nullopt, not the
    // nearest stock.
    EXPECT_EQ(film::stock::from_slug("Portra400"), std::nullopt);
    EXPECT_EQ(film::stock::from_slug("portra"), std::nullopt);
    EXPECT_EQ(film::stock::slug(Stock::CineStill800T), "cinestill800t");
    EXPECT_EQ(film::stock::debug_name(Stock::Hp5Plus400), "Hp5Plus400");
    std::ostringstream debug;
    debug << Stock::None << " " << film::params::Output::Cinema;
    EXPECT_EQ(debug.str(), "None Cinema");
}

TEST(Stock, NamesTagsAndClasses) {
    i18n::set_language(i18n::Lang::English);
    EXPECT_EQ(film::stock::name(Stock::None), "No film");
    EXPECT_EQ(film::stock::name(Stock::Acros100), "Fujifilm Acros 100 II");
    EXPECT_EQ(film::stock::tag(Stock::None), std::nullopt);
    EXPECT_EQ(film::stock::tag(Stock::Vision250D), "stock_tag.negative");
    EXPECT_EQ(film::stock::tag(Stock::Velvia50), "stock_tag.slide");
    EXPECT_EQ(film::stock::tag(Stock::DoubleX5222), "stock_tag.bw");
    EXPECT_EQ(i18n::text("stock_tag.bw"), "B&W");

    int colour = 0, mono = 0, slides = 0;
    for (Stock s : film::stock::ALL) {
        colour += film::stock::is_color(s);
        mono += film::stock::is_monochrome(s);
        slides += film::stock::is_slide(s);
    }
    // Six colour negatives and two slides make 8, so slide film counts as colour too. The six
    // black-and-white stocks bring the sum to 14 of the 15 entries; None is the one left out.
    EXPECT_EQ(colour, 8);
    EXPECT_EQ(mono, 6);
    EXPECT_EQ(slides, 2);
    EXPECT_EQ(film::stock::box_speed(Stock::DoubleX5222), 250);
}

// Slugs, names and debug names are written into files and listings byte for byte.
TEST(Stock, EveryStocksTextsSpeedAndClass) {
    using film::stock::StockClass;
    // One row of expected values. Rows are matched to ALL by position, not by slug, so a new stock
    // needs its row at the same place.
    struct Row {
        const char* slug;
        const char* name;
        const char* debug;
        StockClass cls;
        int iso;
    };
    const Row rows[] = {
        {"ravev", "No film", "None", StockClass::NoFilm, 400},
        {"portra400", "Kodak Portra 400", "Portra400", StockClass::ColorNegative, 400},
        {"ektar100", "Kodak Ektar 100", "Ektar100", StockClass::ColorNegative, 100},
        {"kodachrome64", "Kodak Kodachrome 64", "Kodachrome64", StockClass::ColorSlide, 64},
        {"trix400", "Kodak Tri-X 400", "TriX400", StockClass::BwNegative, 400},
        {"hp5plus400", "Ilford HP5 Plus 400", "Hp5Plus400", StockClass::BwNegative, 400},
        {"acros100", "Fujifilm Acros 100 II", "Acros100", StockClass::BwNegative, 100},
        {"velvia50", "Fujifilm Velvia 50", "Velvia50", StockClass::ColorSlide, 50},
        {"pro400h", "Fujifilm Pro 400H", "Pro400H", StockClass::ColorNegative, 400},
        {"gold200", "Kodak Gold 200", "Gold200", StockClass::ColorNegative, 200},
        {"tmax400", "Kodak T-Max 400", "TMax400", StockClass::BwNegative, 400},
        {"vision250d", "Kodak Vision3 250D", "Vision250D", StockClass::ColorNegative, 250},
        {"orthoplus80", "Ilford Ortho Plus 80", "OrthoPlus80", StockClass::BwNegative, 80},
        {"doublex5222", "Kodak Double-X 5222", "DoubleX5222", StockClass::BwNegative, 250},
        {"cinestill800t", "CineStill 800T", "CineStill800T", StockClass::ColorNegative, 800},
    };
    const i18n::Lang before = i18n::language();
    i18n::set_language(i18n::Lang::English);
    // An assertion that stops the test, since the loop below runs to COUNT and would read past the
    // end of a shorter table.
    ASSERT_EQ(std::size(rows), film::stock::COUNT);
    for (std::size_t i = 0; i < film::stock::COUNT; ++i) {
        const Stock s = film::stock::ALL[i];
        EXPECT_EQ(film::stock::slug(s), rows[i].slug);
        EXPECT_EQ(film::stock::name(s), rows[i].name);
        EXPECT_EQ(film::stock::debug_name(s), rows[i].debug);
        EXPECT_EQ(film::stock::stock_class(s), rows[i].cls);
        EXPECT_EQ(film::stock::box_speed(s), rows[i].iso);
    }
    // The name of no film follows the language; the others do not.
    i18n::set_language(i18n::Lang::Spanish);
    EXPECT_EQ(film::stock::name(Stock::None), "Sin película");
    EXPECT_EQ(film::stock::name(Stock::Velvia50), "Fujifilm Velvia 50");
    i18n::set_language(before);
}

TEST(Stock, MenuOrderHoldsEveryStockOnce) {
    std::array<int, film::stock::COUNT> seen{};
    for (Stock s : film::stock::MENU_ORDER) ++seen[film::stock::index(s)];
    // A 0 is a stock missing from the menu and a 2 one listed twice; comparing sizes alone would
    // miss one of each cancelling out.
    for (int n : seen) EXPECT_EQ(n, 1);
}

}  // namespace
