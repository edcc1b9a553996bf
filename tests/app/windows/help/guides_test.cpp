/*
 * These tests check the texts, counts and size rules behind the Help window without drawing it.
 * The height functions are given plain numbers, and the guides are read as lists of cards, rows
 * and text keys. Texts that are shown come from the current i18n language, which is shared by the
 * whole process, so tests comparing English words use a fixture that sets it first. The catalog
 * tests gather keys from the cards and look them up in Spanish and in English, so a card added
 * without its translation fails here.
 */
#include "app/windows/help/guides.hpp"

#include <gtest/gtest.h>

#include <set>

#include <fmt/format.h>

#include "app/windows/help/fit.hpp"
#include "i18n/i18n.hpp"

namespace app::help {
namespace {

using film::stock::Stock;

struct English : testing::Test {
    // Runs before each test of the fixture, so a language left behind by an earlier test does not
    // matter.
    void SetUp() override { i18n::set_language(i18n::Lang::English); }
};

// The first argument is the tab now open, nullopt for none; a nullopt result means the window
// closes.
TEST(HelpToggle, SameTabClosesAnotherOpensOrSwitches) {
    EXPECT_EQ(after_help(std::nullopt, HelpTab::Films), HelpTab::Films);
    EXPECT_EQ(after_help(HelpTab::Films, HelpTab::Films), std::nullopt);
    EXPECT_EQ(after_help(HelpTab::Films, HelpTab::Agents), HelpTab::Agents);
}

TEST(HelpHeight, FollowsTheContentWithinTheScreenAndIgnoresTrembling) {
    // 76 + 300.2 + 16 is 392.2, which goes up to 393.
    EXPECT_EQ(needed_height(76.0f, 300.2f, 1000.0f), 393.0f);  // rounded up
    EXPECT_EQ(needed_height(76.0f, 3000.0f, 1000.0f), 910.0f);  // the screen less 90
    // With no screen height known there is no cap: 76 + 3000 + 16.
    EXPECT_EQ(needed_height(76.0f, 3000.0f, std::nullopt), 3092.0f);
    // A change under one whole point keeps the old height, so rounding noise cannot make the
    // window resize again and again.
    EXPECT_FALSE(refits(640.0f, 640.9f));
    EXPECT_TRUE(refits(640.0f, 641.0f));
    EXPECT_TRUE(refits(640.0f, 500.0f));
    // Inside the main window the body scrolls in 0.9 × height − 120, within 240..700.
    EXPECT_FLOAT_EQ(inner_scroll_height(900.0f), 690.0f);
    // 0.9 × 300 − 120 is 150, raised to 240; below, 2000 gives 1680, cut to 700.
    EXPECT_FLOAT_EQ(inner_scroll_height(300.0f), 240.0f);
    EXPECT_FLOAT_EQ(inner_scroll_height(2000.0f), 700.0f);
}

TEST_F(English, FilmGuideListsTheFourteenFilmsInTheMenusOrder) {
    const std::vector<Stock> order = films::guide_order();
    ASSERT_EQ(order.size(), 14u);
    EXPECT_EQ(film::stock::name(order.front()), "CineStill 800T");
    EXPECT_EQ(film::stock::name(order.back()), "Kodak Tri-X 400");
    // A set drops duplicates, so 14 here means that no film is listed twice.
    EXPECT_EQ(std::set<Stock>(order.begin(), order.end()).size(), 14u);
    for (Stock s : order) {
        EXPECT_NE(s, Stock::None);
        // Every film has its sentence in both catalogs.
        const std::string key = fmt::format("guide.films.{}", film::stock::slug(s));
        // A blurb equal to its key would be the bare key on screen instead of a sentence.
        EXPECT_NE(films::blurb(s), key);
        i18n::set_language(i18n::Lang::Spanish);
        EXPECT_TRUE(i18n::lookup(key)) << key;
        // Back to English, because the kind lines after the loop are compared with English words.
        i18n::set_language(i18n::Lang::English);
    }
    EXPECT_EQ(films::kind_line(Stock::CineStill800T), "NEGATIVE · ISO 800");
    EXPECT_EQ(films::kind_line(Stock::Vision250D), "NEGATIVE · ISO 250");
    EXPECT_EQ(films::kind_line(Stock::Velvia50), "SLIDE · ISO 50");
    EXPECT_EQ(films::kind_line(Stock::TriX400), "B&W · ISO 400");
}

TEST(ShortcutKeys, SplitAtSlashesAndFramedWhenAKey) {
    using shortcuts::framed;
    using shortcuts::key_parts;
    EXPECT_EQ(key_parts("Ctrl+Z / Shift+Ctrl+Z"), (std::vector<std::string>{"Ctrl+Z", "Shift+Ctrl+Z"}));
    EXPECT_EQ(key_parts("↑ / ↓ / ← / →").size(), 4u);
    EXPECT_EQ(key_parts("P / S / C"), (std::vector<std::string>{"P", "S", "C"}));
    // The plus key sits next to the plus that joins it to Ctrl, so splitting must not touch plus
    // signs.
    EXPECT_EQ(key_parts("Ctrl++ / Ctrl+−"), (std::vector<std::string>{"Ctrl++", "Ctrl+−"}));
    EXPECT_EQ(key_parts("K"), (std::vector<std::string>{"K"}));
    EXPECT_EQ(key_parts("H/J"), (std::vector<std::string>{"H/J"}));  // only " / " splits

    // A modifier needs a key after it: "Ctrl+" alone gets no frame, while "Ctrl++" does. Mouse
    // gestures stay plain text in either language.
    const std::pair<const char*, bool> cases[] = {
        {"K", true},        {"⌫", true},           {"1–9", true},         {"F7", true},
        {"Tab", true},      {"Ctrl+O", true},      {"Shift+Ctrl+E", true}, {"Ctrl++", true},
        {"Shift+Tab", true}, {"Double-click", false}, {"Mouse wheel", false}, {"Double-click a control", false},
        {"Ctrl+", false},   {"Doble clic", false},
    };
    for (const auto& [part, expected] : cases) EXPECT_EQ(framed(part), expected) << part;
}

TEST_F(English, ShortcutCardsUseLinuxNamesAndEveryTextIsInBothCatalogs) {
    const auto groups = shortcuts::groups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].rows.size(), 9u);
    EXPECT_EQ(groups[1].rows.size(), 15u);
    EXPECT_EQ(groups[2].rows.size(), 10u);
    std::vector<std::string_view> keys;
    for (const shortcuts::Group& g : groups) {
        keys.push_back(g.title);
        for (const shortcuts::Shortcut& row : g.rows) {
            keys.push_back(row.description);
            // Keys that are words, not key names, are catalog keys too and need both translations.
            if (row.keys_translated) keys.push_back(row.keys);
            // No Mac symbol reaches a Linux user.
            for (std::string_view mac : {"⌘", "⇧", "⌥", "⌃"})
                EXPECT_EQ(shortcuts::keys_text(row).find(mac), std::string::npos) << row.keys;
        }
    }
    EXPECT_EQ(shortcuts::keys_text(groups[2].rows[3]), "Mouse wheel");
    for (const StepsCard& card : start_cards()) {
        keys.push_back(card.title);
        keys.insert(keys.end(), card.steps.begin(), card.steps.end());
    }
    for (const TermsCard& card : glossary_cards()) {
        keys.push_back(card.title);
        for (const Term& t : card.terms) keys.insert(keys.end(), {t.term, t.text});
    }
    for (auto list : {agents::tools(), agents::window_tools(), agents::modes()})
        for (const agents::Entry& e : list) keys.push_back(e.text);
    for (std::string_view k : agents::connect_steps()) keys.push_back(k);
    // English comes last, so the language ends as the fixture set it.
    for (i18n::Lang lang : {i18n::Lang::Spanish, i18n::Lang::English}) {
        i18n::set_language(lang);
        for (std::string_view key : keys) EXPECT_TRUE(i18n::lookup(key)) << key;
    }
}

// No language is set here, since the test compares counts and text keys, not translated words.
TEST(Guides, CardsHoldTheirRowsInOrder) {
    const auto glossary = glossary_cards();
    ASSERT_EQ(glossary.size(), 4u);
    EXPECT_EQ(glossary[0].terms.size(), 5u);
    EXPECT_EQ(glossary[1].terms.size(), 4u);
    EXPECT_EQ(glossary[2].terms.size(), 7u);
    EXPECT_EQ(glossary[3].terms.size(), 8u);
    // Negative and Print open with the section's own name.
    EXPECT_EQ(glossary[1].terms[0].term, "panel.section.negative");
    EXPECT_EQ(glossary[3].terms[0].term, "panel.section.print");
    EXPECT_EQ(start_cards().size(), 2u);
    EXPECT_EQ(agents::tools().size(), 8u);
    EXPECT_EQ(agents::window_tools().size(), 4u);
    int examples = 0;
    // has_value() adds 1 for a mode with an example and 0 for one without.
    for (const agents::Entry& m : agents::modes()) examples += m.example.has_value();
    EXPECT_EQ(agents::modes().size(), 7u);
    EXPECT_EQ(examples, 3);  // --render, --batch and --lut
}

}  // namespace
}  // namespace app::help
