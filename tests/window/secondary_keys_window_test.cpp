// The built kavrik under Xvfb, keys typed with xdotool: while Help, Settings
// or Report a Problem is in front, Backspace and R are that window's and
// neither remove nor reset the photo behind it; with the main window in
// front they do. The parent test starts this same binary under a virtual X
// server; the children start kavrik and drive it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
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

bool under_x() { return std::getenv("KAVRIK_TEST_SECONDARY_KEYS") != nullptr; }

// A user of their own with two photos; a.jpg selected, its grain amount 80.
using User = window_testing::TwoPhotosUser;

// A kavrik window on the user's photos, up once its title names a.jpg.
struct Running {
    std::unique_ptr<testing_support::RunningChild> child;
    std::string window;

    Running(const User& user, const std::string& script) {
        child = testing_support::start_child({KAVRIK_EXE, (user.dir / "a.jpg").string(), (user.dir / "b.jpg").string()},
                                             user.options(script, std::chrono::seconds(90)));
        const std::string pid = std::to_string(child->pid());
        for (int i = 0; i < 600 && window.empty(); ++i) {
            if (child->ends_within(0ms)) return;
            // The main window among the program's (Report a Problem may open first).
            std::istringstream found(xdotool({"search", "--onlyvisible", "--pid", pid}));
            for (std::string id; std::getline(found, id) && window.empty();) {
                if (!id.empty() && xdotool({"getwindowname", id}).find("a.jpg") != std::string::npos) window = id;
            }
            if (window.empty()) std::this_thread::sleep_for(100ms);
        }
        std::this_thread::sleep_for(1500ms);
        xdotool({"windowfocus", "--sync", window});
    }
    // Typed as a user types: to the window that has the keyboard.
    void key(const std::string& keys) const {
        xdotool({"key", "--clearmodifiers", keys});
        std::this_thread::sleep_for(400ms);
    }
    void click(const std::string& in, int x, int y) const {
        xdotool({"mousemove", "--window", in, std::to_string(x), std::to_string(y)});
        std::this_thread::sleep_for(200ms);
        xdotool({"click", "1"});
        std::this_thread::sleep_for(400ms);
    }
};

TEST(SecondaryKeysChild, TheWindowInFrontTakesTheKeys) {
    if (!under_x()) GTEST_SKIP() << "run by SecondaryKeysWindow.UnderX";
    struct Case {
        const char* name;
        std::string script;                     // after the photo's own steps
        std::vector<std::string> open_keys;     // how the user brings the window up
        bool click_report = false;              // a click on Report's left edge, off its text field
        bool main_in_front = false;             // the control: nothing opened
    };
    const std::vector<Case> cases = {
        {"Help", "", {"shift+ctrl+slash"}},
        {"Settings", "", {"ctrl+comma"}},
        // The report's text field takes the keyboard when it opens; the
        // click leaves the field but stays in the window.
        {"Report a Problem", ",report", {}, true},
        {"the main window", "", {}, false, true},
    };
    for (const Case& c : cases) {
        User user(std::string("secondary-keys-") + std::to_string(&c - cases.data()));
        Running kavrik(user, "select=0,set=0:amount=80" + c.script);
        ASSERT_FALSE(kavrik.window.empty()) << c.name << ": " << kavrik.child->finish().err;
        for (const std::string& k : c.open_keys) kavrik.key(k);
        // Report a Problem is a window of its own; its left edge is off the form.
        if (c.click_report) {
            const std::string pid = std::to_string(kavrik.child->pid());
            const std::string report = xdotool({"search", "--all", "--onlyvisible", "--pid", pid, "--name", "^Report a Problem$"});
            ASSERT_FALSE(report.empty()) << "no Report a Problem window";
            // Without a window manager a click moves no focus: the window
            // is given it as a manager would on the click.
            const std::string id = report.substr(0, report.find('\n'));
            xdotool({"windowfocus", "--sync", id});
            kavrik.click(id, 4, 120);
        }
        std::this_thread::sleep_for(600ms);
        kavrik.key("BackSpace");
        kavrik.key("r");
        const std::string title = xdotool({"getwindowname", kavrik.window});
        // Ctrl+Q is the program's from any of its windows.
        kavrik.key("ctrl+q");
        ASSERT_EQ(kavrik.child->finish().status, 0) << c.name;

        const app::session::Session kept = app::session::Session::from_text(testing_support::read_file(user.session()));
        std::vector<std::string> names;
        for (const app::session::Photo& p : kept.photos) names.push_back(p.path.filename().string());
        if (c.main_in_front) {
            EXPECT_EQ(names, std::vector<std::string>{"b.jpg"}) << c.name << ": Backspace removes the photo";
            EXPECT_NE(title.find("b.jpg"), std::string::npos) << title;
            continue;
        }
        EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.jpg"})) << c.name << ": a photo was removed";
        EXPECT_NE(title.find("a.jpg"), std::string::npos) << c.name << ": " << title;
        ASSERT_FALSE(kept.photos.empty());
        EXPECT_EQ(kept.photos[0].params.amount, 80) << c.name << ": R reset the photo";
    }
}

TEST(SecondaryKeysWindow, UnderX) {
    testing_support::ChildOptions options;
    options.env = {{"KAVRIK_TEST_SECONDARY_KEYS", "1"}};
    options.timeout = std::chrono::seconds(300);
    const testing_support::ChildRun run = testing_support::run_under_x(
        {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=SecondaryKeysChild.*"}, options);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("SKIPPED"), std::string::npos) << run.out;
}

}  // namespace
