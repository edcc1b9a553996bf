// The side panel of the built kavrik under Xvfb, driven as a user drives it
// with xdotool: dragging Curve over three selected photos changes all three
// and one undo takes the drag back; "400" typed on the focused ISO rail and
// Enter sets ISO 400 on the selection; a paste over the selection is one
// edit; and a focus request opens the folded section of its row. The
// parent tests start this same binary under a virtual X server; the
// children start kavrik and drive it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "support/child.hpp"
#include "support/sandbox.hpp"
#include "support/xdotool.hpp"
#include "window/png.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path SAMPLE = fs::path(KAVRIK_TEST_DATA) / "sample" / "storm.jpg";
constexpr int WIDTH = 1400;      // the window at its first size
constexpr int PANEL = 340;       // the side panel's first width
constexpr int LABEL = 108;       // the label column of the rows
constexpr int MARGIN = 12;       // the body's margins
constexpr int VALUE = 54;        // the value cell at a row's right end

bool under_x() { return std::getenv("KAVRIK_TEST_PANEL") != nullptr; }

using testing_support::xdotool;

// Three copies of the sample in a fresh folder, a session file beside them,
// and the folders of a user of their own.
struct Folder {
    fs::path dir;
    std::vector<std::string> photos;

    explicit Folder(const std::string& name) : dir(testing_support::fresh_dir(name)) {
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) {
            fs::copy_file(SAMPLE, dir / n);
            photos.push_back((dir / n).string());
        }
    }
    fs::path session() const { return dir / "session.toml"; }
    std::string add() const { return "add=" + photos[0] + ";" + photos[1] + ";" + photos[2]; }

    testing_support::ChildOptions options(const std::string& script, std::optional<fs::path> shot) const {
        testing_support::ChildOptions o;
        const fs::path home = dir / "home";
        o.env = testing_support::home_env(home);
        o.env.insert(o.env.end(), {{"KAVRIK_SESSION", session().string()},
                 {"KAVRIK_PREFERENCES", (dir / "preferences.toml").string()},
                 {"KAVRIK_STATE", script}});
        if (shot) o.env.emplace_back("KAVRIK_SCREENSHOT", shot->string());
        o.unset = {"KAVRIK_ZOOM"};
        o.timeout = std::chrono::seconds(120);
        return o;
    }
};

// One setting of each photo in the session file, in list order ("curve",
// "iso" ...): the settings are kept as a text in which lines end in "\n".
std::vector<std::string> settings_of(const fs::path& session, const std::string& key) {
    const std::string text = testing_support::read_file(session);
    std::vector<std::string> out;
    const std::regex line("\\\\n" + key + " = ([^\\\\]+)\\\\n");
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) out.push_back((*it)[1]);
    return out;
}

