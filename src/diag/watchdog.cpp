/*
 * Finds out whether the main thread still answers by sending it numbered closures and watching a
 * shared counter. A detached thread calls Watch::step() about once a second; each closure stores
 * its number in the counter when it runs. At most one closure is outstanding, so a blocked main
 * thread does not collect a queue of them. Hang and recovery are each logged once, through log().
 */
#include "diag/watchdog.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "diag/diag.hpp"
#include "platform/main_queue.hpp"

namespace diag {

namespace {

constexpr long long HANG_AFTER_S = 5;

// Cuts off fractions, so 4.9 s counts as 4 and is not yet a hang.
long long whole_seconds(Watch::Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

}  // namespace

std::optional<std::string> Watch::step(Clock::time_point now, const PostToMain& post) {
    std::optional<std::string> line;
    const std::uint64_t ran = beat->load(std::memory_order_acquire);
    // Both start at 0, so the first tick posts closure 1 at once.
    if (ran == awaited) {
        if (hung) line = fmt::format("the main thread responds again after about {} s", whole_seconds(now - since));
        hung = false;
        awaited = ran + 1;
        since = now;
        // The closure holds its own share, so it may outlive this watch.
        post([beat = beat, number = awaited] { beat->store(number, std::memory_order_seq_cst); });
    } else {
        // Time runs from the posting; a recovery is noticed at the next tick, hence "about" in its
        // line.
        const long long waited = whole_seconds(now - since);
        if (waited >= HANG_AFTER_S && !hung) {
            hung = true;
            line = fmt::format("HANG: the main thread has not responded for {} s; {}", waited, watch_state());
        }
    }
    if (line) log(*line);
    return line;
}

std::string watch_state() {
    // The counters are read one by one, so the text is no exact snapshot of a single moment.
    constexpr auto relaxed = std::memory_order_relaxed;
    return fmt::format(
        "export active: {} ({} left), thumbnail jobs running: {}, loading a photo: {}, photos with a problem: {}",
        EXPORTING.load(relaxed), EXPORT_LEFT.load(relaxed), THUMBS_RUNNING.load(relaxed), LOADING.load(relaxed),
        PHOTOS_WITH_PROBLEM.load(relaxed));
}

bool spawn_watchdog(PostToMain post) {
    try {
        std::thread([post = std::move(post)] {
            name_this_thread("watchdog");
            Watch watch;
            for (;;) {
                watch.step(Watch::Clock::now(), post);
                // sleep_for resumes after a signal with the time left.
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void start_watchdog() {
    if (!spawn_watchdog([](std::function<void()> work) { platform::main_queue::post(std::move(work)); })) {
        log("could not start the watchdog");
    }
}

}  // namespace diag
