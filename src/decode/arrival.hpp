#pragma once
// The rows of a photo decoded on a thread of its own while they are used:
// the decoder tells how many rows from the top are written, readers wait for
// the rows they need.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace decode {

struct Arrival {
    // The decoding: writes rows top to bottom, calls `done(rows)` after each
    // batch (false: stop, the rows are no longer wanted) and gives nothing or
    // its failure text. Runs on the arrival's own thread.
    using Decoding = std::function<std::optional<std::string>(const std::function<bool(std::uint32_t)>& done)>;

    Arrival(std::uint32_t height, Decoding decoding);
    // Stops the decoding at its next batch and waits for its thread.
    ~Arrival();
    Arrival(const Arrival&) = delete;
    Arrival& operator=(const Arrival&) = delete;

    // Until rows 0..end are written: false when the decoding failed or
    // stopped first.
    bool wait(std::size_t end) const;
    // Until the decoding ends: its failure text, or none.
    std::optional<std::string> failure() const;

private:
    bool written(std::uint32_t rows);
    void ended(std::optional<std::string> failure);

    std::uint32_t m_height;
    std::atomic<std::uint32_t> m_ready{0};
    // The fewest rows a sleeping reader waits for: the decoder wakes readers
    // only once they are there, not at every batch of two rows.
    mutable std::atomic<std::uint64_t> m_wanted{UINT64_MAX};
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_ended = false;                 // under m_mutex
    std::optional<std::string> m_failure;  // under m_mutex
    std::thread m_thread;                  // last: started once the rest is set
};

}  // namespace decode
