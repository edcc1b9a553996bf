// The built kavrik's window run as a desktop user runs it, not posed, under
// Xvfb: Ctrl+Q quits it, SIGTERM and SIGINT end it as Quit does, it keeps
// its files in the XDG folders, it goes on drawing and answering while the
// About dialog is open, and it never opens larger than the screen. The parent tests start this same
// binary under a virtual X server; the children start kavrik and drive it
// with xdotool.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "report/report.hpp"
#include "support/child.hpp"
#include "support/sandbox.hpp"
#include "support/xdotool.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path SAMPLE = fs::path(KAVRIK_TEST_DATA) / "sample" / "storm.jpg";

bool under_x() { return std::getenv("KAVRIK_TEST_DESKTOP") != nullptr; }

using testing_support::xdotool;

// The folders of one user: HOME and the XDG folders under `home`, nothing
// forced by the KAVRIK_* variables, and a window link of its own.
struct User {
    fs::path home;

    fs::path config() const { return home / ".config" / "Kavrik"; }
    fs::path data() const { return home / ".local" / "share" / "Kavrik"; }
    fs::path state() const { return home / ".local" / "state" / "Kavrik"; }
    fs::path runs() const { return state() / "runs"; }
    std::string session() const { return testing_support::read_file(state() / "session.toml"); }
    std::string log() const { return testing_support::read_file(state() / "Kavrik.log"); }
    // A user who has seen the welcome tour: it does not open over the window.
    void toured() const { testing_support::write_file(state() / "app.state", "Persisted(toured: true)"); }

    testing_support::ChildOptions options() const {
        testing_support::ChildOptions o;
        o.env = testing_support::home_env(home);
        o.env.insert(o.env.end(), {{"KAVRIK_SOCKET", (home / "kavrik.sock").string()}});
        o.unset = {"KAVRIK_STATE", "KAVRIK_SCREENSHOT", "KAVRIK_SESSION", "KAVRIK_PREFERENCES", "KAVRIK_STYLES_DIR",
                   "KAVRIK_CACHE_DIR"};
        o.timeout = std::chrono::seconds(90);
        return o;
    }
};

// A kavrik window and its X window.
struct Launched {
    std::unique_ptr<testing_support::RunningChild> child;
    std::string window;  // empty when it never showed
};

Launched launch(const User& user, std::vector<std::string> args) {
    args.insert(args.begin(), KAVRIK_EXE);
    Launched l;
    l.child = testing_support::start_child(args, user.options());
    const std::string pid = std::to_string(l.child->pid());
    for (int i = 0; i < 300 && l.window.empty(); ++i) {
        if (l.child->ends_within(0ms)) break;
        l.window = xdotool({"search", "--onlyvisible", "--pid", pid});
        if (l.window.empty()) std::this_thread::sleep_for(100ms);
    }
    // The first of several: GTK's dialogs come later.
    l.window = l.window.substr(0, l.window.find('\n'));
    return l;
}

std::string never_shown(Launched& l) { return testing_support::never_shown(*l.child); }

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    return names;
}

TEST(DesktopChild, CtrlQQuits) {
    if (!under_x()) GTEST_SKIP() << "runs under Xvfb, started by KavrikDesktop.UnderX";
    const User user{testing_support::fresh_dir("ctrl-q")};
    // Preferences where earlier versions kept them move to the config folder.
    testing_support::write_file(user.data() / "preferences.toml", "viewer_lightness = 60.0\n");
    Launched l = launch(user, {SAMPLE.string()});
    ASSERT_FALSE(l.window.empty()) << never_shown(l);
    ASSERT_EQ(entries(user.runs()).size(), 1u) << "the run's mark while it runs";
    // A key sent while the window is still setting up can be lost: pressed
    // again until the window is gone.
    bool ended = false;
    for (int i = 0; i < 20 && !ended; ++i) {
        xdotool({"windowfocus", l.window});
        xdotool({"key", "--clearmodifiers", "ctrl+q"});
        ended = l.child->ends_within(1500ms);
    }
    const testing_support::ChildRun run = l.child->finish();
    ASSERT_TRUE(ended) << "Ctrl+Q did not quit\n" << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(entries(user.runs()).empty()) << "the mark is removed on quitting";
    EXPECT_FALSE(fs::exists(user.data() / "preferences.toml"));
    const std::string preferences = testing_support::read_file(user.config() / "preferences.toml");
    EXPECT_NE(preferences.find("viewer_lightness = 60.0"), std::string::npos) << preferences;
    EXPECT_NE(user.session().find("storm.jpg"), std::string::npos);
}

