/*
 * Checks the queue that carries work from other threads to the window's loop, and the poll and
 * turn hooks beside it. The hooks are global and capture locals of each test, so each test clears
 * them again before it returns.
 */
#include "platform/main_queue.hpp"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(MainQueue, PostsWakeTheLoopAndRunInOrderOnDrain) {
    // Atomic because the waker runs on the thread that posts, not on the one that drains.
    std::atomic<int> wakes{0};
    platform::main_queue::set_waker([&] { ++wakes; });
    std::vector<int> order;
    std::thread other([&] {
        for (int i = 0; i < 3; ++i) platform::main_queue::post([&order, i] { order.push_back(i); });
    });
    other.join();
    EXPECT_EQ(wakes.load(), 3);
    EXPECT_TRUE(order.empty()) << "nothing runs before the loop drains";
    platform::main_queue::drain();
    // The second drain below must find an empty queue, or the three entries would be added again.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    platform::main_queue::drain();
    EXPECT_EQ(order.size(), 3u);

    platform::main_queue::set_waker({});
    platform::main_queue::post([&order] { order.push_back(9); });  // no loop: it only waits
    EXPECT_EQ(wakes.load(), 3);
    platform::main_queue::drain();
    EXPECT_EQ(order.back(), 9);
}

TEST(MainQueue, APollRunsUntilItClearsItself) {
    int wakes = 0;
    platform::main_queue::set_waker([&] { ++wakes; });
    int polls = 0;
    platform::main_queue::set_poll([&] {
        // The third run is the last: a poll may end itself while it runs.
        if (++polls == 3) platform::main_queue::set_poll({});
    });
    EXPECT_EQ(wakes, 1) << "an idle loop learns of the poll at once";
    EXPECT_TRUE(platform::main_queue::polling());
    // Five calls, but the poll removes itself during the third, so the last two do nothing.
    for (int i = 0; i < 5; ++i) platform::main_queue::poll();
    EXPECT_EQ(polls, 3);
    EXPECT_FALSE(platform::main_queue::polling());
    platform::main_queue::set_waker({});

    int turns = 0;
    platform::main_queue::turn();  // no loop: nothing
    platform::main_queue::set_turn([&] { ++turns; });
    platform::main_queue::turn();
    platform::main_queue::set_turn({});
    platform::main_queue::turn();
    EXPECT_EQ(turns, 1);
}

}  // namespace
