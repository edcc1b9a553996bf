#include "platform/quit_signals.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform::quit_signals {

namespace {

// Written by the handler, read by the thread: the handler may make only
// async-signal-safe calls, and write() is one.
int g_pipe[2] = {-1, -1};

std::mutex g_mutex;
std::function<void()> g_on_signal;

void on_signal(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request: losing this one changes nothing.
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void read_requests(int fd) {
    ::pthread_setname_np(::pthread_self(), "signals");
    char bytes[64];
    for (;;) {
        const ssize_t n = ::read(fd, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        std::function<void()> call;
        {
            std::lock_guard lock(g_mutex);
            call = g_on_signal;
        }
        if (call) call();
    }
}

}  // namespace

bool watch(std::function<void()> on_signal_) {
    std::lock_guard lock(g_mutex);
    g_on_signal = std::move(on_signal_);
    if (g_pipe[0] >= 0) return true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    // The handler must never block, whatever the thread is doing.
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    try {
        std::thread(read_requests, fds[0]).detach();
    } catch (const std::system_error&) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    g_pipe[0] = fds[0];
    g_pipe[1] = fds[1];
    struct sigaction action {};
    action.sa_handler = on_signal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    return true;
}

}  // namespace platform::quit_signals
