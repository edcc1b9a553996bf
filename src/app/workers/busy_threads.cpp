/*
 * Counts working threads in one process-wide counter: each Turn adds one while it is held, and
 * wait sleeps until the count is zero.
 */
#include "app/workers/busy_threads.hpp"

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace app::busy_threads {

namespace {

struct Count {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t held = 0;
};

// Never destroyed: a thread may end while the process's statics go.
Count& count() {
    static Count* const c = new Count();
    return *c;
}

}  // namespace

Turn::Turn() {
    Count& c = count();
    std::lock_guard lock(c.mutex);
    ++c.held;
}

Turn::~Turn() {
    // A moved-from Turn has passed its share on and must not count down a second time.
    if (!m_held) return;
    Count& c = count();
    {
        std::lock_guard lock(c.mutex);
        --c.held;
    }
    c.changed.notify_all();
}

bool wait(std::chrono::milliseconds timeout) {
    Count& c = count();
    std::unique_lock lock(c.mutex);
    // The condition is tested before sleeping, so a zero count returns at once, and again after
    // each wake-up.
    return c.changed.wait_for(lock, timeout, [&] { return c.held == 0; });
}

}  // namespace app::busy_threads
