/*
 * Counts how many levels one thread holds of a lock, guarding that record with a mutex that is
 * held only inside each call. Other threads sleep on a condition variable until the last level
 * goes, by release() or give_up(), and then one is woken.
 */
#include "surface_lock/surface_lock.hpp"

#include <chrono>
#include <sstream>

#include <fmt/format.h>

#include "diag/diag.hpp"

namespace surface_lock {

namespace {

constexpr std::chrono::nanoseconds LONG_WAIT{500'000'000};

std::string thread_text(std::thread::id id) {
    std::ostringstream out;
    out << "thread " << id;
    return out.str();
}

}  // namespace

Hold::~Hold() {
    // Null once the Hold has been moved from, so a level is given back just once.
    if (m_lock != nullptr) m_lock->release();
}

void ThreadLock::acquire(std::size_t levels) {
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock lock(m_mutex);
    if (m_state.holder == me) {
        m_state.depth += levels;
        return;
    }
    if (m_state.holder) {
        const auto start = std::chrono::steady_clock::now();
        // The test is repeated on waking, since another thread may take the freed lock first.
        m_free.wait(lock, [&] { return !m_state.holder; });
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited >= LONG_WAIT) {
            // Logged after the wait, while holding only our own mutex: the
            // log has its own lock and never takes this one.
            const std::chrono::duration<double, std::milli> ms = waited;
            diag::log(fmt::format("surface lock: {} waited {:.1f}ms", thread_text(me), ms.count()));
        }
    }
    m_state.holder = me;
    m_state.depth = levels;
}

void ThreadLock::release() {
    std::lock_guard lock(m_mutex);
    // A thread that holds nothing changes nothing here.
    if (m_state.holder != std::this_thread::get_id() || m_state.depth == 0) return;
    if (--m_state.depth == 0) {
        m_state.holder.reset();
        m_free.notify_one();
    }
}

std::size_t ThreadLock::give_up() {
    std::lock_guard lock(m_mutex);
    if (m_state.holder != std::this_thread::get_id()) return 0;
    // Read before the reset, as Suspended needs the count to take the levels back.
    const std::size_t levels = m_state.depth;
    m_state.holder.reset();
    m_state.depth = 0;
    m_free.notify_one();
    return levels;
}

State ThreadLock::state() {
    std::lock_guard lock(m_mutex);
    return m_state;
}

Suspended suspended() { return Suspended(SURFACE, SURFACE.give_up()); }

}  // namespace surface_lock
