// The library tools, called through the registry as the server calls them.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "mcp/registry.hpp"
#include "support/sandbox.hpp"

namespace {

using mcp::Json;
namespace fs = std::filesystem;

// Looks the tool up by its registered name, so the tests also cover that the name exists and leads
// to the right function.
mcp::Outcome call(std::string_view name, const Json& arguments) {
    const mcp::Tool* tool = mcp::find(mcp::all_tools(), name);
    EXPECT_NE(tool, nullptr) << name;
    return tool->call(arguments);
}

// The one pretty text item of a result, parsed back.
Json answer_of(const mcp::Outcome& outcome) {
    EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error());
    // EXPECT does not stop the test, so a failed call gives a null Json here instead of reading a
    // value that is not there.
    if (!outcome) return nullptr;
    EXPECT_EQ(outcome->size(), 1u);
    EXPECT_EQ((*outcome)[0]["type"], "text");
    return Json::parse((*outcome)[0]["text"].get<std::string>());
}

// "<ok>" stands for a success, so a call that should have been refused fails the comparison with a
// readable text.
std::string error_of(const mcp::Outcome& outcome) { return outcome ? std::string("<ok>") : outcome.error(); }

// Each test saves into a library folder of its own.
fs::path fresh_library(const std::string& name) {
    // The variable is overwritten if it is already set and stays set after the test, so a test
    // that saves or lists styles has to call this first or it would see the library of an earlier
    // one.
    fs::path dir = testing_support::fresh_dir(name);
    ::setenv("KAVRIK_STYLES_DIR", dir.c_str(), 1);
    return dir;
}

// Counts the entries in the Trash below XDG_DATA_HOME, which must be set. The count covers
// everything put there so far, so compare it before and after a step.
std::size_t trashed() {
    std::size_t n = 0;
    std::error_code ec;
    // The error_code forms do not throw: if the Trash folder does not exist yet, the loop ends at
    // once and the count is 0.
    for (fs::directory_iterator it(fs::path(std::getenv("XDG_DATA_HOME")) / "Trash" / "files", ec), end;
         !ec && it != end; it.increment(ec))
        ++n;
    return n;
}

TEST(LibraryTools, ListingsAreTheRequestLayersAsPrettyText) {
    // list_stocks takes no arguments and ignores whatever it is given, even values that are not an
    // object.
    for (const char* arguments : {"{}", "5", "null", "{\"stock\":\"x\"}"}) {
        Json stocks = answer_of(call("list_stocks", Json::parse(arguments)));
        ASSERT_EQ(stocks.size(), 15u) << arguments;
        EXPECT_EQ(stocks[0].size(), 4u);
    }
    auto text = (*call("list_stocks", Json::object()))[0]["text"].get<std::string>();
    // Keys are sorted, so box_iso comes first in each stock; the indentation shows that the text
    // is pretty-printed.
    EXPECT_TRUE(text.starts_with("[\n  {\n    \"box_iso\": ")) << text.substr(0, 40);

    // Without a stock, or with null, the controls are those of portra400. A wrong type and an
    // unknown slug are still refused and do not fall back to it.
    EXPECT_EQ(answer_of(call("list_controls", Json::object()))["stock"], "portra400");
    EXPECT_EQ(answer_of(call("list_controls", Json{{"stock", nullptr}}))["stock"], "portra400");
    EXPECT_EQ(answer_of(call("list_controls", Json{{"stock", "trix400"}}))["stock"], "trix400");
    EXPECT_EQ(error_of(call("list_controls", Json{{"stock", 7}})), "stock: expected a string, got 7");
    EXPECT_TRUE(error_of(call("list_controls", Json{{"stock", "trix"}})).starts_with("unknown stock"));

    // An empty library is a valid answer with two empty lists, not an error.
    fresh_library("lib-list-styles");
    EXPECT_EQ(answer_of(call("list_styles", Json::array())), Json::parse("{\"styles\":[],\"unreadable\":[]}"));
}

// A name alone is not enough: something must differ from the factory values. An empty `groups`
// counts as a choice of nothing, so even a given stock leaves nothing to save. Group names are
// case-sensitive, as "Film" shows.
TEST(SaveStyle, RefusalsLeaveTheLibraryAlone) {
    const fs::path dir = fresh_library("save-style-refused");
    struct Case {
        std::string arguments;
        std::string expected;
    } cases[] = {
        {"{}", "name is required"},
        {"{\"name\":null,\"stock\":\"trix400\"}", "name is required"},
        {"{\"name\":5}", "name: expected a string, got 5"},
        {"{\"name\":\"a\",\"stock\":\"nope\"}", ""},  // the request layer's text
        {"{\"name\":\"a\"}",
         "nothing to save: no setting differs from the stock's factory values (pass `settings`, `stock` or `groups`)"},
        {"{\"name\":\"a\",\"stock\":\"trix400\",\"groups\":[]}",
         "nothing to save: no setting differs from the stock's factory values (pass `settings`, `stock` or `groups`)"},
        {"{\"name\":\"a\",\"groups\":\"film\"}", "groups must be an array"},
        {"{\"name\":\"a\",\"groups\":[\"film\",\"Film\"]}", "unknown group \"Film\" (film, negative, print, grain)"},
        {"{\"name\":\"a\",\"groups\":[3]}", "unknown group 3 (film, negative, print, grain)"},
        {"{\"name\":\"a\",\"stock\":\"trix400\",\"notes\":1}", "notes: expected a string, got 1"},
        {"{\"name\":\"a\",\"stock\":\"trix400\",\"replace\":\"yes\"}", "replace: expected true or false, got \"yes\""},
    };
    for (const Case& c : cases) {
        const std::string got = error_of(call("save_style", Json::parse(c.arguments)));
        // An empty expectation marks the case whose full text is not pinned here; only its
        // beginning is compared.
        if (c.expected.empty()) EXPECT_TRUE(got.starts_with("unknown stock")) << got;
        else EXPECT_EQ(got, c.expected) << c.arguments;
    }
    // Checked once after all the cases, so a file left by any refused call would show.
    EXPECT_TRUE(fs::is_empty(dir));
}

