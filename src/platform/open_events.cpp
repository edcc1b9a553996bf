/*
 * Keeps the delivered files and the wake callback apart, each under its own mutex. deliver lets go
 * of the list before it wakes, so the callback may call take_opened. The callback runs with the
 * wake mutex held, though, so it must not deliver files or call set_wake itself.
 */
#include "platform/open_events.hpp"

#include <mutex>
#include <utility>
#include <unistd.h>

#include "util/text.hpp"

namespace platform {

namespace {

std::mutex g_opened_mutex;
std::vector<Opened> g_opened;

std::mutex g_wake_mutex;
std::function<void()> g_wake;

}  // namespace

void deliver(const std::vector<std::filesystem::path>& paths, const Sender& sender) {
    if (paths.empty()) return;
    {
        std::lock_guard lock(g_opened_mutex);
        for (const std::filesystem::path& path : paths) g_opened.push_back(Opened{path, sender});
    }
    std::lock_guard lock(g_wake_mutex);
    if (g_wake) g_wake();
}

std::vector<Opened> take_opened() {
    std::lock_guard lock(g_opened_mutex);
    return std::exchange(g_opened, {});
}

void set_wake(std::function<void()> wake) {
    // Declared before the lock, so destroyed after it: the old callback's captures are freed with
    // the mutex released.
    std::function<void()> old;
    std::lock_guard lock(g_wake_mutex);
    old = std::exchange(g_wake, std::move(wake));
}

std::optional<std::filesystem::path> executable_of(pid_t pid) {
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (ec || target.empty()) return std::nullopt;
    return std::filesystem::path(util::text::lossy_utf8(target.native()));
}

Sender launching_sender() {
    Sender sender;
    const pid_t parent = ::getppid();
    if (parent > 1) sender.executable = executable_of(parent);
    return sender;
}

}  // namespace platform
