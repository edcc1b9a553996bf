#pragma once
// The surface lock: one process-wide lock, re-entrant per thread, that keeps
// the window's event handling and every GPU queue submission apart. The
// event loop holds a level around each event; a GPU submission takes one
// around the submit itself; a thread that holds it may take it again.
//
//   { auto hold = surface_lock::SURFACE.hold();  queue_submit(...); }
//   { auto off = surface_lock::suspended();  build_the_frame(); }   // others may submit meanwhile
//
// Waits of half a second or more are logged ("surface lock: {} waited {}").
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace surface_lock {

// Who holds a ThreadLock, and how many levels deep.
struct State {
    std::optional<std::thread::id> holder;  // none when free
    std::size_t depth = 0;                  // levels held by `holder`
};

class ThreadLock;

// One level of a ThreadLock; destroying it gives the level back (also while
// unwinding). Move-only.
class Hold {
public:
    explicit Hold(ThreadLock& lock) : m_lock(&lock) {}
    Hold(Hold&& other) noexcept : m_lock(std::exchange(other.m_lock, nullptr)) {}
    Hold& operator=(Hold&&) = delete;
    Hold(const Hold&) = delete;
    ~Hold();

private:
    ThreadLock* m_lock;
};

class ThreadLock {
public:
    // Takes `levels` levels for the calling thread, waiting while another
    // thread holds any. A wait of 0.5 s or more is logged.
    void acquire(std::size_t levels);
    // Gives back one level of the calling thread's; the lock is free (and one
    // waiter woken) when the last level goes.
    void release();
    // acquire(1) and the guard that gives it back.
    [[nodiscard]] Hold hold() {
        acquire(1);
        return Hold(*this);
    }

    // Gives up every level the calling thread holds and returns how many (0
    // when it held none); one waiter is woken.
    std::size_t give_up();

    // A copy of the state, for tests and diagnostics.
    State state();

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    State m_state;
};

// The lock on the window surface and the GPU queue.
inline ThreadLock SURFACE;

// Levels given up by suspended(): taken back again in one acquire when this
// goes out of scope, on every path out.
class Suspended {
public:
    Suspended(ThreadLock& lock, std::size_t levels) : m_lock(&lock), m_levels(levels) {}
    Suspended(Suspended&& other) noexcept
        : m_lock(other.m_lock), m_levels(std::exchange(other.m_levels, 0)) {}
    Suspended& operator=(Suspended&&) = delete;
    Suspended(const Suspended&) = delete;
    ~Suspended() {
        if (m_levels != 0) m_lock->acquire(m_levels);
    }
    std::size_t levels() const { return m_levels; }

private:
    ThreadLock* m_lock;
    std::size_t m_levels;
};

// Frees SURFACE of the calling thread's levels until the result goes out of
// scope (the frame drawing uses it so that a render can submit meanwhile).
[[nodiscard]] Suspended suspended();

// The window shell's application handler with every callback run under one
// level of SURFACE: locked([&](App& app) { app.on_event(e); }). The level is
// given back when the callback returns or throws.
template <class Handler>
class Locked {
public:
    explicit Locked(Handler handler) : m_handler(std::move(handler)) {}

    template <class Callback>
    decltype(auto) operator()(Callback&& callback) {
        Hold level = SURFACE.hold();
        return std::forward<Callback>(callback)(m_handler);
    }

    Handler& inner() { return m_handler; }

private:
    Handler m_handler;
};

}  // namespace surface_lock
