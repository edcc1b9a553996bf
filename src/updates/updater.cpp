/*
 * Keeps one process-wide list of update channels behind a mutex. Nothing here checks for updates:
 * for_app() gives no updater and check() does nothing.
 */
#include "updates/updater.hpp"

#include <mutex>
#include <utility>

namespace updates {

namespace {

std::mutex g_channels_mutex;
std::vector<std::string> g_channels;

}  // namespace

std::optional<Updater> Updater::for_app() {
    // No update framework exists for this platform's builds.
    return std::nullopt;
}

void Updater::check() const {}

bool Updater::can_check() const { return false; }

void set_channels(std::vector<std::string> channels) {
    std::lock_guard lock(g_channels_mutex);
    g_channels = std::move(channels);
}

std::vector<std::string> allowed_channels() {
    std::lock_guard lock(g_channels_mutex);
    // The copy is made while the lock is held, so a later set_channels() cannot change what the
    // caller got.
    return g_channels;
}

std::vector<std::string> channels_of(int update_channel) {
    switch (update_channel) {
        case 1: return {"beta"};
        case 2: return {"alpha", "beta"};
        default: return {};
    }
}

}  // namespace updates
