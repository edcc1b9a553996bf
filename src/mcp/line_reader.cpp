/*
 * Cuts the bytes of a descriptor into lines through one buffer of fixed size. A line may span many
 * reads and one read may hold many lines, so bytes left after a line feed wait in the buffer for
 * the next call. Nothing else should read from the descriptor meanwhile.
 */
#include "mcp/line_reader.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mcp {

namespace {

constexpr std::size_t CHUNK = 64 * 1024;
// A line buffer above this is given back after use.
constexpr std::size_t KEPT_CAPACITY = 1 << 20;

}  // namespace

LineReader::LineReader(int fd, std::size_t cap) : m_fd(fd), m_cap(cap), m_buffer(CHUNK) {}

bool LineReader::refill() {
    m_start = 0;
    m_end = 0;
    for (;;) {
        const ssize_t n = ::read(m_fd, m_buffer.data(), m_buffer.size());
        if (n > 0) {
            m_end = static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        m_failed = true;
        return false;
    }
}

LineReader::Status LineReader::next(std::string& line) {
    if (line.capacity() > KEPT_CAPACITY) std::string().swap(line);
    line.clear();
    bool skipping = false;
    for (;;) {
        if (m_start == m_end && !refill()) {
            if (m_failed) return Status::Error;
            // Input that ends inside an overlong line still reports that line; the end is reported
            // by the next call.
            if (skipping) return Status::TooLong;
            return line.empty() ? Status::End : Status::Line;
        }
        const char* begin = m_buffer.data() + m_start;
        const std::size_t available = m_end - m_start;
        const void* feed = std::memchr(begin, '\n', available);
        const std::size_t take = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - begin) + 1 : available;
        m_start += take;
        if (!skipping) {
            // The line feed itself does not count against the bound.
            const std::size_t body = line.size() + take - (feed ? 1 : 0);
            // With a bound of 10, ten bytes and a line feed pass and eleven do not. The part
            // gathered so far is freed at once.
            if (body > m_cap) {
                skipping = true;
                std::string().swap(line);
            } else {
                line.append(begin, take);
            }
        }
        if (feed) return skipping ? Status::TooLong : Status::Line;
    }
}

}  // namespace mcp
