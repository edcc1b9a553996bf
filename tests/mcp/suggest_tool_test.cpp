// suggest_stocks on photo files and on the photo open in the harness window.
#include <cstdlib>

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "mcp/registry.hpp"
#include "support/sandbox.hpp"
#include "window_link/client.hpp"
#include "window_link/harness.hpp"

namespace {

namespace fs = std::filesystem;
using mcp::Json;

// A photo of moderate range (about 6.5 stops) and moderate colour: a grey
// ramp with a warm tint.
fs::path moderate_photo() {
    // The lambda runs once, on the first call, so the JPEG is written a single time per process
    // and later tests get the same path back.
    static const fs::path path = [] {
        const fs::path out = testing_support::fresh_dir("suggest") / "moderate.jpg";
        const std::uint32_t w = 320, h = 200;
        std::vector<std::uint8_t> samples(std::size_t(w) * h * 3);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                // level climbs from 20 at x = 0 to 20 + 215 * 319 / 319 = 235 at the right edge;
                // dividing by w - 1 rather than w is what lets the last column reach the full
                // value.
                const int level = 20 + int(215 * x / (w - 1));
                std::uint8_t* p = &samples[(std::size_t(y) * w + x) * 3];
                // Red and blue are shifted by 40 and clamped, because a plain cast would wrap: at
                // level 235 red would become 275 - 256 = 19. The left edge comes out as 60, 20, 0
                // and the right as 255, 235, 195.
                p[0] = std::uint8_t(std::min(level + 40, 255));
                p[1] = std::uint8_t(level);
                p[2] = std::uint8_t(std::max(level - 40, 0));
            }
        mcp_fixtures::write_jpeg(out, w, h, samples);
        return out;
    }();
    return path;
}

mcp::Outcome suggest_stocks(const Json& arguments) {
    return mcp::find(mcp::all_tools(), "suggest_stocks")->call(arguments);
}

std::vector<std::string> stocks_of(const Json& answer) {
    std::vector<std::string> out;
    for (const Json& s : answer["suggestions"]) out.push_back(s["stock"].get<std::string>());
    return out;
}

// Compared as a whole by two tests, for a photo file and for the window's photo, so a change of
// wording in the tool has to be made here too.
const char* NOTE =
    "No subject given, so these rest on tone and colour alone. Look at the photo below and call again with "
    "`subject` (people, landscape) if any applies.";

TEST(SuggestTool, WithoutASubjectTheAnswerComesWithTheNoteAndThePhoto) {
    const fs::path photo = moderate_photo();
    auto outcome = suggest_stocks(Json{{"input", photo.string()}});
    ASSERT_TRUE(outcome) << outcome.error();
    ASSERT_EQ(outcome->size(), 2u);
    const Json answer = Json::parse((*outcome)[0]["text"].get<std::string>());
    std::vector<std::string> keys;
    for (auto it = answer.begin(); it != answer.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"input", "measurements", "note", "suggestions"}));
    EXPECT_EQ(answer["input"], photo.string());
    EXPECT_EQ(answer["note"], NOTE);
    const double range = answer["measurements"]["range_stops"], p90 = answer["measurements"]["colour"]["p90"];
    // The stocks expected next go with a photo of middling range and colour. If the fixture drifts
    // out of these bands the test stops here and prints the measurements.
    ASSERT_TRUE(range > 5.0 && range < 8.5 && p90 > 0.25 && p90 < 0.6) << answer["measurements"].dump();
    EXPECT_EQ(stocks_of(answer), (std::vector<std::string>{"cinestill800t", "pro400h", "acros100"}));
    for (const Json& s : answer["suggestions"]) {
        // One reason each, and it is the stock's character: for this photo neither tone nor colour
        // adds a reason or a caution.
        ASSERT_EQ(s["reasons"].size(), 1u);
        EXPECT_EQ(s["reasons"][0]["about"], "its character");
        EXPECT_EQ(s["cautions"], Json::array());
    }
    const auto image = mcp_fixtures::decode_item((*outcome)[1]);
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 200u);

    // The same call, the same answer.
    auto again = suggest_stocks(Json{{"input", photo.string()}});
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)[0], (*outcome)[0]);
}

