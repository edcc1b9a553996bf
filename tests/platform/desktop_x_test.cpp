// GTK is opened only when a dialog is first wanted: a real Open dialog under
// Xvfb opens without blocking its caller, answers once Escape closes it,
// and refuses a second picker meanwhile; a question GTK asks in a modal loop
// of its own lets the window's loop turn; the About dialog closes on Escape. The parent test starts this
// same binary under a virtual X server.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/desktop.hpp"
#include "platform/main_queue.hpp"
#include "support/child.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* TITLE = "Kavrik dialog check";

// Presses Escape on the window titled `title` until `done` holds: a key sent
// while GTK is still setting the window up can be lost. Meanwhile GTK's
// events are taken as the window's loop takes them. A dialog still open
// after a minute ends this run rather than leave it hanging.
bool escape_until(const std::string& title, const std::function<bool()>& done) {
    bool seen = false;
    const std::string command = "xdotool search --name '" + title + "' windowfocus %1 key Escape >/dev/null 2>&1";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto next_key = std::chrono::steady_clock::now();
    while (!done()) {
        platform::main_queue::poll();
        if (std::chrono::steady_clock::now() >= next_key) {
            if (std::system(command.c_str()) == 0) seen = true;
            next_key = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        }
        if (std::chrono::steady_clock::now() > give_up) {
            std::fprintf(stderr, "the dialog did not close\n");
            std::_Exit(3);
        }
        std::this_thread::sleep_for(platform::main_queue::POLL_PERIOD);
    }
    return seen;
}

TEST(DesktopChild, OpenDialogShowsAnswersLaterAndCancels) {
    if (std::getenv("KAVRIK_TEST_DIALOG") == nullptr) GTEST_SKIP() << "runs under Xvfb, started by Desktop.DialogUnderX";
    std::optional<std::optional<std::vector<fs::path>>> answer;
    platform::pick_files(TITLE, "Photos", {"jpg"}, std::nullopt, [&](auto picked) { answer = std::move(picked); });
    EXPECT_FALSE(answer) << "the call returns before the user has answered";
    EXPECT_TRUE(platform::dialog_open());
    EXPECT_TRUE(platform::main_queue::polling()) << "the window's loop takes GTK's events";

    // A second picker while one is open is refused at once.
    std::optional<std::optional<fs::path>> second;
    platform::pick_folder(TITLE, std::nullopt, [&](auto folder) { second = std::move(folder); });
    ASSERT_TRUE(second);
    EXPECT_FALSE(*second);

    EXPECT_TRUE(escape_until(TITLE, [&] { return answer.has_value(); })) << "the dialog never showed";
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer) << "Escape cancels";
    EXPECT_FALSE(platform::dialog_open());
    for (int i = 0; i < 100 && platform::main_queue::polling(); ++i) platform::main_queue::poll();
    EXPECT_FALSE(platform::main_queue::polling()) << "with no dialog the loop waits for its own events only";
}

std::string shell_out(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

TEST(DesktopChild, GtksOwnModalQuestionKeepsTheWindowTurning) {
    if (std::getenv("KAVRIK_TEST_DIALOG") == nullptr) GTEST_SKIP() << "runs under Xvfb, started by Desktop.DialogUnderX";
    const fs::path folder = testing_support::fresh_dir("overwrite");
    testing_support::write_file(folder / "exists.jpg", "x");
    std::atomic<int> turns = 0;
    platform::main_queue::set_turn([&] { ++turns; });
    std::optional<std::optional<fs::path>> answer;
    platform::pick_save(TITLE, folder, "exists.jpg", [&](auto path) { answer = std::move(path); });

    // Return accepts the proposed name; GTK asks whether to replace the file
    // in a modal loop of its own, which holds this thread; Return there
    // replaces it.
    std::atomic<bool> done = false;
    std::thread keys([&] {
        const std::string pid = std::to_string(::getpid());
        while (!done && turns == 0) {
            std::system(("xdotool search --name '" + std::string(TITLE) +
                         "' windowfocus %1 key Return >/dev/null 2>&1")
                            .c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        while (!done) {
            const std::string named = shell_out("xdotool search --name '" + std::string(TITLE) + "'");
            std::string all = shell_out("xdotool search --onlyvisible --pid " + pid);
            for (std::size_t at = 0; at < all.size();) {
                const std::size_t end = std::min(all.find('\n', at), all.size());
                const std::string id = all.substr(at, end - at);
                if (!id.empty() && named.find(id) == std::string::npos)
                    std::system(("xdotool windowfocus " + id + " key Return >/dev/null 2>&1").c_str());
                at = end + 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!answer && std::chrono::steady_clock::now() < give_up) {
        platform::main_queue::poll();
        std::this_thread::sleep_for(platform::main_queue::POLL_PERIOD);
    }
    done = true;
    keys.join();
    platform::main_queue::set_turn({});
    ASSERT_TRUE(answer) << "the save dialog never answered";
    EXPECT_EQ(*answer, folder / "exists.jpg");
    EXPECT_GT(turns, 0) << "the window's loop took no turn while GTK's question held the thread";
}

TEST(DesktopChild, AboutShowsBesideTheWindowAndEscapeClosesIt) {
    if (std::getenv("KAVRIK_TEST_DIALOG") == nullptr) GTEST_SKIP() << "runs under Xvfb, started by Desktop.DialogUnderX";
    static const std::uint8_t not_png[] = {1, 2, 3};
    platform::About about{"Dialog check", "1.0", "rights", "https://example.org", "text", not_png};
    platform::show_about(about);
    EXPECT_TRUE(platform::dialog_open());
    platform::show_about(about);  // the open one comes to the front
    EXPECT_TRUE(escape_until("About Dialog check", [] { return !platform::dialog_open(); }))
        << "the About dialog never showed";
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
    if (std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr)
        GTEST_SKIP() << "a display is set";
    // GTK cannot start: the pickers answer "nothing picked" at once.
    int answers = 0;
    platform::pick_files(TITLE, "Photos", {"jpg"}, std::nullopt, [&](auto picked) { answers += !picked; });
    platform::pick_folder(TITLE, std::nullopt, [&](auto folder) { answers += !folder; });
    EXPECT_EQ(answers, 2);
    EXPECT_FALSE(platform::dialog_open());
}

}  // namespace
