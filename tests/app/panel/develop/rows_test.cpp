/*
 * Checks the table of the develop panel's rows against the settings table and the text catalogs.
 * The first test compares keys, order and tabs, the second looks rows up by key, and the third
 * asks both languages for the texts the rows name. A setting added without a row, or a row without
 * its texts, fails here.
 */
#include "app/panel/develop/rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "i18n/i18n.hpp"
#include "settings/settings.hpp"

namespace app::panel::rows {
namespace {

// The film stock plus every setting but the seed and the Output (chosen with
// the Print section's tabs), each once.
TEST(PanelRows, EverySettingOnceInSectionOrder) {
    // The stock is put in by hand because the loop adds the keys of the settings table.
    std::set<std::string> expected = {"stock"};
    for (const settings::Spec& spec : settings::table::rows)
        if (spec.key != "grain_seed" && spec.key != "output") expected.insert(std::string(spec.key));
    std::set<std::string> seen;
    // The set would swallow a key that comes twice, so the result of the insertion is checked
    // here. The comparison below finds missing and surplus keys.
    for (const Row& row : all()) EXPECT_TRUE(seen.insert(std::string(row.key)).second) << row.key << " twice";
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(all().size(), 34u);

    const std::string order[] = {"film", "negative", "grain", "print"};
    // The index moves forward and does not go back. With film, grain, film, the second film would
    // run it from 2 to 4 and fail the assertion.
    std::size_t section = 0;
    // Set at the first print row without a tab; from then on a row with a tab is out of order.
    bool shared_print_rows = false;
    for (const Row& row : all()) {
        while (section < 4 && row.section != order[section]) ++section;
        ASSERT_LT(section, 4u) << row.key << ": sections are contiguous, in order";
        if (row.section != "print") {
            EXPECT_EQ(row.print_tab, NO_TAB) << row.key;
        } else if (row.print_tab == NO_TAB) {
            shared_print_rows = true;
        } else {
            EXPECT_FALSE(shared_print_rows) << row.key << ": the Output tabs' rows come first";
        }
    }
    EXPECT_EQ(std::count_if(all().begin(), all().end(), [](const Row& r) { return r.is_choice; }), 10);
}

TEST(PanelRows, FindIsExact) {
    ASSERT_NE(find("stock"), nullptr);
    EXPECT_EQ(find("stock")->label, "panel.section.film");
    EXPECT_EQ(find("toning")->heading, "panel.print.toning");
    EXPECT_EQ(find("toning2")->heading, "panel.print.toning2");
    EXPECT_EQ(find("toning")->label, find("toning2")->label);
    // The last two are a key cut short and a key with a character too many, so a search by prefix
    // would fail. The first two are settings that have no row.
    for (const char* none : {"grain_seed", "output", "storage", "", "tonin", "toning22"})
        EXPECT_EQ(find(none), nullptr) << none;
    EXPECT_EQ(section_of("scanner"), "print");
    EXPECT_EQ(find("scanner")->print_tab, 1);
    EXPECT_FALSE(section_of("output"));
}

// Every text a row names is in both catalogs.
TEST(PanelRows, TextsInBothCatalogs) {
    for (const i18n::Lang lang : {i18n::Lang::Spanish, i18n::Lang::English}) {
        i18n::set_language(lang);
        for (const Row& row : all()) {
            EXPECT_TRUE(i18n::lookup(row.label)) << row.label;
            // Heading and note are optional, so they are looked up where a row has them.
            if (row.heading) {
                EXPECT_TRUE(i18n::lookup(*row.heading)) << *row.heading;
            }
            if (row.disabled_note) {
                EXPECT_TRUE(i18n::lookup(*row.disabled_note)) << *row.disabled_note;
            }
            EXPECT_TRUE(i18n::lookup("panel.section." + std::string(row.section))) << row.section;
        }
    }
    i18n::set_language(i18n::Lang::English);
    EXPECT_EQ(i18n::text(find("shot_ev")->label), "In-camera EV");
}

}  // namespace
}  // namespace app::panel::rows
