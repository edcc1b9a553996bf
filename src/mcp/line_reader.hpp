#pragma once
// Lines of bytes from a file descriptor, each up to and including its line
// feed (a last line without one counts), with a bound on the length of one
// line: a longer line is skipped up to its line feed and reported as such,
// so that no input can make the reader hold more than the bound.
#include <cstddef>
#include <string>
#include <vector>

namespace mcp {

// The longest line kept whole: 64 MiB.
inline constexpr std::size_t MAX_LINE = std::size_t(64) << 20;

class LineReader {
public:
    enum class Status {
        Line,     // `line` holds the next line
        TooLong,  // a line over the bound was skipped; `line` is empty
        End,      // the input has ended
        Error,    // reading failed
    };

    explicit LineReader(int fd, std::size_t cap = MAX_LINE);

    // Reads the next line into `line` (replacing its contents). Interrupted
    // reads are repeated. A buffer grown by a long line is released here,
    // before the next line is read.
    Status next(std::string& line);

private:
    // Fills the buffer; false at the end of input or on an error.
    bool refill();

    int m_fd;
    std::size_t m_cap;
    std::vector<char> m_buffer;
    std::size_t m_start = 0;  // unread bytes are [m_start, m_end)
    std::size_t m_end = 0;
    bool m_failed = false;    // the last refill failed with an error
};

}  // namespace mcp
