// Help, Settings and Report a Problem as windows of their own, driven with
// xdotool under a virtual X server, once with a window manager (openbox)
// and once without: each is a separate X window with its own title and
// keyboard, keeps its top edge when a tab changes its height, and closes
// with Escape, Ctrl+W or the window manager's close button while the
// program goes on. The parent tests start this same binary under Xvfb.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/document/session/session.hpp"
#include "support/child.hpp"
#include "support/sandbox.hpp"
#include "support/xdotool.hpp"
#include "two_photos_user.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::xdotool;

bool under_x() { return std::getenv("KAVRIK_TEST_SECONDARY_WINDOWS") != nullptr; }
bool with_manager() {
    const char* wm = std::getenv("KAVRIK_TEST_SECONDARY_WINDOWS");
    return wm != nullptr && std::string(wm) == "openbox";
}

bool installed(const std::string& program) {
    return testing_support::run_child({"sh", "-c", "command -v " + program}).status == 0;
}

// A user of their own with two photos; a.jpg selected, its grain amount 80.
using User = window_testing::TwoPhotosUser;

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

Geometry geometry(const std::string& window) {
    std::map<std::string, int> values;
    std::istringstream lines(xdotool({"getwindowgeometry", "--shell", window}));
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    }
    return {values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
}

// A kavrik window on the user's photos, up once its title names a.jpg.
struct Running {
    std::unique_ptr<testing_support::RunningChild> child;
    std::string pid;
    std::string window;

