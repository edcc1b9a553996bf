/*
 * Finds the one log line that best tells how the given processes ended: their last crash line, or
 * without one their last line of whatever kind. crash_record_in fetches the log's tail,
 * crash_record walks it once from front to back, and read_line splits each line into views that
 * point into the log text, copied only when the pid matches.
 */
#include "report/crash_record.hpp"

#include "report/report.hpp"

namespace report {

namespace {

struct Line {
    std::string_view time;
    std::string_view pid;
    std::string_view message;
};

// "{time} [{pid}] {message}"; none for a line of another shape (a
// backtrace's frames).
std::optional<Line> read_line(std::string_view line) {
    // For "12:00 [42] FATAL signal 11", open is 5 and close is 9: the pid is "42" and the message
    // starts at 11.
    const std::size_t open = line.find(" [");
    if (open == std::string_view::npos || open == 0) return std::nullopt;
    const std::size_t close = line.find("] ", open + 2);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view pid = line.substr(open + 2, close - open - 2);
    if (pid.empty()) return std::nullopt;
    for (char c : pid) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return Line{line.substr(0, open), pid, line.substr(close + 2)};
}

bool is_crash(std::string_view message) {
    return message.starts_with("PANIC in thread ") || message.starts_with("FATAL signal ");
}

}  // namespace

std::optional<CrashRecord> crash_record(std::string_view log, std::span<const std::string> pids) {
    std::optional<CrashRecord> last;
    std::optional<CrashRecord> crash;
    while (!log.empty()) {
        const std::size_t end = log.find('\n');
        const std::string_view text = log.substr(0, end);
        // Without a final newline end is npos, and npos + 1 would wrap to 0 and loop for ever.
        log.remove_prefix(end == std::string_view::npos ? log.size() : end + 1);
        const std::optional<Line> line = read_line(text);
        if (!line) continue;
        bool ours = false;
        for (const std::string& pid : pids) ours = ours || line->pid == pid;
        if (!ours) continue;
        CrashRecord record{std::string(line->time), std::string(line->message), is_crash(line->message)};
        // Copied, since last takes the record by move.
        if (record.crashed) crash = record;
        last = std::move(record);
    }
    return crash ? crash : last;
}

std::optional<CrashRecord> crash_record_in(const std::optional<std::filesystem::path>& log,
                                           std::span<const std::string> pids) {
    if (!log || pids.empty()) return std::nullopt;
    return crash_record(log_tail(log, std::nullopt), pids);
}

}  // namespace report
