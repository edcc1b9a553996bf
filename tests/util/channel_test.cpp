/*
 * Exercises a channel with many senders and one receiver: order kept per sender, sends refused
 * after the receiver goes, and a blocked receiver released when the senders go. Hanging up happens
 * by destruction, so the tests move an endpoint into a short-lived local to drop it at a chosen
 * moment.
 */
#include "util/channel.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(Channel, ManySendersInOrderThenTheEnd) {
    auto [tx, rx] = util::channel<int>();
    constexpr int PER_SENDER = 1000;
    std::vector<std::thread> senders;
    for (int k = 0; k < 4; ++k) {
        senders.emplace_back([tx = tx, k] {
            for (int i = 0; i < PER_SENDER; ++i) EXPECT_TRUE(tx.send(k * PER_SENDER + i));
        });
    }
    { auto gone = std::move(tx); }  // the first sender goes; the copies remain
    // Starts at -1 so that sender 0's first value, 0, passes the strict comparison.
    std::vector<int> last(4, -1);
    int received = 0;
    // Ends only once the senders' copies in the threads are destroyed; a sender still held here
    // would keep this loop waiting for good.
    while (auto v = rx.recv()) {
        // The value names its sender: 2005 is item 5 of sender 2.
        const int k = *v / PER_SENDER;
        EXPECT_GT(*v, last[static_cast<std::size_t>(k)]) << "each sender's values arrive in order";
        last[static_cast<std::size_t>(k)] = *v;
        ++received;
    }
    for (auto& t : senders) t.join();
    EXPECT_EQ(received, 4 * PER_SENDER);
    EXPECT_TRUE(rx.disconnected());
    util::RecvStatus status = util::RecvStatus::Value;
    EXPECT_EQ(rx.try_recv(&status), std::nullopt);
    EXPECT_EQ(status, util::RecvStatus::Disconnected);
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
    auto [tx, rx] = util::channel<std::unique_ptr<int>>();
    util::RecvStatus status = util::RecvStatus::Value;
    EXPECT_EQ(rx.try_recv(&status), std::nullopt);
    EXPECT_EQ(status, util::RecvStatus::Empty);
    EXPECT_EQ(rx.recv_for(std::chrono::milliseconds(1)), std::nullopt);

    EXPECT_TRUE(tx.send(std::make_unique<int>(1)));
    EXPECT_TRUE(tx.connected());
    { auto closed = std::move(rx); }
    EXPECT_FALSE(tx.connected());
    EXPECT_FALSE(tx.send(std::make_unique<int>(2)));
    const util::Sender<std::unique_ptr<int>> copy = tx;
    EXPECT_FALSE(copy.send(std::make_unique<int>(3)));
}

TEST(Channel, ReceiverWakesWhenTheLastSenderLeaves) {
    auto [tx, rx] = util::channel<int>();
    std::thread leaver([tx = std::move(tx)]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto gone = std::move(tx);
    });
    // The sender leaves after 20 ms, which gives recv() time to block first.
    EXPECT_EQ(rx.recv(), std::nullopt);
    leaver.join();
}

}  // namespace
