// The listing modes of the built executable: exact JSON on standard output,
// refusals on standard error with their exit status.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e/run_kavrik.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using e2e::kavrik;

// Creates the folders above the file first, so a test can name a path in a folder that is not
// there yet.
void put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    e2e::write_file(path, text);
}


// Neither the extra words nor the unknown option --at may cause a message here: standard error has
// to stay empty.
TEST(ListingModes, StocksIgnoresFurtherArguments) {
    e2e::Run run = kavrik({"--stocks", "anything", "--at", "all"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Pins the layout as well as the data: two spaces of indent, keys in alphabetical order, and
    // 400.0 written with its decimal. Only both ends and the count are fixed, so the stocks
    // between them can change without touching this test.
    EXPECT_TRUE(run.out.starts_with("[\n  {\n    \"box_iso\": 400.0,\n    \"kind\": \"grain only\",\n"
                                    "    \"name\": \"No film\",\n    \"slug\": \"ravev\"\n  },\n  {\n"))
        << run.out;
    EXPECT_TRUE(run.out.ends_with("\"slug\": \"trix400\"\n  }\n]\n")) << run.out;
    EXPECT_EQ(json::parse(run.out).size(), 15u);
}

TEST(ListingModes, ControlsForAStockAndItsRefusals) {
    // Without a slug the listing is that of portra400, the default stock.
    e2e::Run portra = kavrik({"--controls"});
    ASSERT_EQ(portra.status, 0) << portra.err;
    json listing = json::parse(portra.out);
    EXPECT_EQ(listing["stock"], "portra400");
    EXPECT_TRUE(portra.out.ends_with("  \"stock\": \"portra400\"\n}\n"));
    EXPECT_NE(portra.out.find("      \"default\": 40.0,\n      \"key\": \"iso\",\n"), std::string::npos);

    e2e::Run trix = kavrik({"--controls", "trix400", "--gpu"});
    ASSERT_EQ(trix.status, 0) << trix.err;
    EXPECT_EQ(json::parse(trix.out)["stock"], "trix400");
    // The unknown option is reported and skipped, so it does not count as a second stock; two real
    // slugs, as below, are a usage error.
    EXPECT_NE(trix.err.find("ignoring unknown option --gpu"), std::string::npos) << trix.err;

    e2e::Run two = kavrik({"--controls", "trix400", "velvia50"});
    EXPECT_EQ(two.status, 2);
    EXPECT_EQ(two.out, "");
    EXPECT_EQ(two.err, "usage: kavrik --controls [stock-slug]\n");

    // One unknown slug is a failure with status 1, not a wrong use with status 2. The message must
    // offer the near match; its list of stocks goes on, so just the start is compared.
    e2e::Run unknown = kavrik({"--controls", "portra"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "");
    EXPECT_TRUE(unknown.err.starts_with(
        "kavrik: unknown stock \"portra\" (did you mean \"portra400\"?); the stocks are ravev, cinestill800t,"))
        << unknown.err;
}

TEST(ListingModes, StylesOfTheStylesFolder) {
    fs::path dir = testing_support::fresh_dir("e2e-styles");
    e2e::RunOptions env;
    // Points the program at the test's own folder, so styles saved on the machine cannot get into
    // the listing.
    env.env = {{"KAVRIK_STYLES_DIR", dir.string()}};
    e2e::Run empty = kavrik({"--styles"}, env);
    ASSERT_EQ(empty.status, 0) << empty.err;
    // A folder without styles still gives both keys, each with an empty array.
    EXPECT_EQ(empty.out, "{\n  \"styles\": [],\n  \"unreadable\": []\n}\n");

    // The listing below has film_color as 80.0 though it is written as a whole number, and it
    // leaves out curve = 50.
    put(dir / "Warm.kvstyle", "name = \"Warm\"\n[film]\nstock = \"gold200\"\nfilm_color = 80\ncurve = 50\n");
    // The table header is never closed, so this file cannot be parsed. It must be listed as
    // unreadable without spoiling the run or the good style.
    put(dir / "broken.kvstyle", "name = \"x\"\n[film\n");
    e2e::Run run = kavrik({"--styles", "extra"}, env);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string path = (dir / "Warm.kvstyle").string();
    // The comparison stops before "unreadable", whose entry is checked by its fields further down
    // and not by its exact text.
    EXPECT_EQ(run.out.substr(0, run.out.find("\"unreadable\"")),
              "{\n"
              "  \"styles\": [\n"
              "    {\n"
              "      \"groups\": [\n"
              "        \"film\"\n"
              "      ],\n"
              "      \"name\": \"Warm\",\n"
              "      \"notes\": \"\",\n"
              "      \"path\": \"" + path + "\",\n"
              "      \"settings\": {\n"
              "        \"film_color\": 80.0\n"
              "      },\n"
              "      \"stock\": \"gold200\"\n"
              "    }\n"
              "  ],\n  ");
    json listing = json::parse(run.out);
    ASSERT_EQ(listing["unreadable"].size(), 1u);
    EXPECT_EQ(listing["unreadable"][0]["path"], (dir / "broken.kvstyle").string());
}

}  // namespace
