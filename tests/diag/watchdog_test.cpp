/*
 * Drives the hang detector in two ways: play() steps a diag::Watch by hand with computed times,
 * and the last case runs the real thread against the clock. A step posts a closure to the main
 * thread's queue, and whether that closure has run by a later step shows if the main thread still
 * answers. A line comes back when a hang is noticed and when it ends, so the tests compare the
 * collected lines. The counters quoted in a hang line are global and must be idle again for the
 * last case.
 */
#include "diag/watchdog.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "diag/diag.hpp"
#include "support/sandbox.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = diag::Watch::Clock;

// A stand-in for the main thread's queue: closures wait until run_all().
struct FakeMain {
    std::deque<std::function<void()>> queue;
    diag::PostToMain post() {
        // Holds a pointer to this object, so the poster must not outlive it.
        return [this](std::function<void()> work) { queue.push_back(std::move(work)); };
    }
    void run_all() {
        while (!queue.empty()) {
            // Taken off the queue before it runs, so a closure that posts another one does not
            // disturb the one being run.
            auto work = std::move(queue.front());
            queue.pop_front();
            work();
        }
    }
};

// Plays ticks one second apart; at each tick the main thread answers unless
// `blocked(second)` says it is stuck. Gives the lines logged.
std::vector<std::string> play(int seconds, const std::function<bool(int)>& blocked) {
    FakeMain main;
    diag::Watch watch;
    const Clock::time_point start = Clock::now();
    watch.since = start;
    std::vector<std::string> lines;
    for (int s = 0; s <= seconds; ++s) {
        // The main thread answers before the watch steps, so a closure posted at one tick runs at
        // the next tick at the earliest.
        if (!blocked(s)) main.run_all();
        if (auto line = watch.step(start + std::chrono::seconds(s), main.post())) lines.push_back(*line);
        // While the main thread is stuck the watch must not post again, or a long hang would pile
        // up closures.
        EXPECT_LE(main.queue.size(), 1u) << "at most one closure waits";
    }
    return lines;
}

bool hang_line(const std::string& line, int seconds) {
    // Searching backwards from position 0 tests for a prefix, which leaves the counters after the
    // semicolon out of the comparison.
    return line.rfind("HANG: the main thread has not responded for " + std::to_string(seconds) + " s; ", 0) == 0;
}

TEST(Watchdog, ShortBusySpellsAreNotHangs) {
    // The closure posted at 3 runs at 7. At tick 6 it has waited only 3 s, below the 5 s that make
    // a hang.
    auto lines = play(20, [](int s) { return s >= 4 && s < 7; });
    EXPECT_TRUE(lines.empty()) << lines.front();
}

TEST(Watchdog, OneHangGivesOneLineAndOneRecovery) {
    // Blocked from second 3 to 15: the closure posted at 2 runs at 15.
    auto lines = play(25, [](int s) { return s >= 3 && s < 15; });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(hang_line(lines[0], 5)) << lines[0];
    // 13 s is counted from the unanswered post, 15 - 2, not from the first blocked second.
    EXPECT_EQ(lines[1], "the main thread responds again after about 13 s");
}

TEST(Watchdog, TwoHangsGiveTwoPairs) {
    // The closures posted at 2 and 19 run at 11 and 30, which gives 9 s and 11 s. The second pair
    // shows that a recovery arms the watch again.
    auto lines = play(40, [](int s) { return (s >= 3 && s < 11) || (s >= 20 && s < 30); });
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(hang_line(lines[0], 5));
    EXPECT_EQ(lines[1], "the main thread responds again after about 9 s");
    EXPECT_TRUE(hang_line(lines[2], 5));
    EXPECT_EQ(lines[3], "the main thread responds again after about 11 s");
}

TEST(Watchdog, HangLineShowsTheCounters) {
    diag::EXPORTING = true;
    diag::EXPORT_LEFT = 3;
    diag::THUMBS_RUNNING = 2;
    diag::LOADING = true;
    diag::PHOTOS_WITH_PROBLEM = 1;
    // The closure posted at 0 never runs, so the hang is reported at 5 and the run ends at 8 with
    // no recovery line.
    auto lines = play(8, [](int s) { return s >= 1; });
    // Reset before the ASSERT, which would leave the test early and the counters set.
    diag::EXPORTING = false;
    diag::EXPORT_LEFT = 0;
    diag::THUMBS_RUNNING = 0;
    diag::LOADING = false;
    diag::PHOTOS_WITH_PROBLEM = 0;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "HANG: the main thread has not responded for 5 s; export active: true (3 left), thumbnail jobs "
              "running: 2, loading a photo: true, photos with a problem: 1");
}

// The real thread against a main thread that blocks for 12 s.
TEST(Watchdog, RealThreadLogsOneHangAndOneRecovery) {
    std::filesystem::path path = testing_support::fresh_dir("watchdog") / "Kavrik.log";
    diag::open_log(path);

    struct Queue {
        std::mutex mutex;
        std::condition_variable posted;
        std::deque<std::function<void()>> items;
    };
    // The thread lives on after the test: it keeps its own share.
    auto queue = std::make_shared<Queue>();
    // Called on the watchdog's thread, hence the lock around the queue.
    ASSERT_TRUE(diag::spawn_watchdog([queue](std::function<void()> work) {
        std::lock_guard lock(queue->mutex);
        queue->items.push_back(std::move(work));
        queue->posted.notify_one();
    }));
    auto drain_for = [&](std::chrono::milliseconds how_long) {
        const auto end = Clock::now() + how_long;
        std::unique_lock lock(queue->mutex);
        while (Clock::now() < end) {
            queue->posted.wait_until(lock, end, [&] { return !queue->items.empty(); });
            while (!queue->items.empty()) {
                auto work = std::move(queue->items.front());
                queue->items.pop_front();
                // Runs with the mutex held, so a closure that posted from here would block itself.
                work();
            }
        }
    };
    // Lets the watchdog get answers first, so the hang starts from a responsive state.
    drain_for(1500ms);
    std::this_thread::sleep_for(12s);  // the main thread is stuck
    drain_for(2500ms);
    // The watchdog thread goes on, but with the log closed its later lines are dropped.
    diag::close_log();

    std::string text = testing_support::read_file(path);
    // The real ticks do not line up with the start of the sleep, so the reported seconds may be
    // off by one here and in the recovery line.
    std::regex hang(R"(HANG: the main thread has not responded for ([56]) s; export active: false \(0 left\))");
    std::regex back(R"(the main thread responds again after about (1[1-3]) s)");
    auto count = [&](const std::regex& r) {
        return std::distance(std::sregex_iterator(text.begin(), text.end(), r), std::sregex_iterator());
    };
    EXPECT_EQ(count(hang), 1) << text;
    EXPECT_EQ(count(back), 1) << text;
}

}  // namespace
