// The watchdog in a real window loop (Xvfb): the main thread is held for
// 12 s inside a frame, and the log gets one hang line and one recovery line.
// The parent test starts this same binary under xvfb-run.
#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "diag/diag.hpp"
#include "diag/watchdog.hpp"
#include "support/child.hpp"
#include "support/sandbox.hpp"
#include "window/run.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Idles for a second and a half, is stuck in one frame for 12 s, idles
// three more seconds, then closes.
class Stall : public window::App {
public:
    void ui(window::Context& ctx) override {
        const auto now = Clock::now();
        if (!m_stalled && now - m_start > std::chrono::milliseconds(1500)) {
            m_stalled = true;
            std::this_thread::sleep_for(std::chrono::seconds(12));
            m_resumed = Clock::now();
        }
        if (m_stalled && Clock::now() - m_resumed > std::chrono::seconds(3)) ctx.close();
        ctx.request_repaint_after(0.5);
    }

private:
    Clock::time_point m_start = Clock::now();
    Clock::time_point m_resumed;
    bool m_stalled = false;
};

const char* x_dir() { return std::getenv("KAVRIK_TEST_X_DIR"); }

TEST(WatchdogChild, StuckFrame) {
    if (x_dir() == nullptr) GTEST_SKIP() << "runs under Xvfb, started by Watchdog.InARealWindow";
    diag::open_log(fs::path(x_dir()) / "Kavrik.log");
    diag::start_watchdog();
    window::Options options;
    options.persistence = false;
    auto end = window::run(options, [](window::CreationContext&) { return std::make_unique<Stall>(); });
    ASSERT_TRUE(end) << end.error();
    EXPECT_TRUE(end->created);
    diag::close_log();
}

TEST(Watchdog, InARealWindow) {
    fs::path dir = testing_support::fresh_dir("watchdog-x");
    testing_support::ChildOptions options;
    options.env = {{"KAVRIK_TEST_X_DIR", dir.string()}};
    options.timeout = std::chrono::seconds(120);
    std::vector<std::string> argv = {"xvfb-run", "-a", "", "--gtest_filter=WatchdogChild.*"};
    argv[2] = fs::read_symlink("/proc/self/exe").string();
    testing_support::ChildRun run;
    for (int attempt = 0; attempt < 3; ++attempt) {
        run = testing_support::run_child(argv, options);
        // Two xvfb-run -a started at once can pick the same display.
        if (run.status == 0 || run.err.find("Xvfb failed to start") == std::string::npos) break;
    }
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const std::string text = testing_support::read_file(dir / "Kavrik.log");
    auto count = [&](const char* pattern) {
        std::regex r(pattern);
        return std::distance(std::sregex_iterator(text.begin(), text.end(), r), std::sregex_iterator());
    };
    EXPECT_EQ(count(R"(HANG: the main thread has not responded for [56] s; export active: false \(0 left\), )"
                    R"(thumbnail jobs running: 0, loading a photo: false, photos with a problem: 0)"),
              1)
        << text;
    EXPECT_EQ(count(R"(the main thread responds again after about 1[1-3] s)"), 1) << text;
}

}  // namespace