TEST(DesktopChild, TermAndIntQuitAsQuitDoes) {
    if (!under_x()) GTEST_SKIP() << "runs under Xvfb, started by KavrikDesktop.UnderX";
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        const User user{testing_support::fresh_dir("signal")};
        Launched l = launch(user, {SAMPLE.string()});
        ASSERT_FALSE(l.window.empty()) << never_shown(l);
        ASSERT_EQ(::kill(l.child->pid(), signal), 0);
        const bool ended = l.child->ends_within(30s);
        const testing_support::ChildRun run = l.child->finish();
        ASSERT_TRUE(ended) << run.err;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(entries(user.runs()).empty()) << "no mark left: the next start reports no crash";
        EXPECT_NE(user.session().find("storm.jpg"), std::string::npos)
            << "the session is written";

        // The next start finds nothing to report.
        Launched next = launch(user, {});
        ASSERT_FALSE(next.window.empty()) << never_shown(next);
        ::kill(next.child->pid(), SIGTERM);
        next.child->finish();
        EXPECT_EQ(user.log().find("ended without quitting"), std::string::npos) << user.log();
    }
}

// The visible windows of the process other than `main` (its dialogs).
std::vector<std::string> dialogs_of(const Launched& l) {
    std::vector<std::string> out;
    std::string all = xdotool({"search", "--onlyvisible", "--pid", std::to_string(l.child->pid())});
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = std::min(all.find('\n', at), all.size());
        if (std::string id = all.substr(at, end - at); !id.empty() && id != l.window) out.push_back(id);
        at = end + 1;
    }
    return out;
}

// A click at a point of the window, in pixels of its scale 1.
void click(const Launched& l, int x, int y) {
    xdotool({"mousemove", "--window", l.window, std::to_string(x), std::to_string(y)});
    std::this_thread::sleep_for(300ms);
    xdotool({"click", "1"});
    std::this_thread::sleep_for(300ms);
}

