/*
 * Pins down the values behind user actions: when two are equal, how they print, how they are named
 * and grouped, and the texts built for contact, agent setup and the about box. Action is a variant
 * whose alternatives carry their own payload, so most tests build one in place, hand it to a free
 * function and compare the whole result. Nothing is shared between the tests and nothing is run,
 * so their order doesn't matter. The expected texts are written out in full, which means a change
 * of wording has to be made here as well.
 */
#include "app/commands/actions.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

namespace {

namespace a = app::actions;
using a::Action;
using a::HelpTab;
using film::stock::Stock;
using style::library::StyleId;

// Two actions are equal only when both the variant and its payload match. AddPaths and
// ImportStyleFiles holding the same file therefore differ, which matters because their payloads
// alone could not tell them apart.
TEST(Action, EqualityComparesVariantAndPayload) {
    struct Case {
        const char* name;
        Action left;
        Action right;
        bool equal;
    };
    // Paths count as equal when they name the same components, which is looser than the == of
    // std::filesystem::path: there the trailing slash of "/a//b/" adds an empty last element and
    // "/a/./b" keeps its dot, so both would differ from "/a/b". Order and number of paths still
    // count. Typed texts get no such reading: "400" and "400.0" stay different although the
    // numbers are equal.
    const std::vector<Case> cases = {
        {"same plain variant", a::Next{}, a::Next{}, true},
        {"another plain variant", a::Next{}, a::Previous{}, false},
        {"zoom in and out", a::ZoomIn{}, a::ZoomOut{}, false},
        {"paths by component", a::AddPaths{{"/a/b"}}, a::AddPaths{{"/a//b/"}}, true},
        {"inner dot", a::AddPaths{{"/a/b"}}, a::AddPaths{{"/a/./b"}}, true},
        {"one path and two", a::AddPaths{{"/a/b"}}, a::AddPaths{{"/a/b", "/c"}}, false},
        {"paths in another order", a::AddPaths{{"/a", "/b"}}, a::AddPaths{{"/b", "/a"}}, false},
        {"same files, other variant", a::AddPaths{{"/a.kvstyle"}}, a::ImportStyleFiles{{"/a.kvstyle"}}, false},
        {"no style and no style", a::ExportStyles{}, a::ExportStyles{}, true},
        {"no style and a style", a::ExportStyles{}, a::ExportStyles{StyleId{"/s/A.kvstyle"}}, false},
        {"styles by component", a::ApplyStyle{StyleId{"/s//A.kvstyle"}}, a::ApplyStyle{StyleId{"/s/A.kvstyle"}}, true},
        {"move to another place", a::MoveStyle{StyleId{"/s/A.kvstyle"}, 1}, a::MoveStyle{StyleId{"/s/A.kvstyle"}, 2},
         false},
        {"typed texts as characters", a::TypeSetting{"iso", "400"}, a::TypeSetting{"iso", "400.0"}, false},
        {"typed texts equal", a::TypeSetting{"iso", "400"}, a::TypeSetting{"iso", "400"}, true},
        {"choice words", a::SetChoice{"scanner", "frontier"}, a::SetChoice{"scanner", "noritsu"}, false},
        {"stocks", a::SelectStock{Stock::Portra400}, a::SelectStock{Stock::Portra400}, true},
        {"other stock", a::SelectStock{Stock::Portra400}, a::SelectStock{Stock::TriX400}, false},
        {"help tabs", a::Help{HelpTab::Films}, a::Help{HelpTab::Glossary}, false},
        {"style places", a::ApplyStyleAt{2}, a::ApplyStyleAt{2}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.left == c.right, c.equal) << c.name;
}

// The key in a std::string and the key in a literal lie at different addresses, so a comparison of
// bare char pointers would fail here even though the characters agree.
TEST(Action, SettingKeysCompareByCharactersNotAddress) {
    const std::string owned = "grain_color";
    EXPECT_EQ(Action(a::Focus{owned}), Action(a::Focus{"grain_color"}));
}

// The debug form is the variant's name with its payload in brackets, and just the name when there
// is none. Texts are quoted with inner quotes escaped, so 4"0 prints as "4\"0", and an optional
// style prints as None or Some(...). The byte 0xFF is not valid UTF-8 and comes out as the
// replacement character, bytes EF BF BD, so the result stays printable.
TEST(Action, DebugForms) {
    const std::vector<std::pair<Action, std::string>> cases = {
        {a::Next{}, "Next"},
        {a::SelectStock{Stock::Portra400}, "SelectStock(Portra400)"},
        {a::SelectOutput{film::params::Output::Scan}, "SelectOutput(Scan)"},
        {a::Help{HelpTab::Films}, "Help(Films)"},
        {a::AddPaths{{"/a b/c.jpg", "/d.jpg"}}, R"(AddPaths(["/a b/c.jpg", "/d.jpg"]))"},
        {a::TypeSetting{"iso", "4\"0"}, R"(TypeSetting("iso", "4\"0"))"},
        {a::SetChoice{"scanner", "frontier"}, R"(SetChoice("scanner", "frontier"))"},
        {a::ExportStyles{}, "ExportStyles(None)"},
        {a::ExportStyles{StyleId{"/s/A.kvstyle"}}, R"(ExportStyles(Some(StyleId("/s/A.kvstyle"))))"},
        {a::MoveStyle{StyleId{"/s/A.kvstyle"}, 2}, R"(MoveStyle(StyleId("/s/A.kvstyle"), 2))"},
        {a::ApplyStyleAt{0}, "ApplyStyleAt(0)"},
        {a::Focus{"stock"}, R"(Focus("stock"))"},
        {a::AddPaths{{std::string("/x/\xff.jpg")}}, "AddPaths([\"/x/\xEF\xBF\xBD.jpg\"])"},
    };
    for (const auto& [action, text] : cases) EXPECT_EQ(a::debug(action), text);
}

// Every alternative is default-constructed by its index, so a new action needs a default
// constructor and changes the counts below. The set holds views while each Action is a temporary,
// so name() must return text that outlives the action it was asked about.
TEST(Action, FiftySevenNamesAndFourteenStyleActions) {
    std::set<std::string_view> names;
    std::size_t styles = 0;
    auto each = [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((names.insert(a::name(Action(std::in_place_index<I>))),
          styles += a::is_style_action(Action(std::in_place_index<I>)) ? 1 : 0),
         ...);
    };
    each(std::make_index_sequence<a::COUNT>());
    // A set drops duplicates, so two actions sharing a name would make this fall short of the
    // number of alternatives.
    EXPECT_EQ(names.size(), 57u);
    EXPECT_EQ(styles, 14u);
    EXPECT_TRUE(a::is_style_action(a::ApplyStyle{}));
    EXPECT_TRUE(a::is_style_action(a::OpenStylesFolder{}));
    EXPECT_FALSE(a::is_style_action(a::SelectOutput{}));
    EXPECT_FALSE(a::is_style_action(a::ZoomFit{}));
}

// Escaping works on UTF-8 bytes: ñ is the two bytes C3 B1 and becomes %C3%B1. A space becomes %20
// rather than +, because mail programs may show a plus as it is. The marks - . _ ~ stay unescaped.
TEST(Action, ContactAddressPercentEncodesTheSubject) {
    EXPECT_EQ(a::contact_mailto(), "mailto:soporte@kavrik.app?subject=Kavrik%200.8.0");
    EXPECT_EQ(a::percent_encoded("a b/ñ-._~?&"), "a%20b%2F%C3%B1-._~%3F%26");
}

// The folder name contains {x} on purpose: the path has to arrive untouched in both places, not be
// taken for a placeholder of the template.
TEST(Action, McpPromptNamesTheExecutable) {
    const std::string expected =
        "Please set up the Kavrik MCP server so you can use it.\n"
        "\n"
        "Kavrik applies the colour and grain of real film stocks to developed photos (JPEG, TIFF, PNG, HEIC). Its MCP "
        "server runs locally over stdio, with no window and no credentials:\n"
        "\n"
        "  command: /opt/k {x}/kavrik\n"
        "  args:    [\"--mcp\"]\n"
        "  env:     none\n"
        "\n"
        "Register it with whatever MCP configuration mechanism your client uses, under the name \"kavrik\". If you "
        "are not sure how your client does that, ask me instead of guessing. The usual shape, in case it helps:\n"
        "\n"
        "  {\n"
        "    \"mcpServers\": {\n"
        "      \"kavrik\": { \"command\": \"/opt/k {x}/kavrik\", \"args\": [\"--mcp\"] }\n"
        "    }\n"
        "  }\n"
        "\n"
        "Rules:\n"
        "- Only touch your MCP configuration. Change nothing else on this machine.\n"
        "- If a \"kavrik\" entry already exists, update it in place; don't add a second one.\n"
        "- Don't run the server yourself to test it; your client starts it.\n"
        "\n"
        "When it is registered (the client may need a restart), call the `list_stocks` tool. If it returns the film "
        "stocks, you are done: tell me it works and which config file you changed. If not, tell me what failed and "
        "what you saw.\n";
    EXPECT_EQ(a::mcp_prompt("/opt/k {x}/kavrik"), expected);
    // A path that is not UTF-8 is shown with the replacement character.
    EXPECT_NE(a::mcp_prompt(std::string("/opt/\xfe/kavrik")).find("command: /opt/\xEF\xBF\xBD/kavrik\n"),
              std::string::npos);
}

// The path appears twice in the prompt under different rules: escaped inside the JSON sample, raw
// on the command line. Quotes, backslashes and tabs would break the sample if the raw form were
// used there.
TEST(Action, McpPromptKeepsItsJsonSampleValidForAnyFolderName) {
    // The sample's lines, braces and all, parse as JSON and give the path
    // back as it is; the plain "command:" line shows it unescaped.
    for (const std::string path : {"/opt/k \"quoted\"/kavrik", "/opt/back\\slash/kavrik", "/opt/tab\there/kavrik",
                                   "/opt/k {x}/kavrik"}) {
        const std::string prompt = a::mcp_prompt(path);
        // The opening brace is the first line ending in two spaces and a brace; the "mcpServers"
        // line doesn't match, having a colon before its single space. The closing search needs
        // exactly two spaces after the line feed, so the inner brace, indented by four, is passed
        // over.
        const std::size_t from = prompt.find("  {\n");
        const std::size_t to = prompt.find("\n  }\n", from);
        ASSERT_NE(to, std::string::npos) << path;
        // The match at `to` starts with the line feed, so adding 4 takes in "\n  }" and stops
        // right after the brace.
        const std::string lines = prompt.substr(from, to + 4 - from);
        // With exceptions turned off, bad JSON gives a discarded value, so the failure can print
        // the offending lines.
        const nlohmann::json sample = nlohmann::json::parse(lines, nullptr, false);
        ASSERT_FALSE(sample.is_discarded()) << lines;
        EXPECT_EQ(sample["mcpServers"]["kavrik"]["command"], path);
        EXPECT_EQ(sample["mcpServers"]["kavrik"]["args"], nlohmann::json::array({"--mcp"}));
        EXPECT_NE(prompt.find("  command: " + path + "\n"), std::string::npos) << path;
    }
}

TEST(Action, AboutValues) {
    const a::AboutValues about = a::about_values();
    EXPECT_EQ(about.name, "Kavrik");
    EXPECT_EQ(about.version, "0.8.0");
    // rfind with start 0 can match only at the beginning, so this is a prefix check.
    EXPECT_EQ(about.address.rfind("https://", 0), 0u);
    // Credits and trademarks with an empty line between.
    EXPECT_NE(about.credits.find("\n\n"), std::string::npos);
    // A brace left in the credits or rights would mean a placeholder that was never filled in.
    EXPECT_EQ(about.credits.find("{"), std::string::npos);
    EXPECT_EQ(about.rights.find("{"), std::string::npos);
    // This has to stop the test when it fails, since the next line reads byte 1. A PNG file opens
    // with an 8-byte signature whose second to fourth bytes spell PNG.
    ASSERT_GT(about.icon.size(), 8u);
    EXPECT_EQ(about.icon[1], 'P');  // a PNG
}

}  // namespace
