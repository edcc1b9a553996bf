// Cancel in the middle of an export, clicked in the built kavrik's window
// under Xvfb as a user clicks it: the photos already written stay whole,
// the rest are never begun, no temporary is left, and the run ends with
// its "Export canceled" notice (the window's picture shows it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/workers_support.hpp"
#include "decode/decode.hpp"
#include "support/child.hpp"
#include "support/sandbox.hpp"
#include "support/xdotool.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::xdotool;

constexpr int PHOTOS = 24;

bool under_x() { return std::getenv("KAVRIK_TEST_EXPORT_CANCEL") != nullptr; }

// The whole photos and the temporaries in a folder.
struct Written {
    std::vector<fs::path> photos, temporaries;
};
Written written_in(const fs::path& folder) {
    Written out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        (name.front() == '.' ? out.temporaries : out.photos).push_back(it->path());
    }
    return out;
}

// The log of that state folder, whatever its subfolder.
std::string log_in(const fs::path& state) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(state, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename() == "Kavrik.log") return testing_support::read_file(it->path());
    return {};
}

TEST(ExportCancelChild, CancelClickedInTheWindowStopsTheRest) {
    if (!under_x()) GTEST_SKIP() << "run by ExportWindow.CancelMidExport under a virtual X server";
    const fs::path dir = testing_support::fresh_dir("export-cancel");
    std::vector<std::string> args = {KAVRIK_EXE};
    // Photos large enough that the click falls in the middle of the run.
    workers_test::write_jpeg(dir / "big.jpg", 6000, 4000);
    for (int i = 0; i < PHOTOS; ++i) {
        const fs::path photo = dir / ("big" + std::to_string(10 + i) + ".jpg");
        fs::copy_file(dir / "big.jpg", photo);
        args.push_back(photo.string());
    }
    const fs::path out = dir / "out";
    fs::create_directories(out);
    testing_support::ChildOptions options;
    options.env = {{"KAVRIK_STATE", "select_all,export_tab=,export_folder=" + out.string() + ",export_now"},
                   {"KAVRIK_SCREENSHOT", (dir / "cancelled.png").string()},
                   {"KAVRIK_PREFERENCES", (dir / "preferences.toml").string()},
                   {"KAVRIK_SESSION", (dir / "session.toml").string()},
                   {"XDG_STATE_HOME", (dir / "state").string()}};
    options.unset = {"KAVRIK_SCALE", "KAVRIK_ZOOM", "KAVRIK_LANG"};
    options.timeout = std::chrono::seconds(300);
    auto child = testing_support::start_child(args, options);

    // The window, and the export under way: two photos written.
    std::string window;
    for (int i = 0; i < 3000 && (window.empty() || written_in(out).photos.size() < 2); ++i) {
        ASSERT_FALSE(child->ends_within(0ms)) << child->finish().err;
        if (window.empty()) {
            window = xdotool({"search", "--onlyvisible", "--pid", std::to_string(child->pid())});
            window = window.substr(0, window.find('\n'));
        }
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_FALSE(window.empty());
    const std::size_t before = written_in(out).photos.size();
    ASSERT_LT(before, std::size_t(PHOTOS)) << "the export ended before the click";
    // The button under the selection line, the presets and the result card
    // of a fresh 1400 × 900 window: "Cancel · 3 of 24" while the third photo
    // is written.
    xdotool({"mousemove", "--window", window, "1230", "352"});
    std::this_thread::sleep_for(100ms);
    xdotool({"click", "--window", window, "1"});

    // The picture waits for the run's end, then the window closes.
    const testing_support::ChildRun run = child->finish();
    ASSERT_EQ(run.status, 0) << run.err;
    const Written after = written_in(out);
    EXPECT_TRUE(after.temporaries.empty()) << after.temporaries.front();
    EXPECT_GE(after.photos.size(), before);
    EXPECT_LT(after.photos.size(), std::size_t(PHOTOS)) << "the rest were exported all the same";
    for (const fs::path& photo : after.photos) EXPECT_TRUE(decode::load(photo)) << photo.filename() << " is not whole";
    const std::string log = log_in(dir / "state");
    EXPECT_NE(log.find("export cancelled by the user"), std::string::npos) << log;
    EXPECT_NE(log.find("export finished: " + std::to_string(after.photos.size()) + " written, 0 failed, " +
                       std::to_string(PHOTOS) + " total (cancelled)"),
              std::string::npos)
        << log;
    EXPECT_TRUE(fs::exists(dir / "cancelled.png"));
}

TEST(ExportWindow, CancelMidExport) {
    testing_support::ChildOptions options;
    options.env = {{"KAVRIK_TEST_EXPORT_CANCEL", "1"}};
    options.timeout = std::chrono::seconds(400);
    const testing_support::ChildRun run = testing_support::run_under_x(
        {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=ExportCancelChild.*"}, options);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("SKIPPED"), std::string::npos) << run.out;
}

}  // namespace
