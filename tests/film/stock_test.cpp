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
        EXPECT_EQ(film::stock::from_slug(film::stock::slug(s)), s);
    }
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
    EXPECT_EQ(colour, 8);
    EXPECT_EQ(mono, 6);
    EXPECT_EQ(slides, 2);
    EXPECT_EQ(film::stock::box_speed(Stock::DoubleX5222), 250);
}

TEST(Stock, MenuOrderHoldsEveryStockOnce) {
    std::array<int, film::stock::COUNT> seen{};
    for (Stock s : film::stock::MENU_ORDER) ++seen[film::stock::index(s)];
    for (int n : seen) EXPECT_EQ(n, 1);
}

}  // namespace
