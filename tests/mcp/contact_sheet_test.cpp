// The contact sheet tool: its tiles in order, with one grain pattern, the
// sheet file it writes, and the refusals that come before any rendering.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "mcp/develop.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
using mcp::Json;

// All 15 stocks in the order of the sheet's tiles, which is not alphabetical. A contact sheet
// without `stocks` must follow it exactly.
const std::vector<std::string> SHEET_ORDER = {
    "ravev",        "cinestill800t", "pro400h",    "ektar100",     "gold200",     "portra400", "vision250d", "velvia50",
    "kodachrome64", "acros100",      "hp5plus400", "orthoplus80", "doublex5222", "tmax400",   "trix400",
};

// A tile's details travel as JSON inside the item's text string, so they have to be parsed once
// more. Use it on text items only.
Json text_of(const Json& item) { return Json::parse(item["text"].get<std::string>()); }

// The outcome alternates between a text item and its preview image, so 15 stocks give 30 items and
// tile n starts at item 2n.
TEST(ContactSheet, PreviewsOfEveryStockInSheetOrderWithOneGrainPattern) {
    const fs::path dir = testing_support::fresh_dir("sheet-previews");
    mcp_fixtures::write_jpeg(dir / "photo.jpg", 300, 200);
    const Json absent = {{"input", (dir / "photo.jpg").string()}, {"size", 96}};
    // An explicit null for `stocks` has to act like a missing one, so the same checks run on both.
    Json null = absent;
    null["stocks"] = nullptr;
    for (const Json& arguments : {absent, null}) {
        auto outcome = mcp::develop::contact_sheet(arguments);
        ASSERT_TRUE(outcome) << outcome.error();
        // Has to stop the test on failure, as the loop indexes up to item 29.
        ASSERT_EQ(outcome->size(), 30u);
        std::vector<std::string> slugs;
        for (std::size_t i = 0; i < 30; i += 2) {
            const Json tile = text_of((*outcome)[i]);
            slugs.push_back(tile["stock"].get<std::string>());
            // The size is the longer side: 300 × 200 brought to 96 gives a height of 200 × 96 /
            // 300 = 64.
            EXPECT_EQ(tile["rendered"]["width"], 96);
            EXPECT_EQ(tile["rendered"]["height"], 64);
            // No seed was given, so its value is not known beforehand. Comparing with the first
            // tile shows that one seed serves the whole sheet, which keeps the tiles comparable.
            EXPECT_EQ(tile["settings"]["grain_seed"], text_of((*outcome)[0])["settings"]["grain_seed"]);
            EXPECT_FALSE(tile.contains("warnings"));
            const auto image = mcp_fixtures::decode_item((*outcome)[i + 1]);
            EXPECT_EQ(image.width, 96u);
            EXPECT_EQ(image.height, 64u);
        }
        EXPECT_EQ(slugs, SHEET_ORDER);
        // Item 2 is the text of the second tile, cinestill800t.
        EXPECT_EQ(text_of((*outcome)[2])["name"], "CineStill 800T");
    }
}

// The stocks listed in the call win over the stock named in the style file. A stock listed twice
// is rendered twice, not merged, so two entries give four items.
TEST(ContactSheet, TilesFollowTheGivenStocksOverTheStyle) {
    const fs::path dir = testing_support::fresh_dir("sheet-stocks");
    mcp_fixtures::write_jpeg(dir / "photo.jpg", 64, 43);
    const fs::path style = dir / "look.kvstyle";
    testing_support::write_file(style, "name = \"Look\"\n[film]\nstock = \"trix400\"\n");
    auto outcome = mcp::develop::contact_sheet(Json{{"input", (dir / "photo.jpg").string()},
                                                    {"stocks", {"portra400", "portra400"}},
                                                    {"style", style.string()},
                                                    {"settings", {{"grain_seed", 7}}}});
    ASSERT_TRUE(outcome) << outcome.error();
    ASSERT_EQ(outcome->size(), 4u);
    const Json first = text_of((*outcome)[0]);
    EXPECT_EQ(first["stock"], "portra400");
    EXPECT_FALSE(first.contains("warnings")) << "the note that the stock replaces the style's is left out";
    EXPECT_EQ(first["settings"]["grain_seed"], 7);
    // A photo smaller than the tile size renders at its own size, twice alike.
    EXPECT_EQ(first["rendered"]["width"], 64);
    EXPECT_EQ(first["rendered"]["height"], 43);
    // Items 1 and 3 are the two preview images. With the same stock and the fixed grain seed, even
    // their encoded data must match.
    EXPECT_EQ((*outcome)[1], (*outcome)[3]);
}

