// The window side: the listener, its accept thread and one thread per
// connection.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "diag/diag.hpp"
#include "platform/file_lock.hpp"
#include "util/text.hpp"
#include "window_link/link.hpp"
#include "window_link/socket.hpp"

namespace window_link {

namespace fs = std::filesystem;
using socket::Fd;

namespace {

constexpr std::size_t READ_BUFFER = 8192;
constexpr std::string_view BUSY = "the Kavrik window is busy with other connections: try again";
constexpr std::string_view CLOSING = "the Kavrik window is closing";
constexpr std::string_view NOT_CARRIED_OUT = "the Kavrik window did not carry out the command";
// How long a refused connection may take to send the command it brought,
// read on the accept thread so that the refusal reaches the client.
constexpr std::chrono::milliseconds REFUSAL_READ{200};
// A pause after a failed accept, so that running out of descriptors does not
// turn the accept thread into a busy loop.
constexpr std::chrono::milliseconds ACCEPT_PAUSE{20};
// Another window holds the claim on the path only while it binds.
constexpr std::chrono::milliseconds CLAIM_WAIT{2'000};
constexpr std::chrono::milliseconds CLAIM_PAUSE{1};

// What every connection thread shares with the accept thread.
struct Shared {
    util::Sender<Incoming> to_window;
    std::mutex wake_mutex;
    std::function<void()> wake;
    std::atomic<int> served{0};
    Timings timings;

    Shared(util::Sender<Incoming> sender, std::function<void()> callback, Timings t)
        : to_window(std::move(sender)), wake(std::move(callback)), timings(t) {}
};

Reply refusal(std::string text) { return util::fail(std::move(text)); }

// The command line: up to and with its line feed, at most MAX_COMMAND bytes
// in all; a line that ends with the stream needs none. `unread` tells that
// the client was still sending when the limit was reached.
util::Result<std::string, Reply> read_line(int fd, bool& unread) {
    std::string line;
    char buffer[READ_BUFFER];
    while (line.size() < MAX_COMMAND) {
        const std::size_t want = std::min(READ_BUFFER, MAX_COMMAND - line.size());
        const ssize_t n = ::recv(fd, buffer, want, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return util::fail(refusal(fmt::format("cannot read the command: {}", socket::system_text(errno))));
        }
        if (n == 0) break;
        const std::size_t before = line.size();
        line.append(buffer, static_cast<std::size_t>(n));
        if (const auto end = line.find('\n', before); end != std::string::npos) {
            line.resize(end + 1);
            return line;
        }
    }
    if (line.size() >= MAX_COMMAND) {
        unread = true;
        return util::fail(refusal(fmt::format("the command is too long (more than {} bytes)", MAX_COMMAND)));
    }
    return line;
}

// After an answer written before the client's command was read to its end:
// the writing side is shut (the client sees the answer end), and what the
// client still sends of its line is read and dropped until its line feed,
// the end of the stream or `until`. Closed with unread bytes, the
// connection would be reset and the client's send fail before it read the
// answer.
void finish_reading(int fd, std::chrono::steady_clock::time_point until) {
    ::shutdown(fd, SHUT_WR);
    char buffer[READ_BUFFER];
    while (std::chrono::steady_clock::now() < until) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || std::memchr(buffer, '\n', static_cast<std::size_t>(n)) != nullptr) return;
    }
}

// Waits for the UI thread's reply: `start` for it to begin, then for ever.
Reply wait_for(util::Receiver<Reply>& replies, std::atomic<std::uint8_t>& state, std::chrono::milliseconds start) {
    if (auto reply = replies.recv_for(start)) return std::move(*reply);
    util::RecvStatus status{};
    if (auto reply = replies.try_recv(&status)) return std::move(*reply);
    if (status == util::RecvStatus::Disconnected) return refusal(std::string(NOT_CARRIED_OUT));
    std::uint8_t waiting = Incoming::Waiting;
    if (state.compare_exchange_strong(waiting, Incoming::GivenUp)) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(start).count();
        return refusal(fmt::format(
            "the Kavrik window did not answer within {} s and nothing was changed: a dialog may be open in it",
            seconds));
    }
    // The UI thread has begun: a started command is always answered.
    if (auto reply = replies.recv()) return std::move(*reply);
    return refusal(std::string(NOT_CARRIED_OUT));
}

Reply handle(int fd, Shared& shared, bool& unread) {
    auto line = read_line(fd, unread);
    if (!line) return std::move(line.error());
    if (util::text::utf8_fault(*line))
        return refusal("cannot read the command: stream did not contain valid UTF-8");
    auto command = read_command(*line);
    if (!command)
        return refusal(fmt::format("this version of Kavrik does not understand the command: {}", command.error()));

    auto [sender, replies] = util::channel<Reply>();
    auto state = std::make_shared<std::atomic<std::uint8_t>>(Incoming::Waiting);
    if (!shared.to_window.send(Incoming{std::move(*command), std::move(sender), state}))
        return refusal(std::string(CLOSING));
    {
        std::lock_guard lock(shared.wake_mutex);
        if (shared.wake) (void)diag::guarded([&] { shared.wake(); });
    }
    return wait_for(replies, *state, shared.timings.start);
}

void serve(Fd connection, const std::shared_ptr<Shared>& shared) {
    if (auto set = socket::receive_timeout(connection.get(), shared->timings.command_read); !set)
        diag::log(fmt::format("window link: cannot set a read timeout: {}", set.error()));
    bool unread = false;
    const Reply reply = handle(connection.get(), *shared, unread);
    (void)socket::send_all(connection.get(), answer_line(reply));  // the client may have given up
    if (unread) finish_reading(connection.get(), std::chrono::steady_clock::now() + shared->timings.command_read);
}

