#pragma once
// A stand-in for the window's UI thread: it listens like the window does,
// drains the link's commands in passes (one pass per wake), starts each and
// answers it from a small photo list. Open is answered one pass later, as
// the window does once the photos are in; a newer Open drops the kept reply.
// hold() plays a modal dialog: no pass runs until release().
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "window_link/link.hpp"

namespace link_harness {

class Window {
public:
    // Listens at `path`; the test fails when the link cannot be opened.
    explicit Window(const std::filesystem::path& path, window_link::Timings timings = {});
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool listening() const { return m_listening; }
    const std::string& error() const { return m_error; }

    void hold();
    void release();
    // While set, each started command waits this long before it is answered.
    void answer_after(std::chrono::milliseconds delay);

    // The commands carried out so far, in order.
    std::vector<window_link::Command> carried_out();
    // Commands taken from the link that had been given up (skipped unseen).
    int skipped();
    // Passes run so far, and wakes so far (one per command queued).
    int passes();
    int wakes();
    // Waits up to 10 s until at least `n` commands have woken the window.
    bool woken(int n);

private:
    void run();
    window_link::Reply carry_out(const window_link::Command& command);
    nlohmann::json state() const;

    std::optional<util::Receiver<window_link::Incoming>> m_link;
    bool m_listening = false;
    std::string m_error;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_woken = false;
    bool m_held = false;
    bool m_stop = false;
    std::chrono::milliseconds m_delay{0};
    std::vector<window_link::Command> m_done;
    int m_skipped = 0;
    int m_passes = 0;
    int m_wakes = 0;

    // The UI thread's own state.
    std::vector<std::string> m_photos;
    std::vector<std::size_t> m_selected;
    std::string m_stock = "portra400";
    std::optional<window_link::ReplySender> m_kept_open;

    std::thread m_thread;
};

}  // namespace link_harness
