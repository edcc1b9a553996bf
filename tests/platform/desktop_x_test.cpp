// GTK is opened only when a dialog is first wanted: a real Open dialog under
// Xvfb shows its title and closes on Escape. The parent test starts this
// same binary under a virtual X server.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/desktop.hpp"
#include "support/child.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* TITLE = "Kavrik dialog check";

TEST(DesktopChild, OpenDialogShowsAndCancels) {
    if (std::getenv("KAVRIK_TEST_DIALOG") == nullptr) GTEST_SKIP() << "runs under Xvfb, started by Desktop.DialogUnderX";
    // Presses Escape on the dialog's window until the dialog returns: a key
    // sent while GTK is still setting the window up can be lost. A dialog
    // still open after a minute ends this run rather than leave it hanging.
    std::atomic<bool> returned = false;
    std::atomic<bool> seen = false;
    std::thread closer([&] {
        const std::string command =
            std::string("xdotool search --name '") + TITLE + "' windowfocus %1 key Escape >/dev/null 2>&1";
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!returned) {
            if (std::system(command.c_str()) == 0) seen = true;
            if (std::chrono::steady_clock::now() > give_up) {
                std::fprintf(stderr, "the dialog did not close\n");
                std::_Exit(3);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    });
    const auto picked = platform::pick_files(TITLE, "Photos", {"jpg"}, std::nullopt);
    returned = true;
    closer.join();
    EXPECT_TRUE(seen) << "the dialog never showed";
    EXPECT_FALSE(picked.has_value());
}

TEST(Desktop, DialogUnderX) {
    testing_support::ChildOptions options;
    options.env = {{"KAVRIK_TEST_DIALOG", "1"}};
    options.timeout = std::chrono::seconds(90);
    const testing_support::ChildRun run = testing_support::run_under_x(
        {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=DesktopChild.*"}, options);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("SKIPPED"), std::string::npos) << run.out;
}

TEST(Desktop, NoDialogWithoutADisplay) {
    // GTK cannot start: the pickers answer "nothing picked" instead of failing.
    if (std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr)
        GTEST_SKIP() << "a display is set";
    EXPECT_FALSE(platform::pick_files(TITLE, "Photos", {"jpg"}, std::nullopt).has_value());
    EXPECT_FALSE(platform::pick_folder(TITLE, std::nullopt).has_value());
}

}  // namespace
