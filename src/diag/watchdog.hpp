#pragma once
// The watchdog of a window run: a "watchdog" thread that notices when the
// main thread stops answering. Each second it posts a closure to the main
// thread; when one has waited 5 s it logs one HANG line with the watch
// counters, and once the closure has run, one line with the hang's length.
// It never interrupts anything.
//
//   diag::start_watchdog();   // window start, after the log and library logger
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace diag {

// Hands a closure to the main thread without waiting for it.
using PostToMain = std::function<void(std::function<void()>)>;

// The watchdog's state, owned by its thread.
struct Watch {
    using Clock = std::chrono::steady_clock;  // stops while the computer sleeps

    std::shared_ptr<std::atomic<std::uint64_t>> beat =
        std::make_shared<std::atomic<std::uint64_t>>(0);  // number of the last posted closure that ran
    std::uint64_t awaited = 0;                             // number of the closure posted last
    Clock::time_point since = Clock::now();                // when that closure was posted
    bool hung = false;                                     // a HANG line waits for its recovery line

    // One tick at `now`: posts the next closure when the last one ran, or
    // logs the hang once it has waited 5 s. Gives the line it logged.
    std::optional<std::string> step(Clock::time_point now, const PostToMain& post);
};

// "export active: {} ({} left), thumbnail jobs running: {}, loading a photo:
// {}, photos with a problem: {}" from the watch counters.
std::string watch_state();

// Starts the detached "watchdog" thread, ticking once a second forever.
// False when the thread cannot be started.
bool spawn_watchdog(PostToMain post);

// spawn_watchdog with the main thread's queue (platform::main_queue); logs
// "could not start the watchdog" when the thread does not start.
void start_watchdog();

}  // namespace diag
