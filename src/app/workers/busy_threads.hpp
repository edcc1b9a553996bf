#pragma once
// The window's threads that decode, render or build looks, counted so that
// the window's end can wait for them: at exit the process tears down its
// statics (the thread pool's among them), and a thread still working on them
// would crash the quit.
#include <chrono>

namespace app::busy_threads {

// Held by such a thread while it works: for its whole life when its work is
// one job (made before the thread starts, so a wait never misses it, and
// moved into it), or for each job it takes when it waits for more between
// them (an idle thread is harmless at exit, and another window's idle
// threads must not hold this one's end).
class Turn {
public:
    Turn();
    ~Turn();
    Turn(Turn&& other) noexcept : m_held(other.m_held) { other.m_held = false; }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    Turn& operator=(Turn&&) = delete;

private:
    bool m_held = true;
};

// Waits until no turn is held; false when some still are after `timeout`.
bool wait(std::chrono::milliseconds timeout);

}  // namespace app::busy_threads