// Without `groups`, the tool picks them itself: film when a stock is given, plus the groups whose
// settings were changed. An explicit list replaces that choice.
TEST(SaveStyle, GroupsStockAndNotes) {
    fresh_library("save-style-groups");
    Json saved = answer_of(call("save_style", Json{{"name", "Tri"}, {"stock", "trix400"}}));
    EXPECT_EQ(saved["groups"], Json::array({"film"}));
    EXPECT_EQ(saved["stock"], "trix400");
    EXPECT_EQ(saved["name"], "Tri");
    EXPECT_FALSE(saved.contains("renamed_from"));
    EXPECT_FALSE(saved.contains("warnings"));
    EXPECT_TRUE(fs::exists(saved["saved"].get<std::string>()));

    // Only the groups asked for, even with a stock.
    saved = answer_of(call("save_style", Json{{"name", "Paper"}, {"stock", "trix400"}, {"groups", {"print"}}}));
    EXPECT_EQ(saved["groups"], Json::array({"print"}));
    // The stock belongs to the film group, so a style saved with print only reports null although
    // a stock was passed.
    EXPECT_EQ(saved["stock"], nullptr);

    // Changed groups without a stock: grain only; with notes.
    saved = answer_of(call("save_style", Json{{"name", "Grainy"}, {"settings", {{"amount", 80}}}, {"notes", "for storms"}}));
    // The amount setting is part of the grain group, and no stock was given, so film is left out.
    EXPECT_EQ(saved["groups"], Json::array({"grain"}));
    const std::string text = testing_support::read_file(saved["saved"].get<std::string>());
    EXPECT_NE(text.find("for storms"), std::string::npos) << text;

    // Stock and a changed grain: film first.
    saved = answer_of(call("save_style", Json{{"name", "Both"}, {"stock", "hp5plus400"}, {"settings", {{"amount", 80}}}}));
    EXPECT_EQ(saved["groups"], Json::array({"film", "grain"}));

    Json listed = answer_of(call("list_styles", Json::object()));
    // The four saves above must all appear, so none of them replaced another.
    EXPECT_EQ(listed["styles"].size(), 4u);
}

// Saving under a taken name keeps the old file and picks a free name, which is reported together
// with the one asked for. With `replace` the name is kept and the old file is moved to the Trash,
// not deleted.
TEST(SaveStyle, ATakenNameGetsAFreeOneUnlessReplaced) {
    fresh_library("save-style-names");
    Json first = answer_of(call("save_style", Json{{"name", "  Warm "}, {"settings", {{"amount", 60}}}}));
    EXPECT_EQ(first["name"], "Warm");
    EXPECT_FALSE(first.contains("renamed_from")) << "trimming alone is no renaming";

    Json second = answer_of(call("save_style", Json{{"name", "Warm"}, {"settings", {{"amount", 70}}}}));
    // Only the difference is checked, so the way a free name is formed can change without breaking
    // this test.
    EXPECT_NE(second["name"], "Warm");
    EXPECT_EQ(second["renamed_from"], "Warm");
    EXPECT_NE(second["saved"], first["saved"]);
    EXPECT_TRUE(fs::exists(first["saved"].get<std::string>()));

    // Taken right before the replacing call, because earlier saves may have left files in the
    // Trash.
    const std::size_t before = trashed();
    Json replaced = answer_of(call("save_style", Json{{"name", "Warm"}, {"settings", {{"amount", 90}}}, {"replace", true}}));
    EXPECT_EQ(replaced["name"], "Warm");
    EXPECT_FALSE(replaced.contains("renamed_from"));
    EXPECT_EQ(trashed(), before + 1) << "the old file went to the Trash";
    // The new amount must be in the file, which shows that the settings were replaced and not just
    // the name kept.
    EXPECT_NE(testing_support::read_file(replaced["saved"].get<std::string>()).find("90"), std::string::npos);
}

// The base style names trix400 and the call asks for portra400. The call wins, and the answer has
// to say so in a warning, unlike the contact sheet, which leaves that note out.
TEST(SaveStyle, WarningsOfTheBuildAreReported) {
    fresh_library("save-style-warnings");
    const fs::path base = testing_support::fresh_dir("save-style-base") / "base.kvstyle";
    testing_support::write_file(base, "name = \"Base\"\n[film]\nstock = \"trix400\"\n");
    Json saved = answer_of(call("save_style", Json{{"name", "Over"}, {"style", base.string()}, {"stock", "portra400"}}));
    // Has to stop the test on failure, since the next line reads the first warning.
    ASSERT_TRUE(saved.contains("warnings")) << saved.dump();
    EXPECT_TRUE(saved["warnings"][0].get<std::string>().starts_with("stock ")) << saved["warnings"];
    EXPECT_EQ(saved["stock"], "portra400");
}

}  // namespace
