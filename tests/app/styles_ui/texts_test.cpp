/*
 * Checks the words that the styles list shows: short film names, suggested names, tags, recipes,
 * the groups offered on saving, and typed names after cleaning. Most of these strings depend on
 * the language held by i18n, which the whole process shares, so each test builds an English object
 * before it compares anything. Inputs start from a stock's default settings, with a few fields
 * changed, and the expected text is compared whole, including signs and separators.
 */
#include "app/styles_ui/texts.hpp"

#include <gtest/gtest.h>

#include "i18n/i18n.hpp"

namespace {

using namespace app::styles;
using film::params::FilmParams;
using film::params::Toning;
using film::stock::Stock;
using style::Group;

// Sets the language when constructed and has no destructor to put the old one back, so a test that
// switches languages has to restore English itself.
struct English {
    English() { i18n::set_language(i18n::Lang::English); }
};

TEST(StyleNames, ShortStocksAndSuggestedNames) {
    English english;
    EXPECT_EQ(short_stock(Stock::Portra400), "Portra 400");
    EXPECT_EQ(short_stock(Stock::Hp5Plus400), "HP5 Plus 400");
    EXPECT_EQ(short_stock(Stock::CineStill800T), "800T");
    EXPECT_EQ(short_stock(Stock::None), "No film");

    struct Case {
        Stock stock;
        int push;
        Toning toning, toning2;
        std::string name;
    };
    const Case cases[] = {
        {Stock::TriX400, 1, Toning::Selenium, Toning::None, "Tri-X 400 +1 selenium"},
        {Stock::TriX400, 0, Toning::Selenium, Toning::Gold, "Tri-X 400 selenium + gold"},
        {Stock::Portra400, -1, Toning::Selenium, Toning::None, "Portra 400 \u22121"},  // no toning on colour
        {Stock::None, 0, Toning::None, Toning::None, "My style"},
    };
    // The defaults fill the fields a case does not name, so push and the two tonings are what vary
    // for a given stock. Tri-X with push 1 and selenium gives "Tri-X 400 +1 selenium"; push 0 adds
    // no number at all.
    for (const Case& c : cases) {
        FilmParams p = FilmParams::defaults_for(c.stock);
        p.push = std::int8_t(c.push);
        p.toning = c.toning;
        p.toning2 = c.toning2;
        EXPECT_EQ(suggested_name(p), c.name);
    }
    i18n::set_language(i18n::Lang::Spanish);
    EXPECT_EQ(suggested_name(FilmParams::defaults_for(Stock::None)), "Mi estilo");
    i18n::set_language(i18n::Lang::English);
}

TEST(StyleNames, TagsAndRecipesInPanelOrder) {
    English english;
    const FilmParams portra = FilmParams::defaults_for(Stock::Portra400);
    // The settings stay the same in each capture, so differences between the tags come from the
    // chosen groups alone.
    auto capture = [&](std::vector<Group> groups) { return style::Style::capture(portra, "S", groups); };
    EXPECT_EQ(tag(capture({Group::Film, Group::Grain})), "Portra 400");
    EXPECT_EQ(tag(capture({Group::Grain})), "grain only");
    EXPECT_EQ(tag(capture({Group::Negative, Group::Grain})), "Partial");
    EXPECT_EQ(tag(style::Style{}), "Empty");

    // What the style gives a Tri-X photo: its print and grain groups, grain first.
    FilmParams given = portra;
    given.amount = 0;
    given.output = film::params::Output::Print;
    const style::Style paper = style::Style::capture(given, "Paper", std::vector{Group::Print, Group::Grain});
    EXPECT_EQ(recipe(paper, FilmParams::defaults_for(Stock::TriX400)), "Grain: Fine \u00B7 no grain\nPrint: On paper");
    EXPECT_EQ(recipe(style::Style{}, portra), "");
}

TEST(StyleNames, SaveGroupsAndCleanNames) {
    English english;
    using Groups = std::vector<std::pair<Group, bool>>;
    EXPECT_EQ(save_groups(true),
              (Groups{{Group::Film, true}, {Group::Negative, true}, {Group::Grain, true}, {Group::Print, true}}));
    // Without print the group is missing from the list, not present with a false flag.
    EXPECT_EQ(save_groups(false), (Groups{{Group::Film, true}, {Group::Negative, true}, {Group::Grain, true}}));
    EXPECT_EQ(label(Group::Negative), "Negative");

    struct Case {
        std::string in, out;
    };
    const std::string eighty(80, 'a');
    std::string accents;
    // Each accented letter takes two bytes in UTF-8, so 81 of them make 162 bytes. Keeping 80
    // characters leaves 160 bytes, while a cut at 80 bytes would leave just 40 letters.
    for (int i = 0; i < 81; ++i) accents += "\u00E9";
    const Case cases[] = {
        {"a/b:c", "abc"},
        {eighty, eighty},
        {eighty + "b", eighty},
        {accents, accents.substr(0, 160)},  // characters, not bytes
        {std::string(79, 'x') + "/:", std::string(79, 'x')},
        {" Warm ", " Warm "},  // spaces are the caller's to trim
    };
    for (const Case& c : cases) {
        std::string name = c.in;
        clean_name(name);
        EXPECT_EQ(name, c.out) << c.in;
    }
}

}  // namespace
