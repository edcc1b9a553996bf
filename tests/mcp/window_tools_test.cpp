// The window tools against the harness window: what each sends, the argument
// refusals that send nothing, and the errors with no window open.
#include <sys/socket.h>

#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "mcp/registry.hpp"
#include "support/sandbox.hpp"
#include "window_link/client.hpp"
#include "window_link/harness.hpp"
#include "window_link/socket.hpp"

namespace {

namespace fs = std::filesystem;
using mcp::Json;
using window_link::Command;
using namespace std::chrono_literals;

// Points KAVRIK_SOCKET at a fresh path for one test.
class WindowTools : public ::testing::Test {
protected:
    // The old value is kept for TearDown. Each test gets a fresh folder, so no socket left by an
    // earlier one can answer.
    void SetUp() override {
        if (const char* set = std::getenv("KAVRIK_SOCKET")) m_saved = set;
        m_path = testing_support::fresh_dir("window-tools") / "link" / "kavrik.sock";
        ::setenv("KAVRIK_SOCKET", m_path.c_str(), 1);
    }
    void TearDown() override { ::setenv("KAVRIK_SOCKET", m_saved.c_str(), 1); }

    static mcp::Outcome call(std::string_view name, const Json& arguments) {
        return mcp::find(mcp::all_tools(), name)->call(arguments);
    }

