// The search box in the built kavrik's window under Xvfb, driven with
// xdotool as a user types: K opens it, "tri" and Return give the selected
// photo Kodak Tri-X 400, and one Ctrl+Z takes it away again. The parent
// test starts this same binary under a virtual X server; the children
// start kavrik and type into it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/child.hpp"
#include "support/sandbox.hpp"
#include "support/xdotool.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::xdotool;

const fs::path SAMPLE = fs::path(KAVRIK_TEST_DATA) / "sample" / "storm.jpg";

bool under_x() { return std::getenv("KAVRIK_TEST_SEARCH") != nullptr; }


// A user who has seen the tour, with a photo to open.
struct Typist {
    fs::path home;
    std::unique_ptr<testing_support::RunningChild> child;
    std::string window;

    explicit Typist(const std::string& name) : home(testing_support::fresh_dir(name)) {
        testing_support::write_file(home / ".local" / "state" / "Kavrik" / "app.state", "Persisted(toured: true)");
        testing_support::ChildOptions o;
        o.env = {{"HOME", home.string()},
                 {"XDG_CONFIG_HOME", (home / ".config").string()},
                 {"XDG_DATA_HOME", (home / ".local" / "share").string()},
                 {"XDG_STATE_HOME", (home / ".local" / "state").string()},
                 {"XDG_CACHE_HOME", (home / ".cache").string()},
                 {"KAVRIK_SOCKET", (home / "kavrik.sock").string()},
                 {"KAVRIK_LANG", "en"}};
        o.unset = {"KAVRIK_STATE", "KAVRIK_SCREENSHOT", "KAVRIK_SESSION", "KAVRIK_PREFERENCES", "KAVRIK_STYLES_DIR",
                   "KAVRIK_CACHE_DIR"};
        o.timeout = std::chrono::seconds(90);
        child = testing_support::start_child({KAVRIK_EXE, SAMPLE.string()}, o);
        const std::string pid = std::to_string(child->pid());
        for (int i = 0; i < 300 && window.empty(); ++i) {
            if (child->ends_within(0ms)) break;
            window = xdotool({"search", "--onlyvisible", "--pid", pid});
            if (window.empty()) std::this_thread::sleep_for(100ms);
        }
        window = window.substr(0, window.find('\n'));
        // The photo in first (the title names it): keys before it may go to
        // a window still setting up.
        for (int i = 0; i < 200 && !window.empty(); ++i) {
            if (xdotool({"getwindowname", window}).find("storm.jpg") != std::string::npos) break;
            std::this_thread::sleep_for(100ms);
        }
        std::this_thread::sleep_for(1s);
    }
    void keys(const std::vector<std::string>& names) {
        xdotool({"windowfocus", "--sync", window});
        for (const std::string& k : names) {
            xdotool({"key", "--clearmodifiers", k});
            std::this_thread::sleep_for(150ms);
        }
    }
    // Quits as the user does and gives the session file's text.
    std::string quit() {
        for (int i = 0; i < 20 && !child->ends_within(0ms); ++i) {
            keys({"ctrl+q"});
            if (child->ends_within(1500ms)) break;
        }
        const testing_support::ChildRun run = child->finish();
        EXPECT_EQ(run.status, 0) << run.err;
        return testing_support::read_file(home / ".local" / "state" / "Kavrik" / "session.toml");
    }
};

TEST(SearchChild, TriAndReturnGiveTheSelectedPhotoTriX) {
    if (!under_x()) GTEST_SKIP() << "runs under Xvfb, started by SearchWindow.UnderX";
    Typist run("search-tri");
    ASSERT_FALSE(run.window.empty()) << "the window never showed: " << testing_support::never_shown(*run.child);
    run.keys({"k", "t", "r", "i", "Return"});
    std::this_thread::sleep_for(2500ms);
    const std::string session = run.quit();
    EXPECT_NE(session.find("storm.jpg"), std::string::npos) << session;
    EXPECT_NE(session.find("\"trix400\""), std::string::npos) << session;
}

TEST(SearchChild, OneUndoTakesTheChosenFilmAway) {
    if (!under_x()) GTEST_SKIP() << "runs under Xvfb, started by SearchWindow.UnderX";
    Typist run("search-undo");
    ASSERT_FALSE(run.window.empty()) << "the window never showed: " << testing_support::never_shown(*run.child);
    run.keys({"k", "t", "r", "i", "Return"});
    // The history takes its step once the photos have been still for a second.
    std::this_thread::sleep_for(2500ms);
    run.keys({"ctrl+z"});
    std::this_thread::sleep_for(500ms);
    const std::string session = run.quit();
    EXPECT_NE(session.find("storm.jpg"), std::string::npos) << session;
    EXPECT_EQ(session.find("\"trix400\""), std::string::npos) << "one Ctrl+Z undoes the whole choice\n" << session;
}

TEST(SearchWindow, UnderX) {
    testing_support::ChildOptions options;
    options.env = {{"KAVRIK_TEST_SEARCH", "1"}};
    options.timeout = std::chrono::seconds(300);
    const testing_support::ChildRun run = testing_support::run_under_x(
        {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=SearchChild.*"}, options, "1600x1200");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("SKIPPED"), std::string::npos) << run.out;
}

}  // namespace