// The busy answer, written at once; the command that came with it is read
// (briefly, on the accept thread) only so that the close does not lose it.
void refuse(const Fd& connection) {
    (void)socket::send_all(connection.get(), answer_line(refusal(std::string(BUSY))));
    (void)socket::receive_timeout(connection.get(), REFUSAL_READ);
    finish_reading(connection.get(), std::chrono::steady_clock::now() + REFUSAL_READ);
}

void accept_loop(Fd listener, const std::shared_ptr<Shared>& shared) {
    diag::name_this_thread("window-link");
    const uid_t own = ::geteuid();
    for (;;) {
        const int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EINTR && errno != ECONNABORTED) std::this_thread::sleep_for(ACCEPT_PAUSE);
            continue;
        }
        Fd connection(fd);
        // Another user's process is closed unread, before it takes a place.
        if (auto uid = socket::peer_uid(fd); !uid || *uid != own) {
            diag::log(uid ? fmt::format("window link: refused a connection from user {}", *uid)
                          : fmt::format("window link: refused a connection of unknown user: {}", uid.error()));
            continue;
        }
        if (shared->served.fetch_add(1) >= MAX_CONNECTIONS) {
            shared->served.fetch_sub(1);
            refuse(connection);
            continue;
        }
        try {
            std::thread([connection = std::move(connection), shared]() mutable {
                diag::name_this_thread("window-link-conn");
                (void)diag::guarded([&] { serve(std::move(connection), shared); });
                shared->served.fetch_sub(1);
            }).detach();
        } catch (const std::system_error& e) {
            shared->served.fetch_sub(1);
            diag::log(fmt::format("window link: cannot serve a connection: {}", e.what()));
        }
    }
}

// Held from the look at the path until the socket listens: two windows
// starting together would otherwise both find the old socket stale, and the
// later one would remove the socket the first had just bound.
util::Result<platform::FileLock, std::string> claim(const fs::path& path) {
    fs::path lock_path = path;
    lock_path += ".lock";
    const auto until = std::chrono::steady_clock::now() + CLAIM_WAIT;
    for (;;) {
        auto lock = platform::FileLock::acquire(lock_path);
        if (lock) return std::move(*lock);
        if (lock.error().failure != platform::FileLock::Failure::Held || std::chrono::steady_clock::now() >= until)
            return util::fail(fmt::format("cannot lock {}: {}", lock_path.string(), lock.error().message));
        std::this_thread::sleep_for(CLAIM_PAUSE);
    }
}

// A socket at the path: replaced only when nobody listens on it.
util::Result<void, std::string> clear_way(const fs::path& path, const sockaddr_un& address) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return util::fail(fmt::format("cannot look at {}: {}", path.string(), socket::system_text(errno)));
    }
    if (!S_ISSOCK(st.st_mode))
        return util::fail(fmt::format("{} exists and is not a socket; Kavrik will not remove it", path.string()));
    // Non-blocking, so that a live window with a full queue does not hold us.
    Fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!probe) return util::fail(fmt::format("cannot make a socket: {}", socket::system_text(errno)));
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno == EAGAIN)
        return util::fail(fmt::format("another Kavrik window listens at {}", path.string()));
    if (errno != ECONNREFUSED)
        return util::fail(fmt::format("cannot check the socket {}: {}", path.string(), socket::system_text(errno)));
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return util::fail(fmt::format("cannot remove the stale socket {}: {}", path.string(), socket::system_text(errno)));
    return {};
}

}  // namespace

std::optional<Incoming::Begun> Incoming::start() && {
    std::uint8_t waiting = Waiting;
    if (!state || !state->compare_exchange_strong(waiting, Started)) return std::nullopt;
    return Begun{std::move(command), std::move(reply)};
}

util::Result<util::Receiver<Incoming>, std::string> listen(const fs::path& path, std::function<void()> wake,
                                                           Timings timings) {
    auto address = socket::address(path);
    if (!address) return util::fail(std::move(address.error()));
    if (auto folder = private_folder(path); !folder) return util::fail(std::move(folder.error()));
    auto claimed = claim(path);
    if (!claimed) return util::fail(std::move(claimed.error()));
    if (auto way = clear_way(path, *address); !way) return util::fail(std::move(way.error()));

    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener) return util::fail(fmt::format("cannot make a socket: {}", socket::system_text(errno)));
    // 0600: only the owner may connect (a socket's mode starts from 0777).
    const mode_t before = ::umask(0177);
    const int bound = ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
    const int bind_error = errno;
    ::umask(before);
    if (bound != 0)
        return util::fail(fmt::format("cannot bind {}: {}", path.string(), socket::system_text(bind_error)));
    if (::listen(listener.get(), SOMAXCONN) != 0)
        return util::fail(fmt::format("cannot listen at {}: {}", path.string(), socket::system_text(errno)));

    auto [sender, receiver] = util::channel<Incoming>();
    auto shared = std::make_shared<Shared>(std::move(sender), std::move(wake), timings);
    try {
        std::thread([listener = std::move(listener), shared]() mutable {
            accept_loop(std::move(listener), shared);
        }).detach();
    } catch (const std::system_error& e) {
        return util::fail(fmt::format("cannot start the window link: {}", e.what()));
    }
    return std::move(receiver);
}

}  // namespace window_link
