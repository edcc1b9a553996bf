/*
 * Feeds request::build combinations of stock, style and key=value pairs and checks what comes out:
 * film parameters with warnings, or a refusal whose exact wording matters. The accepted cases show
 * the layering: defaults of the chosen stock, then the style's values, then the pairs. Most tests
 * build their input with spec_of and read errors through refusal. The style tests also write real
 * files with put, some of them into the directory named by KAVRIK_STYLES_DIR, which must be set
 * before they run.
 */
#include "request/request.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "settings/settings.hpp"
#include "support/sandbox.hpp"

namespace {

using film::params::FilmParams;
using film::stock::Stock;

// Parent directories come first because ofstream does not create them. The stream is a temporary,
// so the file is flushed and closed by the end of the statement and can be read at once. Binary
// mode keeps each \n as one byte.
void put(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The pairs stay a vector so that order and repeated keys reach build unchanged; the test with two
// stock settings depends on both.
request::Spec spec_of(std::vector<std::pair<std::string, std::string>> pairs,
                      std::optional<std::string> stock = std::nullopt,
                      std::optional<std::string> style = std::nullopt) {
    return request::Spec{std::move(pairs), std::move(stock), std::move(style)};
}

// EXPECT_FALSE records a failure but carries on, so the return still has to cope with an accepted
// request: it yields empty text instead of reading an error that is not there.
std::string refusal(const request::Spec& spec) {
    auto r = request::build(spec);
    EXPECT_FALSE(r);
    return r ? std::string() : r.error();
}

// Compared as part of a whole message, so the order and the separators count as much as the slugs.
const std::string STOCKS =
    "ravev, cinestill800t, pro400h, ektar100, gold200, portra400, vision250d, velvia50, kodachrome64, acros100, "
    "hp5plus400, orthoplus80, doublex5222, tmax400, trix400";

TEST(RequestBuild, EmptyRequestGivesPortraDefaults) {
    auto r = request::build({});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->params, FilmParams::defaults_for(Stock::Portra400));
    EXPECT_FALSE(r->style);
    EXPECT_TRUE(r->warnings.empty());
    // The parameters are Portra 400's, yet stock stays empty: a default can be told apart from a
    // stock that was asked for.
    EXPECT_FALSE(r->stock);
}

TEST(RequestBuild, StockSlugsAndPairs) {
    EXPECT_EQ(refusal(spec_of({}, "Portra400")),
              "unknown stock \"Portra400\" (did you mean \"portra400\"?); the stocks are " + STOCKS);
    // Two sources may name a stock if they agree, as the gold200 case below shows; differing ones
    // are refused rather than ranked.
    EXPECT_EQ(refusal(spec_of({{"stock", "gold200"}}, "portra400")),
              "stock given twice, as \"portra400\" and as the setting \"gold200\"; use one");
    auto same = request::build(spec_of({{"stock", "gold200"}}, "gold200"));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->stock, Stock::Gold200);
    // Among repeated stock settings the last wins. The amount given between them must still be 20,
    // so the later stock may not reset it.
    auto last = request::build(spec_of({{"stock", "trix400"}, {"amount", "20"}, {"stock", "velvia50"}}));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->params.stock, Stock::Velvia50);
    EXPECT_EQ(last->params.amount, 20.0f);

    auto direct = FilmParams::defaults_for(Stock::Portra400);
    std::vector<std::string> warnings;
    auto r = request::apply_setting(direct, "stock", "gold200", warnings);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "stock is not a setting of its own here: give it as the stock (slug)");
}

