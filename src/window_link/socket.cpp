/*
 * Wraps the unix socket calls so that a failure comes back as text in a Result. The functions take
 * a plain descriptor and keep no state between calls, while Fd owns one and closes it. A send
 * timeout stays with the socket, so setting it first also bounds the writes of send_all.
 */
#include "window_link/socket.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace window_link::socket {

Fd& Fd::operator=(Fd&& other) noexcept {
    // Without this test a self-move would close the descriptor and then forget it.
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

Fd::~Fd() {
    if (m_fd >= 0) ::close(m_fd);
}

std::string system_text(int code) { return std::strerror(code); }

util::Result<sockaddr_un, std::string> address(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (text.empty()) return util::fail(std::string("the socket path is empty"));
    if (text.size() > MAX_PATH_BYTES)
        return util::fail(fmt::format("the socket path {} is {} bytes long; a unix socket takes at most {}", text,
                                      text.size(), MAX_PATH_BYTES));
    // A NUL inside would cut the path short, and one in front would mean an abstract address on
    // Linux.
    if (text.find('\0') != std::string::npos)
        return util::fail(std::string("the socket path holds a NUL character"));
    sockaddr_un out{};
    out.sun_family = AF_UNIX;
    // The zeroed struct supplies the final NUL, as the length check leaves at least one byte of
    // sun_path free.
    std::memcpy(out.sun_path, text.data(), text.size());
    return out;
}

util::Result<uid_t, std::string> peer_uid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return util::fail(system_text(errno));
    return credentials.uid;
}

namespace {

util::Result<void, std::string> timeout(int fd, int option, std::chrono::milliseconds span) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(span.count() / 1000);
    // The rest below a second, in microseconds: 1500 ms gives 1 s and 500000 µs.
    tv.tv_usec = static_cast<suseconds_t>(span.count() % 1000 * 1000);
    if (tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1;  // 0 would mean "wait for ever"
    if (::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) != 0) return util::fail(system_text(errno));
    return {};
}

}  // namespace

util::Result<void, std::string> receive_timeout(int fd, std::chrono::milliseconds span) {
    return timeout(fd, SO_RCVTIMEO, span);
}

util::Result<void, std::string> send_timeout(int fd, std::chrono::milliseconds span) {
    return timeout(fd, SO_SNDTIMEO, span);
}

util::Result<void, std::string> send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            // Interrupted before a byte was sent, so the same bytes are tried again. An expired
            // send timeout is a failure, perhaps with earlier bytes already sent.
            if (errno == EINTR) continue;
            return util::fail(system_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace window_link::socket