    Running(const User& user, const std::string& script) {
        child = testing_support::start_child({KAVRIK_EXE, (user.dir / "a.jpg").string(), (user.dir / "b.jpg").string()},
                                             user.options(script, std::chrono::seconds(120)));
        pid = std::to_string(child->pid());
        for (int i = 0; i < 600 && window.empty(); ++i) {
            if (child->ends_within(0ms)) return;
            const std::string found = named("a.jpg");
            if (!found.empty()) window = found;
            else std::this_thread::sleep_for(100ms);
        }
        std::this_thread::sleep_for(1500ms);
        focus(window);
    }
    // The program's visible window whose title contains `title` (empty: none).
    std::string named(const std::string& title) const {
        std::istringstream ids(xdotool({"search", "--onlyvisible", "--pid", pid}));
        for (std::string id; std::getline(ids, id);) {
            if (!id.empty() && xdotool({"getwindowname", id}).find(title) != std::string::npos) return id;
        }
        return {};
    }
    // Waits up to three seconds for a window titled exactly `title`.
    std::string await(const std::string& title) const {
        for (int i = 0; i < 30; ++i) {
            std::istringstream ids(xdotool({"search", "--onlyvisible", "--pid", pid}));
            for (std::string id; std::getline(ids, id);) {
                if (!id.empty() && xdotool({"getwindowname", id}) == title) return id;
            }
            std::this_thread::sleep_for(100ms);
        }
        return {};
    }
    bool gone(const std::string& title) const {
        for (int i = 0; i < 30; ++i) {
            if (named(title).empty()) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    void focus(const std::string& id) const {
        xdotool({with_manager() ? "windowactivate" : "windowfocus", "--sync", id});
        std::this_thread::sleep_for(400ms);
    }
    // Typed as a user types: to the window that has the keyboard.
    void key(const std::string& keys) const {
        xdotool({"key", "--clearmodifiers", keys});
        std::this_thread::sleep_for(400ms);
    }
    void click(const std::string& id, int x, int y) const {
        xdotool({"mousemove", "--window", id, std::to_string(x), std::to_string(y)});
        std::this_thread::sleep_for(200ms);
        xdotool({"click", "1"});
        std::this_thread::sleep_for(600ms);
    }
    // The red level of the window's pixel (x, y) as the screen shows it.
    int red(const std::string& id, int x, int y, const fs::path& dir) const {
        const fs::path shot = dir / ("shot-" + id + ".png");
        testing_support::run_child({"import", "-window", id, shot.string()});
        const std::string level =
            testing_support::run_child({"convert", shot.string(), "-format",
                                        "%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}.r+0.5)]",
                                        "info:"})
                .out;
        return level.empty() ? -1 : std::atoi(level.c_str());
    }
};

// The window manager of the run, when it asks for one, ended with the test.
struct Manager {
    std::unique_ptr<testing_support::RunningChild> child;
    Manager() {
        if (!with_manager()) return;
        testing_support::ChildOptions o;
        o.timeout = std::chrono::seconds(300);
        child = testing_support::start_child({"openbox", "--sm-disable"}, o);
        std::this_thread::sleep_for(1500ms);
    }
    ~Manager() {
        if (!child) return;
        ::kill(child->pid(), SIGTERM);
        child->finish();
    }
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;
};

void expect_untouched(const User& user, const std::string& what) {
    const app::session::Session kept = app::session::Session::from_text(testing_support::read_file(user.session()));
    std::vector<std::string> names;
    for (const app::session::Photo& p : kept.photos) names.push_back(p.path.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.jpg"})) << what << ": a photo was removed";
    ASSERT_FALSE(kept.photos.empty());
    EXPECT_EQ(kept.photos[0].params.amount, 80) << what << ": R reset the photo";
}

TEST(SecondaryWindowsChild, SettingsAndHelpAreWindowsOfTheirOwn) {
    if (!under_x()) GTEST_SKIP() << "run by SecondaryWindowsWindow.*";
    const Manager wm;
    User user(std::string("secondary-windows-") + (with_manager() ? "wm" : "bare"));
    Running kavrik(user, "select=0,set=0:amount=80");
    ASSERT_FALSE(kavrik.window.empty()) << kavrik.child->finish().err;

    kavrik.key("ctrl+comma");
    const std::string settings = kavrik.await("General");
    ASSERT_FALSE(settings.empty()) << "no window titled General";
    EXPECT_NE(settings, kavrik.window) << "Settings is drawn inside the main window";

    // Keys typed into Settings are its own: none reaches the photo behind.
    kavrik.key("r");
    kavrik.key("BackSpace");
    kavrik.key("1");
    EXPECT_NE(xdotool({"getwindowname", kavrik.window}).find("a.jpg"), std::string::npos);
    EXPECT_EQ(kavrik.named("General"), settings) << "a key closed or renamed Settings";

    // Asked for again from the main window, the open window comes to the
    // front with the keyboard; no second one opens.
    kavrik.focus(kavrik.window);
    kavrik.key("ctrl+comma");
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(xdotool({"getwindowfocus"}), settings) << "Settings did not come to the front";
    EXPECT_EQ(kavrik.named("General"), settings);

    // The Films tab makes the window taller or shorter, never moves its top.
    const Geometry before = geometry(settings);
    kavrik.click(settings, 240, 24);
    EXPECT_EQ(xdotool({"getwindowname", settings}), "Films") << "the click missed the Films tab";
    const Geometry after = geometry(settings);
    EXPECT_EQ(after.y, before.y) << "the top edge moved with the tab";
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.width, before.width);

    kavrik.key("Escape");
    EXPECT_TRUE(kavrik.gone("Films")) << "Escape left Settings open";

    // Ctrl+W with Help in front closes Help, not the program.
    kavrik.focus(kavrik.window);
    kavrik.key("shift+ctrl+slash");
    const std::string help = kavrik.await("Help");
    ASSERT_FALSE(help.empty()) << "no window titled Help";
    kavrik.key("ctrl+w");
    EXPECT_TRUE(kavrik.gone("Help")) << "Ctrl+W left Help open";
    EXPECT_FALSE(kavrik.child->ends_within(1000ms)) << "Ctrl+W in Help ended the program";
    EXPECT_FALSE(kavrik.named("a.jpg").empty());

    kavrik.focus(kavrik.window);
    kavrik.key("ctrl+q");
    ASSERT_EQ(kavrik.child->finish().status, 0);
    expect_untouched(user, "Settings in front");
}

// The window manager's close button closes Report a Problem as its own
// Cancel does; without a manager there is no such button.
TEST(SecondaryWindowsChild, TheManagersCloseButtonClosesReport) {
    if (!under_x()) GTEST_SKIP() << "run by SecondaryWindowsWindow.*";
    if (!with_manager()) GTEST_SKIP() << "no window manager, no close button";
    if (!installed("wmctrl")) GTEST_SKIP() << "wmctrl is not installed";
    const Manager wm;
    User user("secondary-windows-report");
    Running kavrik(user, "select=0,set=0:amount=80,report");
    ASSERT_FALSE(kavrik.window.empty()) << kavrik.child->finish().err;
    ASSERT_FALSE(kavrik.await("Report a Problem").empty()) << "no window titled Report a Problem";
    testing_support::run_child({"wmctrl", "-c", "Report a Problem"});
    EXPECT_TRUE(kavrik.gone("Report a Problem")) << "the close button left Report open";
    EXPECT_FALSE(kavrik.child->ends_within(1000ms)) << "closing Report ended the program";
    kavrik.focus(kavrik.window);
    kavrik.key("ctrl+q");
    ASSERT_EQ(kavrik.child->finish().status, 0);
}

// An alert raised while Help has the keyboard shows in Help, and moves to
// the main window when that comes to the front: the modal's dark backdrop
// lies over the window that shows it.
TEST(SecondaryWindowsChild, AnAlertShowsInTheWindowInFront) {
    if (!under_x()) GTEST_SKIP() << "run by SecondaryWindowsWindow.*";
    if (!installed("import") || !installed("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    const Manager wm;
    User user(std::string("secondary-windows-alert-") + (with_manager() ? "wm" : "bare"));
    Running kavrik(user, "select=0,help=start,error=Something went wrong");
    ASSERT_FALSE(kavrik.window.empty()) << kavrik.child->finish().err;
    const std::string help = kavrik.await("Help");
    ASSERT_FALSE(help.empty()) << "no window titled Help";
    kavrik.focus(help);
    std::this_thread::sleep_for(600ms);
    // Help's tab strip, and the main window's left edge beside Help.
    const int help_with = kavrik.red(help, 4, 4, user.dir);
    const int main_without = kavrik.red(kavrik.window, 6, 450, user.dir);

    kavrik.focus(kavrik.window);
    std::this_thread::sleep_for(600ms);
    const int help_without = kavrik.red(help, 4, 4, user.dir);
    const int main_with = kavrik.red(kavrik.window, 6, 450, user.dir);
    EXPECT_LT(help_with, help_without) << "the alert was not shown in Help while Help was in front";
    EXPECT_LT(main_with, main_without) << "the alert did not move to the main window";

    kavrik.key("Return");  // answers the alert
    kavrik.key("ctrl+q");
    ASSERT_EQ(kavrik.child->finish().status, 0);
}

void run_children(const std::string& manager) {
    testing_support::ChildOptions options;
    options.env = {{"KAVRIK_TEST_SECONDARY_WINDOWS", manager}};
    options.timeout = std::chrono::seconds(300);
    const testing_support::ChildRun run = testing_support::run_under_x(
        {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=SecondaryWindowsChild.*"}, options);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
}

TEST(SecondaryWindowsWindow, WithoutAWindowManager) { run_children("none"); }

TEST(SecondaryWindowsWindow, WithOpenbox) {
    if (!installed("openbox")) GTEST_SKIP() << "openbox is not installed (scripts/setup installs it)";
    run_children("openbox");
}

}  // namespace
