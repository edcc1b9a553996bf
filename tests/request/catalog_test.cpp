/*
 * Checks the JSON that describes films, controls, settings and saved styles, and the printer that
 * lays it out. Many checks compare the dumped text and not the value, because nlohmann holds 40
 * and 40.0 equal while a reader of the listing sees the difference. Settings start from a stock's
 * defaults and are changed one at a time, and the styles test fills and clears the folder named by
 * KAVRIK_STYLES_DIR.
 */
#include "request/catalog.hpp"

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "film/profile.hpp"
#include "support/sandbox.hpp"

namespace {

using film::params::FilmParams;
using film::stock::Stock;
using nlohmann::json;
namespace catalog = request::catalog;

// Returns a pointer into `listing`, or null if no control has the key. The listing must outlive
// the pointer; a temporary one is fine only within the same full expression, as in the calls below
// that end in dump().
const json* control(const json& listing, std::string_view key) {
    for (const json& c : listing["controls"])
        if (c["key"] == key) return &c;
    return nullptr;
}

// Creates the folder first, since the styles test has removed it by then.
void put(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(CatalogStocks, FifteenInListingOrderWithFloatSpeeds) {
    json stocks = catalog::list_stocks();
    ASSERT_EQ(stocks.size(), 15u);
    EXPECT_EQ(stocks[0]["slug"], "ravev");
    EXPECT_EQ(stocks[0]["kind"], "grain only");
    EXPECT_EQ(stocks[0]["name"], "No film");
    EXPECT_EQ(stocks[14]["slug"], "trix400");
    EXPECT_EQ(stocks[14]["kind"], "black and white");
    // Counted from 0, so this is the eighth film.
    EXPECT_EQ(stocks[7]["kind"], "colour slide");
    // The whole object as text: keys in byte order, and the speed with a fraction although it is a
    // whole number.
    EXPECT_EQ(stocks[1].dump(),
              R"({"box_iso":800.0,"kind":"colour negative","name":"CineStill 800T","slug":"cinestill800t"})");
}

TEST(CatalogControls, DefaultsPerStockAndKinds) {
    // Without a stock the listing falls back to portra400.
    json portra = catalog::list_controls(std::nullopt);
    EXPECT_EQ(portra["stock"], "portra400");
    ASSERT_EQ(portra["controls"].size(), 35u);
    EXPECT_EQ((*control(portra, "iso"))["default"].dump(), "40.0");
    EXPECT_EQ((*control(portra, "grain_color"))["default"].dump(), "45.0");
    // push is a whole number and prints as "0", while expired_years below is a float and prints as
    // "0.0".
    EXPECT_EQ((*control(portra, "push"))["default"].dump(), "0");
    EXPECT_EQ((*control(portra, "format"))["default"], "35mm");
    EXPECT_EQ((*control(portra, "expired_years"))["default"].dump(), "0.0");
    EXPECT_EQ((*control(portra, "shot_ev"))["type"], "number -2..3");
    EXPECT_EQ((*control(portra, "iso"))["range"].dump(), "[-20.0,100.0]");
    EXPECT_EQ((*control(portra, "amount"))["range"].dump(), "[0.0,100.0]");
    EXPECT_EQ((*control(portra, "output"))["values"].dump(), R"(["print","scan","cinema"])");

    // A seed has no limits and no list of choices, and its default is a word, so a reader cannot
    // count on a number there.
    const json& seed = *control(portra, "grain_seed");
    EXPECT_EQ(seed["type"], "seed");
    EXPECT_EQ(seed["default"], "random");
    EXPECT_FALSE(seed.contains("range"));
    EXPECT_FALSE(seed.contains("values"));
    const json& grade = *control(portra, "grade");
    EXPECT_EQ(grade["type"], "int 0..5");
    EXPECT_FALSE(grade.contains("values"));
    EXPECT_EQ(grade.dump().substr(0, 10), R"({"about":")") << "keys in byte order";

    // The same control has other defaults on other films: grain_color is 45.0 on portra400 but 0.0
    // on the black and white trix400.
    EXPECT_EQ((*control(catalog::list_controls(Stock::TriX400), "grain_color"))["default"].dump(), "0.0");
    EXPECT_EQ((*control(catalog::list_controls(Stock::CineStill800T), "halation"))["default"].dump(), "100.0");
    EXPECT_EQ((*control(catalog::list_controls(Stock::Ektar100), "iso"))["default"].dump(), "0.0");
    // A 32-bit value is written with the digits of its 64-bit widening.
    EXPECT_EQ((*control(catalog::list_controls(Stock::Vision250D), "iso"))["default"].get<double>(),
              static_cast<double>(film::params::default_iso(Stock::Vision250D)));
}

TEST(CatalogEdit, AllSettingsGetAndEffective) {
    FilmParams p = FilmParams::defaults_for(Stock::Portra400);
    p.grain_seed = film::params::GrainSeed::of_number(9);
    // 2.5 is exact in 32 bits, so widening it adds no digits to the text.
    p.expired_years = 2.5f;
    json all = catalog::all_settings(p);
    EXPECT_EQ(all.size(), 36u);
    EXPECT_FALSE(all.contains("paper"));
    EXPECT_EQ(all["stock"], "portra400");
    EXPECT_EQ(all["grain_seed"].dump(), "9");
    EXPECT_EQ(catalog::get(p, "expired").dump(), "2.5");
    EXPECT_TRUE(catalog::get(p, "focus").is_null());
    // JSON has no NaN, so get() must turn it into null itself; a NaN stored as a json number would
    // not count as null here.
    p.shot_ev = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(catalog::get(p, "shot_ev").is_null());

    // With nothing changed the grain and contrast factors are 1.0 and grain_iso is the film's own
    // 400.0.
    FilmParams q = FilmParams::defaults_for(Stock::Portra400);
    EXPECT_EQ(catalog::effective(q).dump(),
              R"({"contrast":1.0,"grain_amplitude":1.0,"grain_iso":400.0,"grain_size":1.0,"push":0})");
    q.push = 5;
    json pushed = catalog::effective(q);
    // A push of 5 takes its contrast from the row for 3, rounded to two decimals, while the push
    // reported stays 5.
    const film::PushRow& three = film::push_row(film::profile(Stock::Portra400), 3);
    EXPECT_EQ(pushed["contrast"].get<double>(), std::round(three.contrast * 100.0) / 100.0);
    EXPECT_EQ(pushed["push"], 5);
}

TEST(CatalogStyles, ListsSavedStylesAgainstTheirStocksDefaults) {
    // The variable must be set, and must name a folder that may be lost: it is deleted with all it
    // holds, both here and at the end.
    std::filesystem::path dir = std::getenv("KAVRIK_STYLES_DIR");
    std::filesystem::remove_all(dir);
    // A missing folder gives two empty lists, not an error.
    EXPECT_EQ(catalog::list_styles().dump(), R"({"styles":[],"unreadable":[]})");

    // Both values are the film's defaults, so the style is listed with no settings of its own.
    put(dir / "plain.kvstyle", "name = \"plain\"\n[film]\nstock = \"trix400\"\nfilm_color = 100\ncurve = 50\n");
    // Names no film, so its stock is null. The empty [negative] table still counts as a group, and
    // groups come in a fixed order and not in that of the file.
    put(dir / "grainy.kvstyle", "name = \"grainy\"\nnotes = \"n\"\n[grain]\namount = 80\n[negative]\n");
    put(dir / "zbad.kvstyle", "nope\n");
    json listing = catalog::list_styles();
    // grainy comes before plain although it was written later, and the broken file does not keep
    // the others from being listed.
    ASSERT_EQ(listing["styles"].size(), 2u);
    const json& grainy = listing["styles"][0];
    EXPECT_EQ(grainy["name"], "grainy");
    EXPECT_EQ(grainy["notes"], "n");
    EXPECT_TRUE(grainy["stock"].is_null());
    EXPECT_EQ(grainy["groups"].dump(), R"(["negative","grain"])");
    EXPECT_EQ(grainy["settings"].dump(), R"({"amount":80.0})");
    EXPECT_EQ(grainy["path"], (dir / "grainy.kvstyle").string());
    const json& plain = listing["styles"][1];
    EXPECT_EQ(plain["stock"], "trix400");
    EXPECT_EQ(plain["settings"].dump(), "{}");
    ASSERT_EQ(listing["unreadable"].size(), 1u);
    EXPECT_EQ(listing["unreadable"][0]["path"], (dir / "zbad.kvstyle").string());
    EXPECT_TRUE(listing["unreadable"][0]["error"].get<std::string>().starts_with("not a readable style (line 1: "));
    std::filesystem::remove_all(dir);
}

TEST(CatalogPretty, TwoSpacesOneMemberALine) {
    // Keys are sorted, and an empty object stays on one line.
    EXPECT_EQ(catalog::pretty(json{{"b", json::array({1.0})}, {"a", json::object()}}),
              "{\n  \"a\": {},\n  \"b\": [\n    1.0\n  ]\n}");
    // Floats: the closest shortest digits (a widened 32-bit value here), always with a fraction.
    json values = json::array({static_cast<double>(-206.7295227f), 400.0, 0.1, std::nan(""), 7, "é\"", nullptr,
                               json::array()});
    EXPECT_EQ(catalog::pretty(values),
              "[\n  -206.72952270507812,\n  400.0,\n  0.1,\n  null,\n  7,\n  \"é\\\"\",\n  null,\n  []\n]");
    // Reading the printed text back must give the same listing for each film, so the layout loses
    // no digits.
    for (Stock s : film::stock::ALL) {
        json listing = catalog::list_controls(s);
        EXPECT_EQ(json::parse(catalog::pretty(listing)), listing) << film::stock::slug(s);
    }
}

}  // namespace
