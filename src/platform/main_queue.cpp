#include "platform/main_queue.hpp"

#include <deque>
#include <mutex>
#include <utility>

namespace platform::main_queue {

namespace {

std::mutex g_mutex;
std::deque<std::function<void()>> g_queue;
std::function<void()> g_wake;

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

}  // namespace platform::main_queue