// When the sheet goes to a file, the answer holds one text about the file and one text per tile, 1
// + 15 = 16 items, and no images.
TEST(ContactSheet, WithSaveToOneSheetFileAndTheTextsWithoutPreviews) {
    const fs::path dir = testing_support::fresh_dir("sheet-save");
    mcp_fixtures::write_jpeg(dir / "photo.jpg", 512, 341);
    const fs::path out = dir / "sheet.png";
    auto outcome = mcp::develop::contact_sheet(Json{{"input", (dir / "photo.jpg").string()}, {"save_to", out.string()}});
    ASSERT_TRUE(outcome) << outcome.error();
    ASSERT_EQ(outcome->size(), 16u);
    EXPECT_EQ(text_of((*outcome)[0]), (Json{{"saved", out.string()}, {"width", 2128}, {"height", 1592}, {"tiles", 15}}));
    for (std::size_t i = 1; i < 16; ++i) EXPECT_EQ((*outcome)[i]["type"], "text");
    // A PNG file starts with one non-text byte followed by the letters "PNG", so this shows that
    // the extension decided the format.
    EXPECT_EQ(testing_support::read_file(out).substr(1, 3), "PNG");

    // One small tile: 72 × 62, as a JPEG.
    mcp_fixtures::write_jpeg(dir / "tiny.jpg", 64, 43);
    // Only the last extension counts, and its case does not matter: "tiny.jpg.JPG" is accepted.
    // The sheet is 8 pixels wider and 19 higher than its single 64 × 43 tile.
    auto tiny = mcp::develop::contact_sheet(Json{{"input", (dir / "tiny.jpg").string()},
                                                 {"stocks", {"trix400"}},
                                                 {"save_to", (dir / "tiny.jpg.JPG").string()}});
    ASSERT_TRUE(tiny) << tiny.error();
    EXPECT_EQ(text_of((*tiny)[0])["width"], 72);
    EXPECT_EQ(text_of((*tiny)[0])["height"], 62);
}

// The cases also pin the order of the checks. An unknown stock is reported before a save_to of the
// wrong type, and a save_to equal to the input gets its own message although that file exists too.
TEST(ContactSheet, RefusalsComeBeforeAnyRenderingAndLeaveNoFile) {
    const fs::path dir = testing_support::fresh_dir("sheet-refusals");
    mcp_fixtures::write_jpeg(dir / "photo.jpg", 64, 43);
    testing_support::write_file(dir / "there.png", "x");
    const std::string input = (dir / "photo.jpg").string();
    // The text is only the beginning of the expected message, as the one for an unknown stock goes
    // on after these words.
    const struct {
        Json arguments;
        std::string text;
    } cases[] = {
        {Json::object(), "input is required"},
        {Json{{"input", input}, {"stocks", "trix400"}}, "stocks: expected an array of slugs, got \"trix400\""},
        {Json{{"input", input}, {"stocks", {"trix400", 4}}}, "stocks[1]: expected a slug (a string), got 4"},
        {Json{{"input", input}, {"stocks", Json::array()}},
         "stocks: expected at least one slug, or no `stocks` for all of them"},
        {Json{{"input", input}, {"settings", {{"stock", "portra400"}}}},
         "settings.stock: a contact sheet takes its stocks from `stocks`"},
        {Json{{"input", input}, {"stocks", {"portra"}}, {"save_to", 3}}, "unknown stock"},
        {Json{{"input", input}, {"save_to", (dir / "there.png").string()}},
         "save_to " + (dir / "there.png").string() + ": the file already exists"},
        {Json{{"input", input}, {"save_to", input}}, "save_to must not be the input"},
        {Json{{"input", input}, {"save_to", (dir / "sheet.tif").string()}},
         "save_to " + (dir / "sheet.tif").string() + ": use a .png, .jpg or .jpeg extension"},
        {Json{{"input", input}, {"save_to", (dir / "sheet.png").string()}, {"size", 63}},
         "size: 63 is out of range (64 to 2048)"},
    };
    for (const auto& c : cases) {
        auto outcome = mcp::develop::contact_sheet(c.arguments);
        // Stops the test if a call succeeds, since there would be no error to read in the next
        // line.
        ASSERT_FALSE(outcome) << c.arguments.dump();
        EXPECT_TRUE(outcome.error().starts_with(c.text)) << outcome.error();
    }
    // These two names were given as save_to in refused calls, so neither file may have been
    // created, not even empty.
    EXPECT_FALSE(fs::exists(dir / "sheet.png"));
    EXPECT_FALSE(fs::exists(dir / "sheet.tif"));
}

}  // namespace
