#pragma once
// Diagnostics of the process: the log file, the crash hook and guarded work.
//
// Only the window start calls diag::init(); before that, and in every
// command-line mode and the MCP server, diag::log() drops its lines. A
// "crash" in C++ is an exception that escapes a piece of work (or a fatal
// signal, which the crash hook logs before the process dies).
//
//   auto r = diag::guarded([&] { return decode(path); });
//   if (!r) diag::log(fmt::format("reading {} panicked: {}", path, r.error()));
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "util/result.hpp"

namespace diag {

// The program's version, written in the first log line.
inline constexpr std::string_view VERSION = "0.8.0";

// Opens the log (rotating a file over 1,000,000 bytes to Kavrik.log.1 first),
// writes "start Kavrik 0.8.0" and installs the crash hook (uncaught
// exceptions and fatal signals). Without a home folder it does nothing.
// Called once, by the window start, before anything else.
void init();

// The log part of init() on a given file: rotates it when over 1,000,000
// bytes, opens it for appending (replacing a log already open) and writes
// the first line. close_log() stops logging again (tests use both).
void open_log(const std::filesystem::path& path);
void close_log();

// Appends "{time} [{pid}] {message}\n" to the log file, time as
// "2026-01-31T12:00:00Z" (UTC, whole seconds). Control characters in
// `message` are escaped (util::text::escape_controls), so a message is always
// exactly one line. Any thread, any time; never fails; does nothing while no
// log file is open.
void log(std::string_view message);

// The log file's path: Kavrik.log in folders::library(Logs); none without a
// home folder.
std::optional<std::filesystem::path> log_path();

// The first fatal error the window framework reported (see library_error),
// or none.
std::optional<std::string> fatal_error();

// A library reports an error of its own: logs "{target}: {message}". When the
// target is the window framework (`window_target`, or it followed by "::")
// and the message begins with "Exiting because of error: ", the rest is kept
// as the fatal error (only the first one).
void library_error(std::string_view target, std::string_view message);
inline constexpr std::string_view window_target = "window";

// Routes the errors (and criticals) that GLib-based libraries report through
// their logging into library_error(), with the log domain as target; other
// levels go on to GLib's own handler. A second call logs "library errors
// will not be logged: a logger is already registered" and changes nothing.
void listen_to_libraries();

// The text of a crash payload: what() of a std::exception, the text of a
// thrown std::string, std::string_view or const char*; otherwise (and for a
// null payload) "a panic with no message".
std::string panic_message(std::exception_ptr payload);

// True when KAVRIK_STATE or KAVRIK_SCREENSHOT is present in the environment
// (any value, empty too): a run staged for screenshots.
bool posing();

// Names the calling thread ("thumbnail cache prune"): the whole name for the
// crash line, its first 15 bytes for the system (the kernel's limit).
void name_this_thread(std::string_view name);

// Logs a caught crash as "PANIC in thread '{name}' at {file}:{line}:
// {message}\n{backtrace}" (no-op without a log file). Used by guarded().
void log_panic(std::string_view message, const std::source_location& where);

// Watch counters read by the watchdog's hang line; no ordering needed.
inline std::atomic<bool> EXPORTING{false};
inline std::atomic<std::uint64_t> EXPORT_LEFT{0};
inline std::atomic<std::uint64_t> THUMBS_RUNNING{0};
inline std::atomic<bool> LOADING{false};
inline std::atomic<std::uint64_t> PHOTOS_WITH_PROBLEM{0};

namespace detail {
template <class T>
struct GuardedOf {
    using type = util::Result<T, std::string>;
};
// A work that already fails with a text: both kinds of failure arrive as
// that one text.
template <class T>
struct GuardedOf<util::Result<T, std::string>> {
    using type = util::Result<T, std::string>;
};
}  // namespace detail

// Runs `work()` on the calling thread and returns its value; when it throws,
// the exception stops here: it is logged (log_panic, with the call site as
// the place) and its panic_message() is returned as the error. A work that
// returns util::Result<T, std::string> gives util::Result<T, std::string>;
// other works give util::Result<value, std::string> (void allowed).
template <class F>
auto guarded(F&& work, std::source_location where = std::source_location::current())
    -> typename detail::GuardedOf<std::invoke_result_t<F&>>::type {
    using R = std::invoke_result_t<F&>;
    try {
        if constexpr (std::is_void_v<R>) {
            work();
            return {};
        } else {
            return work();
        }
    } catch (...) {
        std::string message = panic_message(std::current_exception());
        log_panic(message, where);
        return util::fail(std::move(message));
    }
}

}  // namespace diag