    fs::path m_path;
    std::string m_saved;
};

// Runs the calls in order and compares the full list of commands at the end, so a missing, extra
// or reordered command fails. Calls the window itself refuses are in that list too.
TEST_F(WindowTools, EachToolSendsItsCommandAndGivesTheWindowsAnswer) {
    link_harness::Window window(m_path);
    ASSERT_TRUE(window.listening()) << window.error();

    // An argument the tool does not know is ignored.
    auto state = call("window_state", Json{{"anything", 1}});
    ASSERT_TRUE(state) << state.error();
    ASSERT_EQ(state->size(), 1u);
    const Json answer = Json::parse((*state)[0]["text"].get<std::string>());
    EXPECT_EQ(answer["app"]["version"], "0.8.0");
    EXPECT_EQ((*state)[0]["text"].get<std::string>().find('\n'), 1u);  // indented

    auto set = call("window_set", Json::object());
    ASSERT_FALSE(set);  // the harness has nothing selected: its own text comes through
    EXPECT_EQ(set.error(), "no photo is selected in the window (window_open, window_select)");
    // An empty array passes the tool's own check and is sent; the window is what refuses it, hence
    // open({}) in the list below.
    EXPECT_FALSE(call("window_open", Json{{"paths", Json::array()}}));
    ASSERT_TRUE(call("window_open", Json{{"paths", {"/p/a.jpg", "/p/b.jpg"}}}));
    // The same place twice goes through unchanged.
    ASSERT_TRUE(call("window_select", Json{{"places", {0, 0}}}));
    // Setting values travel as text: the number 1 becomes "1" and "70" stays as it is.
    ASSERT_TRUE(call("window_set", Json{{"stock", "trix400"}, {"settings", {{"push", 1}, {"amount", "70"}}}}));
    // A null stock is the same as none given and becomes nullopt.
    ASSERT_TRUE(call("window_set", Json{{"stock", nullptr}, {"style", "Soft"}}));

    const std::vector<Command> sent = {
        Command::state(),
        Command::edit(std::nullopt, std::nullopt, {}),
        Command::open({}),
        Command::open({"/p/a.jpg", "/p/b.jpg"}),
        Command::select({0, 0}),
        Command::edit("trix400", std::nullopt, {{"amount", "70"}, {"push", "1"}}),
        Command::edit(std::nullopt, "Soft", {}),
    };
    EXPECT_EQ(window.carried_out(), sent);
}

TEST_F(WindowTools, ArgumentRefusalsSendNothing) {
    link_harness::Window window(m_path);
    ASSERT_TRUE(window.listening()) << window.error();
    // Missing and null paths get different texts, while a bare 7 is treated as having no paths.
    // Positions count from 0, so the 3 after "/a.jpg" is paths[1]. The explicit length 11 keeps
    // the NUL and ".tif" inside the string (6 + 1 + 4), and 2.0 is refused for its floating-point
    // form though its value is whole.
    const struct {
        const char* tool;
        Json arguments;
        const char* text;
    } cases[] = {
        {"window_set", Json{{"stock", 5}}, "stock: expected a string, got 5"},
        {"window_set", Json{{"style", "a/b"}},
         "a/b: a style file must be given as an absolute path (a name that is also a file in the working folder counts "
         "as a path)"},
        {"window_set", Json{{"settings", 3}}, "settings must be an object"},
        {"window_open", Json::object(), "paths is required"},
        {"window_open", Json(7), "paths is required"},
        {"window_open", Json{{"paths", "x.jpg"}}, "paths: expected an array of paths"},
        {"window_open", Json{{"paths", nullptr}}, "paths: expected an array of paths"},
        {"window_open", Json{{"paths", {"/a.jpg", 3}}}, "paths[1]: expected a path (a string), got 3"},
        {"window_open", Json{{"paths", {std::string("/a.jpg\0.tif", 11)}}}, "paths[0]: a path cannot hold a NUL character"},
        {"window_select", Json::object(), "places is required"},
        {"window_select", Json{{"places", 1}}, "places: expected an array of whole numbers"},
        {"window_select", Json{{"places", {0, -1}}}, "places[1]: expected a place (a whole number), got -1"},
        {"window_select", Json{{"places", {2.0}}}, "places[0]: expected a place (a whole number), got 2.0"},
        {"window_select", Json{{"places", {"1"}}}, "places[0]: expected a place (a whole number), got \"1\""},
    };
    for (const auto& c : cases) {
        auto outcome = call(c.tool, c.arguments);
        ASSERT_FALSE(outcome) << c.tool << " " << c.arguments.dump();
        EXPECT_EQ(outcome.error(), c.text) << c.tool << " " << c.arguments.dump();
    }
    // Checked after all rows have run, so a command sent by any one of them is caught.
    EXPECT_TRUE(window.carried_out().empty());
}

TEST_F(WindowTools, WithNoWindowEveryToolSaysSoAtOnce) {
    // Valid arguments, each paired by index with the tool in the next array, so the missing window
    // is the sole cause of failure.
    const Json arguments[] = {Json::object(), Json{{"stock", "trix400"}}, Json{{"paths", {"/a.jpg"}}},
                              Json{{"places", {0}}}};
    const char* tools[] = {"window_state", "window_set", "window_open", "window_select"};
    // ASSERT inside the lambda returns from the lambda alone, so the second round still runs after
    // a failure in the first.
    auto all_fail = [&] {
        for (int i = 0; i < 4; ++i) {
            auto outcome = call(tools[i], arguments[i]);
            ASSERT_FALSE(outcome) << tools[i];
            EXPECT_EQ(outcome.error(),
                      "no Kavrik window is open: ask the user to open the app. The tools that work on files (render, "
                      "contact_sheet\u2026) do not need it");
        }
    };
    all_fail();
    // A socket left by a window that crashed: nobody listens there.
    fs::create_directories(m_path.parent_path());
    // Bound but not listening: the socket file exists and connecting to it is refused, which has
    // to give the same text as no file at all.
    window_link::socket::Fd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    auto address = window_link::socket::address(m_path);
    ASSERT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
    all_fail();
}

TEST_F(WindowTools, AnEditTheWindowIsSlowToStartGetsTheWindowsOwnText) {
    window_link::Timings timings;
    timings.start = 100ms;  // the client keeps its own 15 s
    link_harness::Window window(m_path, timings);
    ASSERT_TRUE(window.listening()) << window.error();
    // Has to come before the call, so that the edit is not started within the 100 ms.
    window.hold();
    auto outcome = call("window_set", Json{{"stock", "trix400"}});
    ASSERT_FALSE(outcome);
    // The window's wait of 100 ms is shown in whole seconds as 0, which tells its text apart from
    // one based on the client's 15 s.
    EXPECT_EQ(outcome.error(),
              "the Kavrik window did not answer within 0 s and nothing was changed: a dialog may be open in it");
}

}  // namespace