// Waits until the session file holds `want` for every photo.
bool session_reaches(const fs::path& session, const std::string& key, const std::vector<std::string>& want) {
    for (int i = 0; i < 150; ++i) {
        if (settings_of(session, key) == want) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// A kavrik window and its X window, up once its title holds `title` (the
// selection the script makes: "3 photos", or one photo's name).
struct Running {
    std::unique_ptr<testing_support::RunningChild> child;
    std::string window;

    Running(const Folder& folder, const std::string& script, const std::string& title = "3 photos") {
        child = testing_support::start_child({KAVRIK_EXE}, folder.options(script, std::nullopt));
        const std::string pid = std::to_string(child->pid());
        for (int i = 0; i < 600; ++i) {
            if (child->ends_within(0ms)) return;
            std::string found = xdotool({"search", "--onlyvisible", "--pid", pid});
            found = found.substr(0, found.find('\n'));
            if (!found.empty() && xdotool({"getwindowname", found}).find(title) != std::string::npos) {
                window = found;
                break;
            }
            std::this_thread::sleep_for(100ms);
        }
        // The photos' first renders come in before anything is touched.
        std::this_thread::sleep_for(1500ms);
        xdotool({"windowfocus", "--sync", window});
    }
    void key(const std::string& keys) const { xdotool({"key", "--clearmodifiers", "--window", window, keys}); }
    void move(int x, int y) const {
        xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
        std::this_thread::sleep_for(40ms);
    }
    void quit() {
        if (!window.empty()) key("ctrl+q");
        child->finish();
    }
};

window::ColorImage shot_of(const Folder& folder, const std::string& script, const std::string& name) {
    const fs::path shot = folder.dir / name;
    const testing_support::ChildRun run = testing_support::run_child({KAVRIK_EXE}, folder.options(script, shot));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::string bytes = testing_support::read_file(shot);
    auto image = window::decode_png(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return image ? std::move(image).value() : window::ColorImage{};
}

bool light(const window::ColorImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= int(image.width) || y >= int(image.height)) return false;
    const std::uint8_t* p = image.pixel(std::uint32_t(x), std::uint32_t(y));
    const int lo = std::min({p[0], p[1], p[2]});
    const int hi = std::max({p[0], p[1], p[2]});
    return lo >= 170 && hi - lo < 14;
}

// The knobs of the panel's slider rails in a shot: light columns at least
// 13 points tall and about 7 wide, as (centre x, centre y), top down.
std::vector<std::pair<int, int>> knobs(const window::ColorImage& image) {
    std::vector<std::pair<int, int>> out;
    const int left = WIDTH - PANEL + MARGIN + LABEL;
    for (int x = left; x < WIDTH - MARGIN - VALUE; ++x) {
        for (int y = 40; y + 13 < int(image.height); ++y) {
            bool knob = true;
            for (int dy = 0; dy < 13 && knob; ++dy)
                knob = light(image, x, y + dy) && light(image, x + 3, y + dy) && light(image, x + 6, y + dy);
            if (!knob) continue;
            bool known = false;
            for (const auto& [kx, ky] : out) known = known || (std::abs(kx - x - 3) < 12 && std::abs(ky - y - 8) < 20);
            if (!known) out.emplace_back(x + 3, y + 8);
            y += 20;
        }
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return out;
}

TEST(PanelChild, DraggingCurveOverThreePhotosChangesAllThreeInOneUndoStep) {
    if (!under_x()) GTEST_SKIP() << "run by PanelWindow.UnderX";
    Folder folder("panel-drag");
    // Only the Film section is open: its Color knob stands at the rail's
    // right end, Curve's at the middle, Halation's and Expired's at the left.
    const std::string script = folder.add() + ",select=0+1+2,stock=portra400,noloupe,nolist,fold=negative+grain+print";
    const window::ColorImage image = shot_of(folder, script, "film.png");
    ASSERT_EQ(image.width, std::uint32_t(WIDTH));
    const int rail_left = WIDTH - PANEL + MARGIN + LABEL;
    const int rail_right = WIDTH - MARGIN - VALUE;
    const int middle = (rail_left + rail_right) / 2;
    std::optional<std::pair<int, int>> curve;
    for (const auto& k : knobs(image))
        if (!curve && std::abs(k.first - middle) < 25) curve = k;
    ASSERT_TRUE(curve) << "the Curve knob at the middle of its rail";
    fs::remove(folder.session());

    Running kavrik(folder, script);
    ASSERT_FALSE(kavrik.window.empty()) << kavrik.child->finish().err;
    kavrik.move(curve->first, curve->second);
    xdotool({"mousedown", "1"});
    for (int dx = 5; dx <= 40; dx += 5) kavrik.move(curve->first + dx, curve->second);
    xdotool({"mouseup", "1"});
    std::vector<std::string> dragged;
    for (int i = 0; i < 100; ++i) {
        dragged = settings_of(folder.session(), "curve");
        if (dragged.size() == 3 && dragged[0] != "50") break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(dragged.size(), 3u);
    EXPECT_NE(dragged[0], "50") << "the drag moved Curve";
    EXPECT_EQ(dragged[1], dragged[0]) << "every selected photo took the value";
    EXPECT_EQ(dragged[2], dragged[0]);

    // Once the drag has rested, one undo takes it back from all three.
    std::this_thread::sleep_for(1500ms);
    kavrik.key("ctrl+z");
    EXPECT_TRUE(session_reaches(folder.session(), "curve", {"50", "50", "50"}))
        << "one undo step: " << testing_support::read_file(folder.session());
    kavrik.quit();
}

TEST(PanelChild, FourHundredTypedOnTheFocusedIsoRailSetsIso400OnTheSelection) {
    if (!under_x()) GTEST_SKIP() << "run by PanelWindow.UnderX";
    Folder folder("panel-iso");
    Running kavrik(folder, folder.add() + ",select=0+1+2,stock=ektar100,noloupe,nolist,focus=iso");
    ASSERT_FALSE(kavrik.window.empty()) << kavrik.child->finish().err;
    xdotool({"type", "--window", kavrik.window, "--delay", "60", "400"});
    kavrik.key("Return");
    EXPECT_TRUE(session_reaches(folder.session(), "iso", {"400", "400", "400"}))
        << testing_support::read_file(folder.session());
    kavrik.quit();
}

TEST(PanelChild, APasteOverTheSelectionIsOneEdit) {
    if (!under_x()) GTEST_SKIP() << "run by PanelWindow.UnderX";
    Folder folder("panel-paste");
    Running kavrik(folder, folder.add() + ",select=0+1+2,stock=portra400,set=0:curve=80,select=0,noloupe",
                   "a.jpg");
    ASSERT_FALSE(kavrik.window.empty()) << kavrik.child->finish().err;
    kavrik.key("shift+ctrl+c");  // the primary photo's settings
    kavrik.key("ctrl+a");
    std::this_thread::sleep_for(300ms);
    kavrik.key("shift+ctrl+v");
    EXPECT_TRUE(session_reaches(folder.session(), "curve", {"80", "80", "80"}))
        << testing_support::read_file(folder.session());
    std::this_thread::sleep_for(1500ms);
    kavrik.key("ctrl+z");
    EXPECT_TRUE(session_reaches(folder.session(), "curve", {"80", "50", "50"}))
        << "one undo takes the paste back from every photo it reached: "
        << testing_support::read_file(folder.session());
    kavrik.quit();
}

// The panel's pixels that are not its fill, between two heights.
int drawn(const window::ColorImage& image, int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = WIDTH - PANEL + 2; x < WIDTH - 2; ++x) {
            const std::uint8_t* p = image.pixel(std::uint32_t(x), std::uint32_t(y));
            n += std::abs(int(p[0]) - 30) > 6;
        }
    }
    return n;
}

TEST(PanelChild, AFocusRequestForPushOpensTheFoldedNegativeSection) {
    if (!under_x()) GTEST_SKIP() << "run by PanelWindow.UnderX";
    Folder folder("panel-focus");
    const std::string folded =
        folder.add() + ",select=0,stock=portra400,noloupe,collapsed,fold=film+negative+grain+print";
    const window::ColorImage closed = shot_of(folder, folded, "folded.png");
    const window::ColorImage asked = shot_of(folder, folded + ",focus=push", "focus.png");
    ASSERT_EQ(closed.width, std::uint32_t(WIDTH));
    ASSERT_EQ(asked.width, std::uint32_t(WIDTH));
    // Under the five folded headers (Styles first) the panel is empty down to its foot;
    // the request opens the Negative section there.
    EXPECT_LT(drawn(closed, 330, 800), 50);
    EXPECT_GT(drawn(asked, 330, 800), 2000) << "the Negative section's rows";
}

void run_children(const std::string& filter) {
    testing_support::ChildOptions options;
    options.env = {{"KAVRIK_TEST_PANEL", "1"}};
    options.timeout = std::chrono::seconds(400);
    const testing_support::ChildRun run =
        testing_support::run_under_x({fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + filter}, options);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("SKIPPED"), std::string::npos) << run.out;
}

TEST(PanelWindow, UnderX) { run_children("PanelChild.*"); }

}  // namespace
