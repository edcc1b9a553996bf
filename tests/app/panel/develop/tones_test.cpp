/*
 * Checks the numbers behind the Print section's tone strip and its bands of toned silver. stops_of
 * turns a cell's index into an exposure in stops, and from there tone_at reads the look's table
 * for a colour while shares_at works out how much of each silver species the baths leave. The
 * results then go on to encoded for the screen and to share_lines for the tooltip. A Tri-X look
 * serves as the example throughout.
 */
#include "app/panel/develop/print/tones.hpp"

#include <gtest/gtest.h>

#include "film/chain/cache.hpp"
#include "i18n/i18n.hpp"

namespace {

using namespace app::panel::print;
using film::params::FilmParams;
using film::params::Toning;
using film::stock::Stock;

struct English {
    English() : before(i18n::language()) { i18n::set_language(i18n::Lang::English); }
    ~English() { i18n::set_language(before); }
    i18n::Lang before;
};

const film::chain::Look& trix() {
    // Made on the first call and held until the program ends. The static pointer shares ownership,
    // so the reference returned stays valid even if the cache lets go of the look.
    static const film::chain::cache::SharedLook look = film::chain::cache::look(FilmParams::defaults_for(Stock::TriX400));
    return *look;
}

TEST(SilverBands, OneBathIsOneMixPerColumn) {
    const Baths baths = {{Toning::Selenium, 0.8}};
    // The first, an inner and the last of 100 columns, at −4.95, −0.95 and +4.95 stops.
    for (std::size_t i : {0u, 40u, 99u}) {
        const double s = stops_of(i, 100);
        film::chain::toning::Mix mix;
        // The expected mix is built by hand from the same print density, so the test covers the
        // path from stops to density to shares. Index 0 is untoned silver and 2 is selenium.
        mix.bath(Toning::Selenium, 0.8, density_at(trix().print_density, s));
        const auto shares = shares_at(trix(), baths, s);
        EXPECT_DOUBLE_EQ(shares[0], mix.silver);
        EXPECT_DOUBLE_EQ(shares[2], mix.selenium);
    }
    // Selenium tones the dense parts: the shadows (left) more than the highlights.
    EXPECT_GT(shares_at(trix(), baths, -4.5)[2], shares_at(trix(), baths, 4.5)[2]);
}

TEST(SilverBands, BathsOfStrengthZeroLeaveUntonedSilver) {
    const English english;
    const Baths baths = {{Toning::Sepia, 0.0}, {Toning::Gold, 0.0}};
    const auto shares = shares_at(trix(), baths, 0.3);
    EXPECT_EQ(shares, (std::array<double, SPECIES>{1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(species_colour(0), (window::Color32{198, 198, 198, 255}));
    EXPECT_EQ(share_lines(shares), (std::vector<std::string>{"Untoned silver: 100 %"}));
    // A colour look has no density table: every column untoned.
    const auto colour = film::chain::cache::look(FilmParams::defaults_for(Stock::Portra400));
    EXPECT_EQ(shares_at(*colour, {{Toning::Selenium, 1.0}}, 0.0)[0], 1.0);
}

TEST(SilverBands, TooltipKeepsSharesFromHalfAPercent) {
    const English english;
    // The limit applies before rounding: 0.4 % is dropped, while 0.5 % is kept and shown as 1 %.
    const auto lines = share_lines({0.991, 0.004, 0.005, 0, 0, 0});
    EXPECT_EQ(lines, (std::vector<std::string>{"Untoned silver: 99 %", "Selenium: 1 %"}));
}

TEST(SilverBands, Columns) {
    EXPECT_EQ(column_count(0.4f), 1u) << "an area narrower than a point still has one column";
    EXPECT_EQ(column_count(200.6f), 201u);
    const float cw = 200.0f / 200.0f;
    // With columns one point wide, 199.99 points from the left edge is column 199. Exactly 200
    // would give index 200, one past the last, and is held at 199; a pointer left of the area is
    // held at 0.
    EXPECT_EQ(column_under(10.0f + 200.0f - 0.01f, 10.0f, cw, 200), 199u);
    EXPECT_EQ(column_under(10.0f + 200.0f, 10.0f, cw, 200), 199u) << "never n";
    EXPECT_EQ(column_under(3.0f, 10.0f, cw, 200), 0u);
    EXPECT_EQ(column_under(10.5f, 10.0f, cw, 200), 0u);
}

TEST(ToneStrip, CellsRunFromBlackToPaperWhite) {
    // Ten stops from −5 to +5 are split into 64 cells and each is read at its middle, so the first
    // is at −4.921875 and the last at +4.921875.
    EXPECT_DOUBLE_EQ(stops_of(0, 64), 0.5 * 10.0 / 64 - 5.0);
    EXPECT_DOUBLE_EQ(stops_of(63, 64), 63.5 * 10.0 / 64 - 5.0);
    const window::Color32 dark = encoded(tone_at(trix(), stops_of(0, 64)));
    const window::Color32 light = encoded(tone_at(trix(), stops_of(63, 64)));
    EXPECT_LT(dark[0], 60);
    EXPECT_GT(light[0], 200);
    EXPECT_EQ(encoded({0.0f, 1.0f, 2.0f}), (window::Color32{0, 255, 255, 255}));
    // Between two entries the table is read linearly.
    const double s = film::chain::lut_stops(500);
    // The stops of entry 500 itself leave nothing to blend, so the entry must come back unchanged.
    EXPECT_FLOAT_EQ(tone_at(trix(), s)[0], trix().lut[500][0]);
}

}  // namespace
