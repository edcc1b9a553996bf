/*
 * Checks that a RepaintState shared by its Repainter handles holds one pending deadline, calls its
 * wake callback only when that deadline appears or moves earlier, and is emptied once take_due
 * succeeds.
 */
#include "window/repaint.hpp"

#include <atomic>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

namespace window {
namespace {

TEST(Repaint, TheEarliestRequestStandsAndOnlyAnEarlierOneWakes) {
    std::atomic<int> wakes{0};
    auto state = std::make_shared<RepaintState>([&] { ++wakes; });
    Repainter r(state);
    r.request_after(10.0);
    EXPECT_EQ(wakes, 1);
    r.request_after(20.0);
    EXPECT_EQ(wakes, 1) << "a later request changes nothing";
    auto now = Clock::now();
    EXPECT_FALSE(state->take_due(now)) << "not due yet, and kept";
    ASSERT_TRUE(state->peek());
    // The deadline was set just before now was read, so it lies slightly under 10 s ahead; 9
    // leaves a second of slack.
    EXPECT_GT(*state->peek(), now + std::chrono::seconds(9));
    r.request();
    EXPECT_EQ(wakes, 2);
    // Needs a fresh clock reading, since the request was made after now was taken.
    EXPECT_TRUE(state->take_due(Clock::now()));
    EXPECT_FALSE(state->peek());
}

TEST(Repaint, OddDelaysMeanNow) {
    auto state = std::make_shared<RepaintState>(nullptr);
    Repainter r(state);
    r.request_after(std::nan(""));
    EXPECT_TRUE(state->take_due(Clock::now()));
    r.request_after(-5.0);
    EXPECT_TRUE(state->take_due(Clock::now()));
    // The slot is empty again here, so peek can only show this request.
    r.request_after(1e300);  // far away, without overflowing the clock
    ASSERT_TRUE(state->peek());
    EXPECT_GT(*state->peek(), Clock::now());
}

TEST(Repaint, AnyThreadMayAsk) {
    std::atomic<int> wakes{0};
    auto state = std::make_shared<RepaintState>([&] { ++wakes; });
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([r = Repainter(state)] {
            for (int j = 0; j < 100; ++j) r.request_after(0.5);
        });
    }
    for (auto& t : threads) t.join();
    // Up to 800 requests race and a later one may carry an earlier deadline, so only the minimum
    // is certain.
    EXPECT_GE(wakes, 1);
    EXPECT_TRUE(state->peek());
    Repainter nobody;
    nobody.request();  // a default handle asks nobody, and is harmless
}

}  // namespace
}  // namespace window