TEST(RequestBuild, SuggestionsForStocksAndSettings) {
    // For both loops the second field holds the expected suggestion, be it a stock slug or a
    // setting key; nullopt means none is offered.
    struct Case {
        std::string_view text;
        std::optional<std::string> stock;
    };
    auto slugs_of = [] {
        std::vector<std::string_view> out;
        for (Stock s : request::listing_order()) out.push_back(film::stock::slug(s));
        return out;
    };
    std::vector<std::string_view> slugs = slugs_of();
    // "portra" needs three added characters and is matched, while "tri-x" is four edits from
    // "trix400" (drop the dash, add 400) and gets nothing.
    for (Case c : {Case{"Portra400", "portra400"}, {"portra", "portra400"}, {"xyz", std::nullopt},
                   {"tri-x", std::nullopt}, {"portra 400", "portra400"}, {"", std::nullopt}})
        EXPECT_EQ(request::closest(c.text, slugs), c.stock) << c.text;

    std::vector<std::string_view> keys;
    for (const auto& spec : settings::table::rows) keys.push_back(spec.key);
    // Edit distance alone does not decide: "grain" is two edits from "grade" but must give
    // grain_color. "toning3" is one edit from both toning and toning2, and the earlier row is
    // expected.
    for (Case c : {Case{"filmcolor", "film_color"}, {"grain", "grain_color"}, {"toning3", "toning"},
                   {"hilights", "highlights"}, {"colour", std::nullopt}})
        EXPECT_EQ(request::closest(c.text, keys), c.stock) << c.text;

    EXPECT_EQ(request::distance("kitten", "sitting"), 3u);
    EXPECT_EQ(request::distance("é", "e"), 1u) << "characters, not bytes";

    std::string message = refusal(spec_of({{"filmcolor", "20"}}));
    EXPECT_TRUE(message.starts_with("unknown setting \"filmcolor\" (did you mean \"film_color\"?); the settings are "
                                    "film_color, curve, halation, expired_years, format,"))
        << message;
    EXPECT_TRUE(message.ends_with(
        "toning2, toning2_strength (list_controls in the MCP server, `kavrik --controls` in the CLI)"));
    // With no suggestion the bracketed hint drops out and the semicolon follows the quoted key
    // directly.
    EXPECT_TRUE(refusal(spec_of({{"", "5"}})).starts_with("unknown setting \"\"; the settings are film_color"));
}

// build is stricter than the setters in the settings table: -21 for iso is refused here, not
// clamped to -20, and grade 2.5 is refused, not rounded. An overflowing 1e400 counts as no number,
// but 1e-400 further down is accepted as zero.
TEST(RequestBuild, ValueChecksAndTheirMessages) {
    struct Case {
        const char* key;
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        {"iso", "-21", "iso: -21 is out of range (-20 to 100)"},
        {"grade", "2.5", "grade: expected a whole number from 0 to 5, got 2.5"},
        {"push", "x", "push: expected a number from -1 to 3, got \"x\""},
        {"grade", "x", "grade: expected a number from 0 to 5, soft, normal or hard, got \"x\""},
        {"shot_ev", "3.5", "shot_ev: 3.5 is out of range (-2 to 3)"},
        {"expired", "inf", "expired: expected a number from 0 to 25, got \"inf\""},
        {"output", "Print", "output: unknown value \"Print\" (one of: print, scan, cinema)"},
        {"amount", "1e400", "amount: expected a number from 0 to 100, got \"1e400\""},
        {"amount", "0x10", "amount: expected a number from 0 to 100, got \"0x10\""},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(spec_of({{c.key, c.value}})), c.message);

    // Both ends of a range are allowed, here -20 for iso and 3 for shot_ev. A retired key costs a
    // warning, not the request.
    auto r = request::build(spec_of(
        {{"grade", "hard"}, {"iso", "-20"}, {"shot_ev", "3"}, {"storage", "1"}, {"amount", "1e-400"}}));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->params.amount, 0.0f);
    EXPECT_EQ(r->params.grade, 3);
    EXPECT_EQ(r->params.iso, -20.0f);
    EXPECT_EQ(r->params.shot_ev, 3.0f);
    EXPECT_EQ(r->warnings, std::vector<std::string>{"storage is a retired setting and has no effect"});
}