TEST(DesktopChild, TheWindowKeepsDrawingAndAnsweringWhileAboutIsOpen) {
    if (!under_x()) GTEST_SKIP() << "runs under Xvfb, started by KavrikDesktop.UnderX";
    const User user{testing_support::fresh_dir("about")};
    user.toured();
    const fs::path second = user.home / "second.jpg";
    fs::create_directories(user.home);
    fs::copy_file(SAMPLE, second);
    Launched l = launch(user, {SAMPLE.string(), second.string()});
    ASSERT_FALSE(l.window.empty()) << never_shown(l);

    // Kavrik ▸ About Kavrik, the first item of the first menu.
    std::vector<std::string> about;
    for (int i = 0; i < 5 && about.empty(); ++i) {
        click(l, 25, 10);
        click(l, 60, 33);
        for (int wait = 0; wait < 20 && about.empty(); ++wait) {
            std::this_thread::sleep_for(100ms);
            about = dialogs_of(l);
        }
    }
    ASSERT_EQ(about.size(), 1u) << "the About dialog never showed";
    const auto opened = std::chrono::steady_clock::now();

    // The window answers a key and draws the photo it moves to: its title
    // follows the photo shown.
    const std::string before = xdotool({"getwindowname", l.window});
    std::string after = before;
    for (int i = 0; i < 10 && after == before; ++i) {
        xdotool({"windowfocus", l.window});
        xdotool({"key", "j"});
        std::this_thread::sleep_for(500ms);
        after = xdotool({"getwindowname", l.window});
    }
    EXPECT_NE(after, before) << "the window did not answer J while About was open";
    EXPECT_EQ(dialogs_of(l), about) << "About stays open meanwhile";

    // Ten seconds with About open: the watchdog sees a main thread at work.
    std::this_thread::sleep_until(opened + 10s);
    EXPECT_EQ(user.log().find("HANG"), std::string::npos) << user.log();

    // Escape closes About.
    for (int i = 0; i < 20 && !dialogs_of(l).empty(); ++i) {
        xdotool({"windowfocus", about[0]});
        xdotool({"key", "Escape"});
        std::this_thread::sleep_for(300ms);
    }
    EXPECT_TRUE(dialogs_of(l).empty()) << "Escape did not close About";

    ::kill(l.child->pid(), SIGTERM);
    const testing_support::ChildRun run = l.child->finish();
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST(DesktopChild, AfterAKillTheNextStartOffersAReport) {
    if (!under_x()) GTEST_SKIP() << "runs under Xvfb, started by KavrikDesktop.UnderX";
    const User user{testing_support::fresh_dir("killed")};
    {
        // A first run that quits: the welcome tour has been offered.
        Launched first = launch(user, {});
        ASSERT_FALSE(first.window.empty()) << never_shown(first);
        ::kill(first.child->pid(), SIGTERM);
        ASSERT_EQ(first.child->finish().status, 0);
    }
    Launched killed = launch(user, {SAMPLE.string()});
    ASSERT_FALSE(killed.window.empty()) << never_shown(killed);
    const std::string killed_pid = std::to_string(killed.child->pid());
    ASSERT_EQ(::kill(killed.child->pid(), SIGKILL), 0);
    killed.child->finish();
    ASSERT_EQ(entries(user.runs()), std::vector<std::string>{killed_pid}) << "a kill leaves the run's mark";

    // Enter answers the question with "Report…", which opens the report with
    // the record of the killed run as its text (FrameWindows tests that in
    // the process), so Ctrl+Return sends it. A build without a report server
    // offers no Send: nothing may be tried.
    Launched next = launch(user, {});
    ASSERT_FALSE(next.window.empty()) << never_shown(next);
    const bool server = !report::configured_base().empty();
    bool tried = false;
    for (int i = 0; i < 30 && !tried; ++i) {
        xdotool({"windowfocus", next.window});
        xdotool({"key", "--clearmodifiers", "Return"});
        std::this_thread::sleep_for(300ms);
        xdotool({"key", "--clearmodifiers", "ctrl+Return"});
        std::this_thread::sleep_for(300ms);
        tried = user.log().find("] report") != std::string::npos;
        if (!server && i == 5) break;
    }
    ::kill(next.child->pid(), SIGTERM);
    const testing_support::ChildRun run = next.child->finish();
    EXPECT_EQ(tried, server) << user.log() << run.err;
    EXPECT_NE(user.log().find("ended without quitting"), std::string::npos) << user.log();
}

TEST(DesktopSmallScreenChild, TheWindowFitsTheScreen) {
    if (!under_x()) GTEST_SKIP() << "runs under Xvfb, started by KavrikDesktop.OnASmallScreen";
    const User user{testing_support::fresh_dir("small-screen")};
    Launched l = launch(user, {});
    ASSERT_FALSE(l.window.empty()) << never_shown(l);
    // "Window 123\n  Position: 0,0 (screen: 0)\n  Geometry: 1024x700"
    const std::string geometry = xdotool({"getwindowgeometry", l.window});
    ::kill(l.child->pid(), SIGTERM);
    l.child->finish();
    const std::size_t at = geometry.find("Geometry: ");
    ASSERT_NE(at, std::string::npos) << geometry;
    int w = 0;
    int h = 0;
    ASSERT_EQ(std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &w, &h), 2) << geometry;
    EXPECT_LE(w, 1024) << geometry;
    EXPECT_LE(h, 600) << geometry;
    EXPECT_GE(w, 800) << "as wide as its smallest size allows";
}

void run_children(const std::string& filter, const std::string& screen) {
    testing_support::ChildOptions options;
    options.env = {{"KAVRIK_TEST_DESKTOP", "1"}};
    options.timeout = std::chrono::seconds(300);
    const testing_support::ChildRun run = testing_support::run_under_x(
        {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + filter}, options, screen);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("SKIPPED"), std::string::npos) << run.out;
}

TEST(KavrikDesktop, UnderX) { run_children("DesktopChild.*", "1600x1200"); }

TEST(KavrikDesktop, OnASmallScreen) { run_children("DesktopSmallScreenChild.*", "1024x600"); }

}  // namespace
