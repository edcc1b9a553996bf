// A window killed with SIGKILL in the middle of an export, under Xvfb:
// whatever moment the kill falls on, the export folder holds whole photos
// and hidden temporaries only, never an empty or a half-written photo.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/workers_support.hpp"
#include "decode/decode.hpp"
#include "support/child.hpp"
#include "support/kill_loop.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Errors end the walk without throwing, so a folder that cannot be opened gives an empty list.
std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
    return out;
}

// ExportWindow.KilledMidExport sets this variable for the process it starts; without it the child
// test skips itself.
bool under_x() { return std::getenv("KAVRIK_TEST_EXPORT_KILL") != nullptr; }

TEST(ExportKillChild, AKilledExportLeavesNoHalfWrittenPhoto) {
    if (!under_x()) GTEST_SKIP() << "run by ExportWindow.KilledMidExport under a virtual X server";
    const fs::path dir = testing_support::fresh_dir("export-kill");
    std::vector<std::string> args = {KAVRIK_EXE};
    // The photos are written once and serve all the rounds; only the output folder is made anew.
    for (int i = 0; i < 4; ++i) {
        const fs::path photo = dir / ("big" + std::to_string(i) + ".jpg");
        workers_test::write_jpeg(photo, 3000, 2000);
        args.push_back(photo.string());
    }
    const fs::path out = dir / "out";
    // Delays counted from the first file seen in the output folder, so that the kills land at
    // different stages of the export.
    const std::chrono::milliseconds after[] = {0ms, 60ms, 150ms, 300ms, 500ms, 800ms};
    int killed_mid = 0;
    for (std::size_t round = 0; round < std::size(after); ++round) {
        // Files left from the round before would end the wait for the first file at once and be
        // checked again as this round's.
        fs::remove_all(out);
        fs::create_directories(out);
        testing_support::ChildOptions options;
        options.env = {{"KAVRIK_STATE", "select_all,export_tab=,export_folder=" + out.string() + ",export_now"},
                       {"KAVRIK_SCREENSHOT", (dir / "shot.png").string()},
                       {"KAVRIK_PREFERENCES", (dir / "preferences.toml").string()},
                       {"KAVRIK_SESSION", (dir / "session.toml").string()}};
        options.timeout = std::chrono::seconds(120);
        auto child = testing_support::start_child(args, options);
        // The kill falls once the export has begun to write.
        for (int i = 0; i < 6000 && files_in(out).empty() && !child->ends_within(0ms); ++i) std::this_thread::sleep_for(10ms);
        // The wait above gives up after some 60 s (6000 steps of 10 ms) or when the window ends;
        // the round's own delay comes on top.
        std::this_thread::sleep_for(after[round]);
        // An export that ended before its kill is no failure: its files are checked all the same,
        // but the round does not count as killed.
        if (!child->ends_within(0ms)) {
            ++killed_mid;
            ASSERT_EQ(::kill(child->pid(), SIGKILL), 0);
        }
        // The status is ignored, as a killed child cannot end normally.
        child->finish();
        for (const fs::path& f : files_in(out)) {
            // A temporary may be cut at any byte; the files under other names have to decode.
            if (testing_support::kill::is_temporary(f)) continue;
            EXPECT_TRUE(decode::load(f)) << "round " << round << ": " << f.filename() << " is not a whole photo ("
                                         << fs::file_size(f) << " bytes)";
        }
    }
    // Without one kill during a run, the checks above would prove nothing about interrupted
    // exports.
    EXPECT_GT(killed_mid, 0) << "every export ended before its kill";
}

// Starts this same test binary again under a virtual X server, filtered down to the child test.
TEST(ExportWindow, KilledMidExport) {
    testing_support::ChildOptions options;
    options.env = {{"KAVRIK_TEST_EXPORT_KILL", "1"}};
    options.timeout = std::chrono::seconds(600);
    const testing_support::ChildRun run = testing_support::run_under_x(
        {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=ExportKillChild.*"}, options);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // A skipped test still exits with status 0, so the output is searched to make sure the child
    // test really ran.
    EXPECT_EQ(run.out.find("SKIPPED"), std::string::npos) << run.out;
}

}  // namespace
