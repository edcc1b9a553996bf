/*
 * Checks the lookups that read the style library without changing it: filtering its rows by a
 * search text, and finding a style's entry again from its content or from the settings a photo
 * has. Each test saves its styles through the fixture, and the order of saving gives the indexes
 * it expects.
 */
#include "app/styles_ui/lookups.hpp"

#include <gtest/gtest.h>

#include "styles_fixture.hpp"

namespace {

using namespace styles_testing;
using app::styles::find_again;
using app::styles::ordered;
using app::styles::shown;
using style::library::StyleId;

// Puts the library index before the name, as in “3 Café”, so a check also catches a row that
// reports the wrong place.
std::vector<std::string> names_of(const std::vector<app::styles::Row>& rows) {
    std::vector<std::string> out;
    for (const auto& [index, entry] : rows) out.push_back(std::to_string(index) + " " + entry->style.name);
    return out;
}

TEST(StyleLookups, SearchByNameOrStockInLibraryOrder) {
    StylesFixture f("lookups-search");
    f.save("Portra warm", look(Stock::TriX400), {Group::Film});
    f.save("Cold", look(Stock::Portra400), {Group::Film});
    f.save("Grainy", look(Stock::Portra400), {Group::Grain});  // names no stock
    f.save("Café", look(Stock::Ektar100), {Group::Film});
    const auto& lib = f.app.styles.library;
    // Row 0 matches by its name although its stock is Tri-X, and row 1 by its stock alone; outer
    // spaces and case are ignored.
    EXPECT_EQ(names_of(shown(lib, "  PORTRA ")), (std::vector<std::string>{"0 Portra warm", "1 Cold"}));
    // Accents are ignored too, and the row keeps its library index 3 although it is the only one
    // shown.
    EXPECT_EQ(names_of(shown(lib, "cafe")), std::vector<std::string>{"3 Café"});
    EXPECT_EQ(names_of(shown(lib, "   ")).size(), 4u);
    EXPECT_TRUE(shown(lib, "velvia").empty());
    ASSERT_EQ(ordered(lib).size(), 4u);
    EXPECT_EQ(ordered(lib)[0].path, lib.entries[0].path);
}

TEST(StyleLookups, FindAgainByContentThenByTheSettingsItLeaves) {
    StylesFixture f("lookups-again");
    const FilmParams warm = look(Stock::Portra400, 30);
    const fs::path old_path = f.save("Warm", warm, {Group::Grain});
    const fs::path copy = f.save("Warm copy", warm, {Group::Grain});
    f.save("Cold", look(Stock::TriX400, 80), {Group::Grain});
    const auto& lib = f.app.styles.library;
    const style::Style known = lib.get(StyleId{old_path})->style;

    // Known content: the entry that was not there before, else the first.
    EXPECT_EQ(find_again(lib, &known, {StyleId{old_path}}, warm)->path, copy);
    EXPECT_EQ(find_again(lib, &known, {StyleId{old_path}, StyleId{copy}}, warm)->path, old_path);

    // Unknown content: the one new entry that leaves the photo as it is.
    const FilmParams cold = lib.entries[2].style.apply(FilmParams::defaults_for(Stock::TriX400));
    EXPECT_EQ(find_again(lib, nullptr, {}, cold)->path, lib.entries[2].path);
    EXPECT_FALSE(find_again(lib, nullptr, {}, warm)) << "two styles leave it as it is";
    // Listing the first warm style as already there leaves its copy as the only candidate.
    EXPECT_EQ(find_again(lib, nullptr, {StyleId{old_path}}, warm)->path, copy);
    EXPECT_FALSE(find_again(lib, nullptr, {}, look(Stock::Velvia50, 3)));
}

}  // namespace
