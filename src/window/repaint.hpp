#pragma once
// Repaint requests. The window paints only when something asks: an input
// event, or a request made here, now or after a delay. Any thread may ask;
// a request from another thread wakes the event loop. An idle window with no
// request waits without using the processor.
//
//   auto repaint = ctx.repainter();            // copy it into a worker
//   worker = std::thread([repaint] { ...; repaint.request(); });
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace window {

using Clock = std::chrono::steady_clock;

// The shared state behind every Repainter of one window.
class RepaintState {
public:
    // `wake` interrupts the event loop's wait; it is called from any thread,
    // without the state's lock held.
    explicit RepaintState(std::function<void()> wake) : m_wake(std::move(wake)) {}

    // Asks for a frame at `when` at the latest (an earlier request stands).
    void request_at(Clock::time_point when);
    // The earliest requested time, cleared; none when nothing was asked.
    std::optional<Clock::time_point> take();
    // Clears a request that is due at `now`; a later one stays. True when
    // one was due.
    bool take_due(Clock::time_point now);
    // The earliest requested time, kept.
    std::optional<Clock::time_point> peek();

private:
    std::mutex m_mutex;
    std::optional<Clock::time_point> m_due;
    std::function<void()> m_wake;
};

// A copyable handle for asking a window to paint again.
class Repainter {
public:
    Repainter() = default;  // asks nobody (a window that is gone, tests)
    explicit Repainter(std::shared_ptr<RepaintState> state) : m_state(std::move(state)) {}

    // A frame as soon as possible.
    void request() const;
    // A frame after `seconds` at the latest; a non-finite or negative delay
    // counts as no delay.
    void request_after(double seconds) const;

private:
    std::shared_ptr<RepaintState> m_state;
};

}  // namespace window
