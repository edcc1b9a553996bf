/*
 * Checks the conversions behind the value menus: film speeds to slider values, years to positions
 * on a rail, and the entries and texts of the EV and years menus.
 */
#include "app/panel/develop/value_menus.hpp"

#include <gtest/gtest.h>

#include "i18n/i18n.hpp"

namespace {

using namespace app::panel;

struct Language {
    explicit Language(i18n::Lang lang) : before(i18n::language()) { i18n::set_language(lang); }
    ~Language() { i18n::set_language(before); }
    i18n::Lang before;
};

TEST(IsoSteps, StepFromOneFilmSpeedToTheNext) {
    struct Case {
        double iso;
        int steps;
        std::vector<int> speeds;
    };
    // A start between two speeds goes to the next one in the direction asked: 250 gives 400
    // upwards and 200 downwards. Steps past the end of the list are dropped, so 1600 by three
    // yields 3200 alone.
    const std::vector<Case> cases = {
        {400, 1, {800}},  {400, 2, {800, 1600}}, {3200, 1, {}},     {50, 0, {}},  {50, -1, {}},
        {250, 1, {400}},  {250, -1, {200}},      {400, -1, {200}},  {1600, 3, {3200}},
        {404, 1, {800}},  // within 1 % of 400 counts as 400
        {396, -1, {200}},
    };
    for (const Case& c : cases) {
        std::vector<float> want;
        for (int s : c.speeds) want.push_back(iso_value(s));
        EXPECT_EQ(iso_steps(iso_value(c.iso), c.steps), want) << c.iso << " by " << c.steps;
    }
    // Each doubling of the speed adds 20: three doublings from 400 to 3200 take the value from 40
    // to 100, and three halvings take it to −20 at ISO 50.
    EXPECT_EQ(iso_value(3200), 100.0f);
    EXPECT_EQ(iso_value(400), 40.0f);
    EXPECT_EQ(iso_of(40.0f), 400);
    EXPECT_EQ(iso_of(-20.0f), 50);
}

TEST(YearsRail, FiveYearsSitsInTheMiddle) {
    // Halving the position divides the years by five: 100, 50 and 25 stand for 25, 5 and 1, which
    // gives the short spans more room.
    EXPECT_NEAR(position_years(25.0f), 1.0f, 1e-4);
    EXPECT_NEAR(position_years(50.0f), 5.0f, 1e-4);
    EXPECT_FLOAT_EQ(position_years(100.0f), 25.0f);
    EXPECT_FLOAT_EQ(position_years(0.0f), 0.0f);
    EXPECT_NEAR(years_position(5.0f), 50.0f, 1e-3);
    EXPECT_FLOAT_EQ(years_position(40.0f), 100.0f) << "clamped to 25 years";
    EXPECT_FLOAT_EQ(position_years(-3.0f), 0.0f);
    for (float y : {0.5f, 1.0f, 2.5f, 7.0f, 13.0f, 24.0f}) EXPECT_NEAR(position_years(years_position(y)), y, 1e-3);
}

TEST(ValueMenus, Entries) {
    const Language english(i18n::Lang::English);
    EXPECT_EQ(ev_entries(-2, 3), (std::vector<int>{-2, -1, 0, 1, 2, 3}));
    EXPECT_EQ(ev_entries(-1, 1), (std::vector<int>{-1, 0, 1}));
    // Limits that are not whole are drawn inwards, to −1 and 2, so no entry lies outside the
    // range.
    EXPECT_EQ(ev_entries(-1.5f, 2.9f), (std::vector<int>{-1, 0, 1, 2}));
    EXPECT_EQ(ev_entry_text(-2), "\u22122 EV");
    EXPECT_EQ(ev_entry_text(0), "0 EV");
    EXPECT_EQ(ev_entry_text(3), "+3 EV");
    EXPECT_EQ(years_text(1), "1 year");
    EXPECT_EQ(years_text(4.4f), "4 years");
    EXPECT_EQ(years_text(25), "25 years");
    EXPECT_EQ(years_text(0), "0 years");
}

}  // namespace
