/*
 * Tests a lock that one thread can take several times over: nested levels, giving them all back
 * for a scope, a wrapper that holds it around a handler, and the log line for a long wait. A Taker
 * plays the other thread, keeping one level until it is destroyed. The tests on the shared SURFACE
 * need it free when they start; the others make a lock of their own.
 */
#include "surface_lock/surface_lock.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "diag/diag.hpp"
#include "support/sandbox.hpp"

namespace {

using namespace std::chrono_literals;
using surface_lock::SURFACE;

// Takes one level on a thread of its own; `got` turns true once it holds it.
struct Taker {
    std::atomic<bool> got{false};
    std::atomic<bool> done{false};
    // Declared last, so both flags are initialised before the thread that uses them starts.
    std::thread thread;

    Taker(surface_lock::ThreadLock& lock)
        : thread([this, &lock] {
              auto hold = lock.hold();
              got = true;
              while (!done) std::this_thread::sleep_for(1ms);
          }) {}
    // The thread looks at `done` only after it has the lock, so whoever destroys a Taker must have
    // released the lock first, or join() waits for ever.
    ~Taker() {
        done = true;
        thread.join();
    }
    // True when `got` became true within the time.
    bool gets_it_within(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!got && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        return got;
    }
};

TEST(SurfaceLock, NestedLevelsFreeTheLockOnlyAtTheLastRelease) {
    surface_lock::ThreadLock lock;
    // Held in an optional so that it can be released by hand while `other` is still waiting.
    std::optional<surface_lock::Hold> outer(lock.hold());
    {
        auto inner = lock.hold();  // the same thread never waits
        EXPECT_EQ(lock.state().depth, 2u);
    }
    EXPECT_EQ(lock.state().holder, std::this_thread::get_id());
    EXPECT_EQ(lock.state().depth, 1u);

    Taker other(lock);
    EXPECT_FALSE(other.gets_it_within(50ms)) << "still held after one of two releases";
    outer.reset();
    EXPECT_TRUE(other.gets_it_within(5000ms));
}

TEST(SurfaceLock, SuspendedGivesEveryLevelBackForTheScope) {
    {
        const auto off = surface_lock::suspended();
        EXPECT_EQ(off.levels(), 0u);
        EXPECT_FALSE(SURFACE.state().holder);
    }
    EXPECT_FALSE(SURFACE.state().holder) << "nothing taken back for a thread that held nothing";

    auto a = SURFACE.hold();
    auto b = SURFACE.hold();
    auto c = SURFACE.hold();
    {
        const auto off = surface_lock::suspended();
        EXPECT_EQ(off.levels(), 3u);
        // Declared after `off` and so destroyed before it: the lock is free again when the three
        // levels are taken back.
        Taker other(SURFACE);
        EXPECT_TRUE(other.gets_it_within(5000ms)) << "another thread may take it while suspended";
    }
    const auto state = SURFACE.state();
    EXPECT_EQ(state.holder, std::this_thread::get_id());
    EXPECT_EQ(state.depth, 3u);
}

TEST(SurfaceLock, LockedGivesTheLevelBackWhenTheHandlerThrows) {
    struct Handler {
        int events = 0;
    };
    surface_lock::Locked<Handler> locked(Handler{});
    locked([](Handler& h) {
        EXPECT_EQ(SURFACE.state().depth, 1u);
        ++h.events;
    });
    EXPECT_THROW(locked([](Handler&) { throw std::runtime_error("handler failed"); }), std::runtime_error);
    EXPECT_FALSE(SURFACE.state().holder);
    // Still 1: the first call counted one event, and the throwing handler left the counter alone.
    EXPECT_EQ(locked.inner().events, 1);
}

TEST(SurfaceLock, OnlyLongWaitsAreLogged) {
    const auto path = testing_support::fresh_dir("surface_lock") / "Kavrik.log";
    diag::open_log(path);
    surface_lock::ThreadLock lock;
    const auto wait_for = [&](std::chrono::milliseconds held) {
        // The promise is set once the holder has the lock, so the hold() below does not get there
        // first and finds it taken.
        std::promise<void> holding;
        std::thread holder([&] {
            auto hold = lock.hold();
            holding.set_value();
            std::this_thread::sleep_for(held);
        });
        holding.get_future().wait();
        { auto hold = lock.hold(); }
        holder.join();
    };
    wait_for(20ms);
    EXPECT_EQ(testing_support::read_file(path).find("surface lock:"), std::string::npos);
    wait_for(600ms);
    const std::string text = testing_support::read_file(path);
    const auto at = text.find("surface lock: thread ");
    // Must stop the test here: with npos, `at + 1` below would wrap to 0 and search from the
    // start.
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find("ms\n", at), std::string::npos) << text;
    EXPECT_EQ(text.find("surface lock:", at + 1), std::string::npos) << "one line";
    diag::close_log();
}

}  // namespace