TEST(SuggestTool, WithSubjectsOnlyTheAnswer) {
    const fs::path photo = moderate_photo();
    // An empty array counts as a subject given: the note and the photo both go, while the ranking
    // stays as it was with no subject.
    auto none = suggest_stocks(Json{{"input", photo.string()}, {"subject", Json::array()}});
    ASSERT_TRUE(none) << none.error();
    ASSERT_EQ(none->size(), 1u);
    const Json plain = Json::parse((*none)[0]["text"].get<std::string>());
    EXPECT_FALSE(plain.contains("note"));
    EXPECT_EQ(stocks_of(plain), (std::vector<std::string>{"cinestill800t", "pro400h", "acros100"}));

    // A null kind acts like a missing one, so colour and black-and-white stocks still share the
    // list.
    auto people = suggest_stocks(Json{{"input", photo.string()}, {"subject", {"people"}}, {"kind", nullptr}});
    ASSERT_TRUE(people) << people.error();
    EXPECT_EQ(stocks_of(Json::parse((*people)[0]["text"].get<std::string>())),
              (std::vector<std::string>{"pro400h", "portra400", "acros100"}));
    // With the kind fixed the list is filled up to three again: acros100 moves from third to first
    // and two more black-and-white stocks follow.
    auto bw = suggest_stocks(Json{{"input", photo.string()}, {"subject", {"people"}}, {"kind", "black_and_white"}});
    ASSERT_TRUE(bw) << bw.error();
    EXPECT_EQ(stocks_of(Json::parse((*bw)[0]["text"].get<std::string>())),
              (std::vector<std::string>{"acros100", "hp5plus400", "doublex5222"}));
}

TEST(SuggestTool, RefusalsInCheckOrder) {
    const std::string photo = moderate_photo().string();
    // The row with subject "x" and kind "bw" breaks two rules and has no input either, yet the
    // subject text is expected: subject is checked before kind and before input.
    const struct {
        Json arguments;
        std::string text;
    } cases[] = {
        {Json{{"input", photo}, {"subject", "people"}}, "subject: expected an array, got \"people\""},
        {Json{{"input", photo}, {"subject", {"people", "portrait"}}},
         "subject: unknown value \"portrait\" (one of: people, landscape)"},
        {Json{{"input", photo}, {"subject", {1}}}, "subject: unknown value 1 (one of: people, landscape)"},
        {Json{{"subject", {"x"}}, {"kind", "bw"}}, "subject: unknown value \"x\" (one of: people, landscape)"},
        {Json{{"input", photo}, {"kind", "bw"}}, "kind: unknown value \"bw\" (one of: colour, black_and_white)"},
        {Json{{"input", photo}, {"kind", 5}}, "kind: expected a string, got 5"},
        {Json{{"input", nullptr}}, "input is required"},
        {Json{{"input", "/nowhere/photo.jpg"}}, "input /nowhere/photo.jpg: no such file"},
    };
    for (const auto& c : cases) {
        auto outcome = suggest_stocks(c.arguments);
        ASSERT_FALSE(outcome) << c.arguments.dump();
        EXPECT_EQ(outcome.error(), c.text) << c.arguments.dump();
    }
}

TEST(SuggestTool, WithoutAnInputItAsksTheWindowForItsPhoto) {
    const std::string saved = std::getenv("KAVRIK_SOCKET");
    const fs::path socket = testing_support::fresh_dir("suggest-window") / "link" / "kavrik.sock";
    ::setenv("KAVRIK_SOCKET", socket.c_str(), 1);
    {
        auto closed = suggest_stocks(Json::object());
        ASSERT_FALSE(closed);
        EXPECT_EQ(closed.error(), window_link::NO_WINDOW);

        // Lives to the end of the block, so it is gone before the old socket path is put back.
        link_harness::Window window(socket);
        ASSERT_TRUE(window.listening()) << window.error();
        auto empty = suggest_stocks(Json{{"subject", Json::array()}});
        ASSERT_FALSE(empty);
        EXPECT_EQ(empty.error(), "no photo is open in the window: give input, or open one (window_open)");

        // Sent straight to the socket, not through a tool. The window accepts a path with no file
        // behind it, and the missing file comes to light when the tool is called.
        ASSERT_TRUE(window_link::ask_at(socket, window_link::Command::open({"/gone/photo.jpg"})));
        auto gone = suggest_stocks(Json::object());
        ASSERT_FALSE(gone);
        EXPECT_EQ(gone.error(), "input /gone/photo.jpg: no such file");

        const fs::path photo = moderate_photo();
        // Opening a second photo makes it the one the tool works on, in place of the missing one.
        ASSERT_TRUE(window_link::ask_at(socket, window_link::Command::open({photo.string()})));
        auto shown = suggest_stocks(Json::object());
        ASSERT_TRUE(shown) << shown.error();
        ASSERT_EQ(shown->size(), 2u);
        const Json answer = Json::parse((*shown)[0]["text"].get<std::string>());
        EXPECT_EQ(answer["input"], photo.string());
        EXPECT_EQ(answer["note"], NOTE);
    }
    ::setenv("KAVRIK_SOCKET", saved.c_str(), 1);
}

}  // namespace
