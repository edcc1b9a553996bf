#pragma once
// Advisory whole-file locks: an exclusive lock, taken without waiting, that
// the system releases when the holder closes the file or the process ends.
#include <filesystem>
#include <string>

#include "util/result.hpp"

namespace platform {

// An open file whose exclusive lock is held for as long as the value lives.
class FileLock {
public:
    enum class Failure {
        Open,  // the file could not be opened or created
        Held,  // another open file (another process) holds the lock
        Lock,  // the lock call failed otherwise
    };
    struct Error {
        Failure failure = Failure::Open;
        std::string message;  // the system's text
    };

    // Opens `path` for writing, creating it (mode 0666 before the umask) when
    // missing, and locks it exclusively without waiting. The folder must exist.
    static util::Result<FileLock, Error> acquire(const std::filesystem::path& path);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    const std::filesystem::path& path() const { return m_path; }

private:
    FileLock(std::filesystem::path path, int fd) : m_path(std::move(path)), m_fd(fd) {}

    std::filesystem::path m_path;
    int m_fd = -1;
};

}  // namespace platform
