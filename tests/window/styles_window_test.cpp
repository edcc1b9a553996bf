// The styles list of the built kavrik under Xvfb, driven as a user drives it
// with xdotool: a style saved from the window is listed by `kavrik --styles`
// and gives the same pixels through `kavrik --render --style` as the
// settings it was saved from; and a window killed at any moment of a rename
// leaves the style under exactly one of its two names. The parent tests
// start this same binary under a virtual X server; the children start
// kavrik and drive it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "decode/decode.hpp"
#include "film/params.hpp"
#include "style/library.hpp"
#include "support/child.hpp"
#include "support/sandbox.hpp"
#include "support/xdotool.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::xdotool;

const fs::path SAMPLE = fs::path(KAVRIK_TEST_DATA) / "sample" / "storm.jpg";

bool under_x() { return std::getenv("KAVRIK_TEST_STYLES") != nullptr; }

// A user of their own with a styles folder and a copy of the sample.
struct User {
    fs::path dir;
    fs::path photo;
    explicit User(const std::string& name) : dir(testing_support::fresh_dir(name)), photo(dir / "a.jpg") {
        fs::copy_file(SAMPLE, photo);
        fs::create_directories(styles());
    }
    fs::path styles() const { return dir / "Styles"; }
    testing_support::ChildOptions options(const std::string& script = "") const {
        testing_support::ChildOptions o;
        const fs::path home = dir / "home";
        o.env = testing_support::home_env(home);
        o.env.insert(o.env.end(), {{"KAVRIK_SESSION", (dir / "session.toml").string()},
                 {"KAVRIK_PREFERENCES", (dir / "preferences.toml").string()},
                 {"KAVRIK_STYLES_DIR", styles().string()},
                 {"KAVRIK_STATE", script}});
        o.unset = {"KAVRIK_ZOOM", "KAVRIK_SCREENSHOT"};
        o.timeout = std::chrono::seconds(120);
        return o;
    }
    std::vector<std::string> style_names() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (fs::directory_iterator it(styles(), ec), end; !ec && it != end; it.increment(ec))
            if (style::is_style_file(it->path())) out.push_back(it->path().stem().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// A kavrik window on the user's photo, up once its title names the photo.
struct Running {
    std::unique_ptr<testing_support::RunningChild> child;
    std::string window;

    Running(const User& user, const std::string& script) {
        child = testing_support::start_child({KAVRIK_EXE, user.photo.string()}, user.options(script));
        const std::string pid = std::to_string(child->pid());
        for (int i = 0; i < 600 && window.empty(); ++i) {
            if (child->ends_within(0ms)) return;
            std::string found = xdotool({"search", "--onlyvisible", "--pid", pid});
            found = found.substr(0, found.find('\n'));
            if (!found.empty() && xdotool({"getwindowname", found}).find("a.jpg") != std::string::npos) window = found;
            else std::this_thread::sleep_for(100ms);
        }
        std::this_thread::sleep_for(1500ms);
        xdotool({"windowfocus", "--sync", window});
    }
    void key(const std::string& keys) const { xdotool({"key", "--clearmodifiers", "--window", window, keys}); }
    void type(const std::string& text) const { xdotool({"type", "--delay", "30", "--window", window, text}); }
};

bool appears(const fs::path& file) {
    for (int i = 0; i < 100; ++i) {
        if (fs::exists(file)) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

TEST(StylesChild, AStyleSavedInTheWindowIsListedAndRendersAsItsSettings) {
    if (!under_x()) GTEST_SKIP() << "run by StylesWindow.UnderX";
    User user("styles-saved");
    Running kavrik(user, "select=0,stock=trix400,set=0:amount=80,set=0:curve=70,save=Mine");
    ASSERT_FALSE(kavrik.window.empty()) << kavrik.child->finish().err;
    kavrik.key("Return");  // the sheet's Save
    ASSERT_TRUE(appears(user.styles() / "Mine.kvstyle")) << "the Save as Style sheet saved nothing";
    kavrik.key("ctrl+q");
    EXPECT_EQ(kavrik.child->finish().status, 0);

    const testing_support::ChildRun listed = testing_support::run_child({KAVRIK_EXE, "--styles"}, user.options());
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("\"Mine\""), std::string::npos) << listed.out;

    const fs::path styled = user.dir / "styled.tif", plain = user.dir / "plain.tif";
    const testing_support::ChildRun a = testing_support::run_child(
        {KAVRIK_EXE, "--render", user.photo.string(), styled.string(), "--style", "Mine", "grain_seed=7"}, user.options());
    ASSERT_EQ(a.status, 0) << a.err;
    const testing_support::ChildRun b = testing_support::run_child(
        {KAVRIK_EXE, "--render", user.photo.string(), plain.string(), "trix400", "amount=80", "curve=70", "grain_seed=7"},
        user.options());
    ASSERT_EQ(b.status, 0) << b.err;
    auto one = decode::load(styled);
    auto two = decode::load(plain);
    ASSERT_TRUE(one && two);
    ASSERT_EQ(one->width, two->width);
    EXPECT_TRUE(one->data == two->data) << "the style renders as the settings it was saved from";
}

TEST(StylesChild, AKillDuringARenameLeavesTheStyleUnderOneName) {
    if (!under_x()) GTEST_SKIP() << "run by StylesWindow.UnderX";
    User user("styles-kill");
    film::params::FilmParams look = film::params::FilmParams::defaults_for(film::stock::Stock::Portra400);
    look.amount = 33;
    {
        style::library::Library lib = style::library::Library::open(user.styles());
        ASSERT_TRUE(lib.save(style::Style::capture(look, "Warm", std::vector{style::Group::Grain}), false));
    }
    const std::string text = testing_support::read_file(user.styles() / "Warm.kvstyle");
    std::mt19937 random(7);
    int renamed = 0;
    for (int round = 0; round < 6; ++round) {
        const std::vector<std::string> before = user.style_names();
        ASSERT_EQ(before.size(), 1u);
        const std::string from = before.front(), to = from == "Warm" ? "Cold" : "Warm";
        Running kavrik(user, "rename=" + from);
        ASSERT_FALSE(kavrik.window.empty()) << kavrik.child->finish().err;
        kavrik.type(to);
        kavrik.key("Return");  // the field lets go: the rename happens
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 60)(random)));
        // The last round lets the rename through first, so the rounds hold one
        // that did even where a busy machine is slow to act on the key.
        if (round == 5 && renamed == 0) {
            const auto until = std::chrono::steady_clock::now() + 20s;
            while (user.style_names() != std::vector{to} && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(20ms);
        }
        ::kill(kavrik.child->pid(), SIGKILL);
        kavrik.child->finish();

        const std::vector<std::string> after = user.style_names();
        ASSERT_EQ(after.size(), 1u) << "round " << round;
        EXPECT_TRUE(after.front() == from || after.front() == to) << after.front();
        renamed += after.front() == to;
        const style::library::Library lib = style::library::Library::open(user.styles());
        ASSERT_EQ(lib.entries.size(), 1u);
        EXPECT_TRUE(lib.problems.empty());
        EXPECT_TRUE(lib.entries.front().style.same_content(
            style::Style::parse(text).value().style)) << "the style kept its settings";
    }
    EXPECT_GT(renamed, 0) << "no rename got through before the kill";
}

TEST(StylesWindow, UnderX) {
    testing_support::ChildOptions options;
    options.env = {{"KAVRIK_TEST_STYLES", "1"}};
    options.timeout = std::chrono::seconds(400);
    const testing_support::ChildRun run = testing_support::run_under_x(
        {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=StylesChild.*"}, options);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("SKIPPED"), std::string::npos) << run.out;
}

}  // namespace
