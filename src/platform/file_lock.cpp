/*
 * Ties an flock lock to one open descriptor, so that closing the descriptor gives the lock up. A
 * value owns its descriptor until a move hands it on and leaves -1, which the destructor and move
 * assignment take as nothing to close.
 */
#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

util::Result<FileLock, FileLock::Error> FileLock::acquire(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return util::fail(Error{Failure::Open, std::strerror(errno)});
    int status;
    do {
        status = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (status != 0 && errno == EINTR);
    if (status != 0) {
        // Saved before close, which may overwrite errno; EWOULDBLOCK alone is reported as Held.
        const int code = errno;
        ::close(fd);
        return util::fail(Error{code == EWOULDBLOCK ? Failure::Held : Failure::Lock, std::strerror(code)});
    }
    return FileLock(path, fd);
}

FileLock::FileLock(FileLock&& other) noexcept : m_path(std::move(other.m_path)), m_fd(other.m_fd) {
    other.m_fd = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_path = std::move(other.m_path);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

FileLock::~FileLock() {
    if (m_fd >= 0) ::close(m_fd);
}

}  // namespace platform