TEST(RequestBuild, StyleFilesAndSavedStyles) {
    std::filesystem::path dir = testing_support::fresh_dir("request-style");
    put(dir / "mono.kvstyle",
        "name = \"Mono\"\n[film]\nstock = \"trix400\"\nfilm_color = 30\n[grain]\namount = 80\nbogus = 1\n");
    auto r = request::build(spec_of({{"mids", "60"}}, "portra400", (dir / "mono.kvstyle").string()));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->params.stock, Stock::Portra400);
    EXPECT_EQ(r->params.iso, film::params::default_iso(Stock::Portra400));
    // 45 comes with portra400; the same style on its own trix400 gives 0 below. The explicit stock
    // therefore supplies the defaults, and the style's film_color and amount still land on top.
    EXPECT_EQ(r->params.grain_color, 45.0f);
    EXPECT_EQ(r->params.film_color, 30.0f);
    EXPECT_EQ(r->params.amount, 80.0f);
    EXPECT_EQ(r->params.mids, 60.0f);
    EXPECT_EQ(r->stock, Stock::Portra400);
    ASSERT_TRUE(r->style);
    EXPECT_EQ(r->style->name, "Mono");
    EXPECT_EQ(r->warnings,
              (std::vector<std::string>{"style Mono: Unknown setting “grain.bogus”. Ignored.",
                                        "stock portra400 replaces the one of style Mono (trix400); its settings are "
                                        "applied over portra400"}));

    auto own = request::build(spec_of({}, std::nullopt, (dir / "mono.kvstyle").string()));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->params.stock, Stock::TriX400);
    EXPECT_EQ(own->params.grain_color, 0.0f);
    // Stays empty although the parameters use trix400, since that stock came from the style and
    // not from the request.
    EXPECT_FALSE(own->stock);

    put(dir / "broken.kvstyle", "name = 3\n");
    EXPECT_EQ(refusal(spec_of({}, std::nullopt, (dir / "broken.kvstyle").string())),
              (dir / "broken.kvstyle").string() + ": the style has no name (name = \"…\")");

    // Saved styles are found by name, trimmed and in any case.
    std::filesystem::path library = std::getenv("KAVRIK_STYLES_DIR");
    put(library / "my look.kvstyle", "name = \"my look\"\n[grain]\nsoftness = 20\n");
    auto saved = request::build(spec_of({}, std::nullopt, " My Look "));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->params.softness, 20.0f);
    // The lookup trims the name, but the message quotes it as it was given, spaces included.
    EXPECT_EQ(refusal(spec_of({}, std::nullopt, " Nope ")),
              "no style named \" Nope \" (list_styles, or `kavrik --styles`)");
}

// Turns a directory tree into comparable text, one "path:size" per entry. Sorting is needed
// because iteration order is unspecified, and directories count as 0 since file_size is not meant
// for them. A directory that can't be opened gives an empty list.
std::vector<std::string> listing(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path().string() + ":" +
                      std::to_string(it->is_regular_file() ? std::filesystem::file_size(it->path()) : 0));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(RequestBuild, RefusedRequestsLeaveTheDiskAlone) {
    std::filesystem::path library = std::getenv("KAVRIK_STYLES_DIR");
    put(library / "kept.kvstyle", "name = \"kept\"\n[grain]\namount = 20\n");
    std::filesystem::path cwd = std::filesystem::current_path();
    // Taken after put, so that kept.kvstyle is in both snapshots and any difference comes from the
    // builds.
    std::vector<std::string> before = listing(library), here = listing(cwd);
    // Each entry fails for another reason: unknown key, value out of range, unknown stock, unknown
    // style name, absent style file. The first three name a style that exists, so the refusal is
    // not due to the style.
    const request::Spec refused[] = {
        spec_of({{"sharpness", "2"}}, std::nullopt, "kept"),
        spec_of({{"amount", "101"}}, std::nullopt, "kept"),
        spec_of({}, "kodak", "kept"),
        spec_of({}, std::nullopt, "missing"),
        spec_of({{"amount", "20"}}, std::nullopt, (library / "absent.kvstyle").string()),
    };
    for (const request::Spec& spec : refused) EXPECT_FALSE(request::build(spec));
    EXPECT_EQ(listing(library), before);
    EXPECT_EQ(listing(cwd), here);
}

TEST(RequestBuild, ParsePair) {
    // The split is at the first equals sign, so a value may contain more of them. An empty key
    // passes here and is refused later by build as an unknown setting.
    auto abc = request::parse_pair("a=b=c");
    ASSERT_TRUE(abc);
    EXPECT_EQ(*abc, (std::pair<std::string, std::string>{"a", "b=c"}));
    auto empty = request::parse_pair("=5");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->first, "");
    EXPECT_EQ(request::parse_pair("abc").error(), "expected key=value, got \"abc\"");
}

}  // namespace
