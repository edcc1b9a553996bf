// The search box in the built kavrik's window under Xvfb, driven with
// xdotool as a user types: K opens it, "tri" and Return give the selected
// photo Kodak Tri-X 400, and one Ctrl+Z takes it away again. The parent
// test starts this same binary under a virtual X server; the children
// start kavrik and type into it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/child.hpp"
#include "support/sandbox.hpp"
#include "support/xdotool.hpp"
#include "window/hand.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::xdotool;

bool under_x() { return std::getenv("KAVRIK_TEST_SEARCH") != nullptr; }


// A user who has seen the tour, with a photo open: the live-window hand,
// whose keys wait for the window to take each one in, so that a slow
// machine cannot send "t" before K has opened the search box.
struct Typist {
    hand::Hand h;

    Typist() { h.start(); }
    ~Typist() { h.stop(); }
    bool shown() const { return !h.window.empty(); }
    void keys(const std::vector<std::string>& names) {
        xdotool({"windowfocus", "--sync", h.window});
        for (const std::string& k : names) h.key(k);
    }
    // Quits as the user does and gives the session file's text.
    std::string quit() {
        for (int i = 0; i < 20 && !h.child->ends_within(0ms); ++i) {
            xdotool({"windowfocus", "--sync", h.window});
            xdotool({"key", "--clearmodifiers", "ctrl+q"});
            if (h.child->ends_within(1500ms)) break;
        }
        const testing_support::ChildRun run = h.child->finish();
        h.child.reset();
        EXPECT_EQ(run.status, 0) << run.err;
        return testing_support::read_file(h.state() / "session.toml");
    }
};

TEST(SearchChild, TriAndReturnGiveTheSelectedPhotoTriX) {
    if (!under_x()) GTEST_SKIP() << "runs under Xvfb, started by SearchWindow.UnderX";
    Typist run;
    ASSERT_TRUE(run.shown()) << "the window never showed: " << testing_support::never_shown(*run.h.child);
    run.keys({"k", "t", "r", "i", "Return"});
    std::this_thread::sleep_for(2500ms);
    const std::string session = run.quit();
    EXPECT_NE(session.find("storm.jpg"), std::string::npos) << session;
    EXPECT_NE(session.find("\"trix400\""), std::string::npos) << session;
}

TEST(SearchChild, OneUndoTakesTheChosenFilmAway) {
    if (!under_x()) GTEST_SKIP() << "runs under Xvfb, started by SearchWindow.UnderX";
    Typist run;
    ASSERT_TRUE(run.shown()) << "the window never showed: " << testing_support::never_shown(*run.h.child);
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
