// GTK is opened only when a dialog is first wanted: a real Open dialog under
// Xvfb shows its title and closes on Escape. The parent test starts this
// same binary under a virtual X server.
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
    // Waits for the dialog's window, gives it the focus and presses Escape.
    int pressed = -1;
    std::thread closer([&] {
        const std::string command = std::string("timeout 30 xdotool search --sync --name '") + TITLE +
                                    "' windowfocus --sync %1 key Escape";
        pressed = std::system(command.c_str());
    });
    const auto picked = platform::pick_files(TITLE, "Photos", {"jpg"}, std::nullopt);
    closer.join();
    EXPECT_EQ(pressed, 0) << "the dialog never showed";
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
