#pragma once
// The few socket calls both ends of the window link make: a unix socket
// address, the peer's user id, read timeouts, whole writes that never raise
// SIGPIPE (the window does not ignore it), and the owning descriptor.
#include <sys/types.h>
#include <sys/un.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace window_link::socket {

// The longest path a unix socket address holds, its final NUL aside.
inline constexpr std::size_t MAX_PATH_BYTES = sizeof(sockaddr_un::sun_path) - 1;

// An open descriptor, closed with its owner. Move-only.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The system's text for an error number.
std::string system_text(int code);

// The address of a socket at `path`; refuses an empty path and one longer
// than MAX_PATH_BYTES with a text that names it.
util::Result<sockaddr_un, std::string> address(const std::filesystem::path& path);

// The user id of the process at the other end of a connected socket, as the
// kernel recorded it when the connection was made.
util::Result<uid_t, std::string> peer_uid(int fd);

// Sets the receive timeout (SO_RCVTIMEO), or the send timeout (SO_SNDTIMEO,
// which also bounds connect) of a socket.
util::Result<void, std::string> receive_timeout(int fd, std::chrono::milliseconds timeout);
util::Result<void, std::string> send_timeout(int fd, std::chrono::milliseconds timeout);

// Writes all of `bytes` (MSG_NOSIGNAL), repeating interrupted and partial
// writes; the system's text on failure.
util::Result<void, std::string> send_all(int fd, std::string_view bytes);

}  // namespace window_link::socket
