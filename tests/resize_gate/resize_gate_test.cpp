#include "resize_gate/resize_gate.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "surface_lock/surface_lock.hpp"

namespace {

using namespace std::chrono_literals;

// A render thread: takes a turn, notes it, holds it until told to finish.
struct Render {
    std::promise<void> started;
    std::atomic<bool> finish{false};
    std::atomic<bool> ended{false};
    std::thread thread;

    void run() {
        thread = std::thread([this] {
            auto turn = resize_gate::take_turn();
            started.set_value();
            while (!finish) std::this_thread::sleep_for(1ms);
            ended = true;
        });
    }
    ~Render() {
        finish = true;
        if (thread.joinable()) thread.join();
    }
};

TEST(ResizeGate, AResizeWaitsForTheRenderAndHoldsBackTheNext) {
    Render first;
    auto first_started = first.started.get_future();
    first.run();
    first_started.wait();

    // The resize starts inside an event handled under the surface lock, and
    // must give it up while it waits for the render.
    std::promise<bool> resize_saw_render_end;
    std::thread main_thread([&] {
        auto event = surface_lock::SURFACE.hold();
        resize_gate::Observer::live_resize_starts();
        resize_saw_render_end.set_value(first.ended.load());
        EXPECT_EQ(surface_lock::SURFACE.state().depth, 1u) << "the level is taken back";
    });
    std::this_thread::sleep_for(50ms);
    {
        // The render's queue submission still gets the surface lock.
        auto submit = surface_lock::SURFACE.hold();
    }
    first.finish = true;
    EXPECT_TRUE(resize_saw_render_end.get_future().get());
    main_thread.join();

    Render second;
    auto second_started = second.started.get_future();
    second.run();
    EXPECT_EQ(second_started.wait_for(100ms), std::future_status::timeout) << "no turn during the resize";
    resize_gate::Observer::live_resize_ends();
    EXPECT_EQ(second_started.wait_for(5s), std::future_status::ready);
}

TEST(ResizeGate, AResizeBetweenTheTwoLooksSendsTheRenderBackToWaiting) {
    Render render;
    auto started = render.started.get_future();
    {
        // The render thread passes the first look, then waits for TURN.
        std::lock_guard turn(resize_gate::TURN);
        render.run();
        std::this_thread::sleep_for(50ms);
        std::lock_guard gate(resize_gate::GATE.mutex);
        resize_gate::GATE.resizing = true;
    }
    EXPECT_EQ(started.wait_for(100ms), std::future_status::timeout);
    resize_gate::Observer::live_resize_ends();
    EXPECT_EQ(started.wait_for(5s), std::future_status::ready);
}

}  // namespace
