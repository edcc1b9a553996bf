/*
 * Runs a small model of the window on its own thread, fed by the link's receiver. The link's wake
 * callback sets a flag under m_mutex, and run() then drains the queued commands, starts each and
 * answers from the photo list. The mutex guards the flags, counters and record shared with the
 * test. The photos, selection, stock and kept reply belong to the thread alone and are used
 * without it.
 */
#include "harness.hpp"

#include <unistd.h>

#include <algorithm>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace link_harness {

using window_link::Command;
using window_link::Reply;
using Json = nlohmann::json;

Window::Window(const std::filesystem::path& path, window_link::Timings timings) {
    auto wake = [this] {
        std::lock_guard lock(m_mutex);
        m_woken = true;
        // Counted apart from the flag, since several wakes before a pass merge into one m_woken.
        ++m_wakes;
        m_wake.notify_all();
    };
    auto link = window_link::listen(path, wake, timings);
    if (!link) {
        m_error = link.error();
        return;
    }
    // The receiver must be in place before the thread starts, because run() uses m_link unchecked.
    m_link.emplace(std::move(*link));
    m_listening = true;
    m_thread = std::thread([this] { run(); });
}

Window::~Window() {
    {
        std::lock_guard lock(m_mutex);
        // Stopping overrides a hold, so a window destroyed while held still ends its thread.
        m_stop = true;
        m_wake.notify_all();
    }
    if (m_thread.joinable()) m_thread.join();
}

void Window::hold() {
    std::lock_guard lock(m_mutex);
    m_held = true;
}

void Window::release() {
    std::lock_guard lock(m_mutex);
    m_held = false;
    // Forces a pass even if no command came during the hold; m_wakes stays as it is.
    m_woken = true;
    m_wake.notify_all();
}

void Window::answer_after(std::chrono::milliseconds delay) {
    std::lock_guard lock(m_mutex);
    m_delay = delay;
}

std::vector<Command> Window::carried_out() {
    std::lock_guard lock(m_mutex);
    return m_done;
}

int Window::skipped() {
    std::lock_guard lock(m_mutex);
    return m_skipped;
}

int Window::passes() {
    std::lock_guard lock(m_mutex);
    return m_passes;
}

int Window::wakes() {
    std::lock_guard lock(m_mutex);
    return m_wakes;
}

bool Window::woken(int n) {
    std::unique_lock lock(m_mutex);
    // The count is cumulative, so wakes from before the call satisfy it too.
    return m_wake.wait_for(lock, std::chrono::seconds(10), [&] { return m_wakes >= n; });
}

void Window::run() {
    for (;;) {
        std::chrono::milliseconds delay{0};
        {
            std::unique_lock lock(m_mutex);
            // Only a wake runs a pass (a kept Open asks for one more).
            m_wake.wait(lock, [&] { return m_stop || (m_woken && !m_held); });
            if (m_stop) return;
            // Cleared before the queue is drained, so a wake that arrives during the pass leads to
            // another one.
            m_woken = false;
            ++m_passes;
            delay = m_delay;
        }
        // Answered before new commands are taken, so the reply shows the list as the earlier pass
        // left it.
        if (m_kept_open) {
            (void)m_kept_open->send(Reply(state()));
            m_kept_open.reset();
        }
        while (auto incoming = m_link->try_recv()) {
            auto started = std::move(*incoming).start();
            if (!started) {
                std::lock_guard lock(m_mutex);
                ++m_skipped;
                continue;
            }
            {
                std::lock_guard lock(m_mutex);
                m_done.push_back(started->command);
            }
            // Sleeps without the lock, so the test can still call the accessors.
            if (delay.count() > 0) std::this_thread::sleep_for(delay);
            if (started->command.kind == Command::Kind::Open && !started->command.paths.empty()) {
                (void)carry_out(started->command);
                // If `/a.jpg` and `/b.jpg` are opened in one pass, both photos stay in the list
                // but only the second reply survives to be sent.
                m_kept_open.emplace(std::move(started->reply));  // drops a reply kept before
                std::lock_guard lock(m_mutex);
                // Needs no notify, as the thread that waits on this flag is the one setting it.
                m_woken = true;
                continue;
            }
            (void)started->reply.send(carry_out(started->command));
        }
    }
}

Json Window::state() const {
    Json photos = Json::array();
    for (std::size_t i = 0; i < m_photos.size(); ++i) {
        const bool selected = std::find(m_selected.begin(), m_selected.end(), i) != m_selected.end();
        photos.push_back(Json{{"place", i}, {"path", m_photos[i]}, {"selected", selected}, {"stock", m_stock}});
    }
    Json selection = nullptr;
    // The last place is the primary one: places {0, 2} give primary 2. The indexes stay valid
    // because Select checks them and the list never shrinks.
    if (!m_selected.empty())
        selection = Json{{"places", m_selected}, {"path", m_photos[m_selected.back()]}, {"primary", m_selected.back()}};
    return Json{{"app", Json{{"pid", ::getpid()}, {"version", "0.8.0"}}}, {"photos", photos}, {"selection", selection}};
}

Reply Window::carry_out(const Command& command) {
    switch (command.kind) {
        case Command::Kind::State: return state();
        case Command::Kind::Edit: {
            if (m_selected.empty()) return util::fail(std::string("no photo is selected in the window (window_open, window_select)"));
            // Only the stock is applied, and it is shared by the whole list.
            if (command.stock) m_stock = *command.stock;
            return Json{{"changed", m_selected.size()}, {"window", state()}};
        }
        case Command::Kind::Open:
            if (command.paths.empty()) return util::fail(std::string("paths: expected at least one photo or folder"));
            for (const std::string& path : command.paths) m_photos.push_back(path);
            // Selects the first photo added: with 3 in the list and 2 more opened, 5 - 2 gives
            // place 3.
            m_selected = {m_photos.size() - command.paths.size()};
            return state();
        case Command::Kind::Select:
            if (command.places.empty()) return util::fail(std::string("places: expected at least one place in the list"));
            // Every place is checked before the selection is replaced, so a bad one leaves the old
            // selection whole.
            for (std::size_t place : command.places)
                if (place >= m_photos.size())
                    return util::fail(fmt::format("place {}: the list has {} photos", place, m_photos.size()));
            m_selected = command.places;
            return state();
    }
    return util::fail(std::string("unreachable"));
}

}  // namespace link_harness
