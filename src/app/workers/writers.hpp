#pragma once
// The worker threads that write the user's files ("save", "export"),
// counted so that the window's exit can wait for the file being written to
// be complete instead of ending the process under it.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace app {

class Writers {
public:
    // A thread that writes files starts (called before it is started) ...
    void started() {
        std::lock_guard lock(m_mutex);
        ++m_running;
    }
    // ... and ends (called by the thread as its last act).
    void ended() {
        {
            std::lock_guard lock(m_mutex);
            --m_running;
        }
        m_changed.notify_all();
    }
    // Waits until none runs; false when some still run after `timeout`.
    bool wait(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_running == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_running = 0;
};

// Ends a writer's count when it goes out of scope (also while unwinding).
struct WriterTurn {
    std::shared_ptr<Writers> writers;
    ~WriterTurn() {
        if (writers) writers->ended();
    }
};

}  // namespace app
