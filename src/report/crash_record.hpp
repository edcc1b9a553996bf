#pragma once
// What the log says of a run that ended without quitting, for the problem
// report the window offers at the next start: the run's crash line (a
// "PANIC in thread ..." or "FATAL signal ..." line) when it logged one,
// else the last line it wrote. A run is known by its process id, which
// every log line carries: "{time} [{pid}] {message}".
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace report {

struct CrashRecord {
    std::string time;     // the line's UTC time stamp, "2026-01-31T12:00:00Z"
    std::string message;  // the line after its process id
    bool crashed = false; // a crash line, not just the run's last words

    friend bool operator==(const CrashRecord&, const CrashRecord&) = default;
};

// The record of the latest of `pids` found in `log` (the text of the log,
// older lines first); none when no line of theirs is there.
std::optional<CrashRecord> crash_record(std::string_view log, std::span<const std::string> pids);

// crash_record over the last 300,000 bytes of the log file and the older
// generation before it.
std::optional<CrashRecord> crash_record_in(const std::optional<std::filesystem::path>& log,
                                           std::span<const std::string> pids);

}  // namespace report
