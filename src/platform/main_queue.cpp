#include "platform/main_queue.hpp"

#include <deque>
#include <mutex>
#include <utility>

namespace platform::main_queue {

namespace {

std::mutex g_mutex;
std::deque<std::function<void()>> g_queue;
std::function<void()> g_wake;
// Main thread only, like the loop that runs it.
std::function<void()> g_poll;
std::function<void()> g_turn;

}  // namespace

void post(std::function<void()> work) {
    std::function<void()> wake;
    {
        std::lock_guard lock(g_mutex);
        g_queue.push_back(std::move(work));
        wake = g_wake;
    }
    // Outside the lock: the waker takes the window's own lock.
    if (wake) wake();
}

void drain() {
    std::deque<std::function<void()>> ready;
    {
        std::lock_guard lock(g_mutex);
        ready.swap(g_queue);
    }
    for (auto& work : ready) {
        if (work) work();
    }
}

void set_waker(std::function<void()> wake) {
    std::lock_guard lock(g_mutex);
    g_wake = std::move(wake);
}

void set_poll(std::function<void()> poll) {
    g_poll = std::move(poll);
    std::function<void()> wake;
    {
        std::lock_guard lock(g_mutex);
        wake = g_wake;
    }
    if (g_poll && wake) wake();
}

bool polling() { return static_cast<bool>(g_poll); }

void poll() {
    // A copy: the poll may replace or clear itself while it runs.
    if (std::function<void()> once = g_poll) once();
}

void set_turn(std::function<void()> turn) { g_turn = std::move(turn); }

void turn() {
    if (std::function<void()> once = g_turn) once();
}

}  // namespace platform::main_queue
