#include "platform/main_queue.hpp"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(MainQueue, PostsWakeTheLoopAndRunInOrderOnDrain) {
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
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    platform::main_queue::drain();
    EXPECT_EQ(order.size(), 3u);

    platform::main_queue::set_waker({});
    platform::main_queue::post([&order] { order.push_back(9); });  // no loop: it only waits
    EXPECT_EQ(wakes.load(), 3);
    platform::main_queue::drain();
    EXPECT_EQ(order.back(), 9);
}

}  // namespace
