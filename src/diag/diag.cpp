// The log file and the crash hook.
//
// The log's descriptor is kept in an atomic besides the mutex: normal lines
// take the mutex (one line at a time), while the fatal-signal handler, which
// must not take a lock, writes its one line straight to the descriptor with
// async-signal-safe calls only.
#include "diag/diag.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include <fmt/format.h>
#include <glib.h>

#include "folders/folders.hpp"
#include "libraries/libraries.hpp"
#include "util/text.hpp"

namespace diag {

namespace {

// Checked only when the log is opened, so a running log may grow past it. A file of exactly
// 1,000,000 bytes stays; 1,000,001 bytes is moved aside.
constexpr std::uintmax_t ROTATE_ABOVE = 1'000'000;

// Held from reading the descriptor to the end of the write, so open_log() and close_log() cannot
// close it under a line in progress.
std::mutex g_log_mutex;
// -1 means no log is open; log() and log_panic() then return early and the signal handler writes
// nothing.
std::atomic<int> g_log_fd{-1};

std::mutex g_fatal_mutex;
std::optional<std::string> g_fatal;

std::terminate_handler g_previous_terminate = nullptr;
// Set by on_terminate() and read by on_fatal_signal(), so one crash is not reported twice.
std::atomic<bool> g_panic_logged{false};

// The order ties each signal to its slot in g_previous_actions: both are walked with the same
// index.
constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_previous_actions[std::size(FATAL_SIGNALS)];

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm); pure
// arithmetic, so the signal handler may use it.
void civil_from_days(long long z, int& y, unsigned& m, unsigned& d) {
    // Moves day 0 to 0000-03-01. Years then begin in March and a leap day falls at the end of its
    // year. Day 0 becomes 719468 and ends as year 1970, month 1, day 1.
    z += 719468;
    // Plain division rounds towards zero; the shift by 146096 makes negative days round down,
    // which keeps doe within 0 to 146096.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365, giving a year of the era from 0 to 399. For
    // 1970-01-01, doe is 135080 and yoe is 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, so January is 10 and February 11; 153 is the number of days in
    // five months from March.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February still carry the number of the March year they end, so they need one
    // more: 1969 becomes 1970.
    y = static_cast<int>(yy + (m <= 2 ? 1 : 0));
}

struct Stamp {
    int year;
    unsigned month, day, hour, minute, second;
};

// Serves normal lines and the signal handler alike, so it must stay free of locks, allocation and
// time zone lookups.
Stamp now_utc() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    long long secs = ts.tv_sec < 0 ? 0 : ts.tv_sec;  // before 1970 counts as 1970
    Stamp s{};
    civil_from_days(secs / 86400, s.year, s.month, s.day);
    // Never negative after the clamp above. A rest of 45296 gives 12 hours, 754 % 60 = 34 minutes
    // and 56 seconds.
    long long rest = secs % 86400;
    s.hour = static_cast<unsigned>(rest / 3600);
    s.minute = static_cast<unsigned>(rest / 60 % 60);
    s.second = static_cast<unsigned>(rest % 60);
    return s;
}

// Writes all of `data`; interrupted writes are repeated, partial writes go
// on, any other error or a zero-byte write gives up. Async-signal-safe.
void write_fully(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Does no escaping: callers must escape what should stay on one line, while panic_line() relies on
// its backtrace keeping its line breaks.
void write_line(std::string_view text) {
    Stamp s = now_utc();
    std::string line = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z [{}] {}\n", s.year, s.month, s.day, s.hour,
                                   s.minute, s.second, ::getpid(), text);
    std::lock_guard lock(g_log_mutex);
    // Read again under the mutex, because the log may have been closed since the caller's own
    // check.
    int fd = g_log_fd.load();
    if (fd < 0) return;
    write_fully(fd, line.data(), line.size());
}

thread_local std::string t_thread_name;

std::string thread_name() {
    if (!t_thread_name.empty()) return t_thread_name;
    // On Linux the first thread's id equals the process id.
    if (::syscall(SYS_gettid) == ::getpid()) return "main";
    char name[64] = {};
    if (::pthread_getname_np(::pthread_self(), name, sizeof name) != 0) return "unnamed";
    // A thread nobody named carries the program's name, inherited.
    std::string own(name);
    std::string program(program_invocation_short_name);
    // The system keeps at most 15 bytes of a thread name, so the program's name is cut to the same
    // length before comparing.
    if (own.empty() || own == program.substr(0, 15)) return "unnamed";
    return own;
}

// Allocates memory, so it is for ordinary code and the terminate handler; the signal handler uses
// backtrace_symbols_fd() instead.
std::string backtrace_text() {
    void* frames[64];
    int count = ::backtrace(frames, 64);
    char** symbols = ::backtrace_symbols(frames, count);
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += '\n';
        out += fmt::format("  {}: {}", i, symbols != nullptr ? symbols[i] : "?");
    }
    // The array and its strings are one block, so a single free releases all of it; a null pointer
    // is allowed too.
    std::free(symbols);
    return out;
}

// Name and message are escaped one by one; the backtrace is added raw, so a panic entry spans
// several lines.
void panic_line(std::string_view message, std::string_view place) {
    write_line(fmt::format("PANIC in thread '{}' at {}: {}\n{}", util::text::escape_controls(thread_name()), place,
                           util::text::escape_controls(message), backtrace_text()));
}

void on_terminate() {
    std::string message = "terminate called without an exception";
    if (std::exception_ptr current = std::current_exception()) message = panic_message(current);
    panic_line(message, "an uncaught exception");
    // Set after the line is written: should logging itself abort, the signal handler still reports
    // that abort.
    g_panic_logged.store(true);
    if (g_previous_terminate != nullptr) g_previous_terminate();
    // Reached when there is no previous handler or it returned, since a terminate handler must not
    // return.
    std::abort();
}

// Appends the decimal of `value` to buf at pos; async-signal-safe.
void put_number(char* buf, std::size_t& pos, unsigned long long value, int width) {
    // Digits are collected lowest first, padded with zeros and then copied backwards: 7 with width
    // 2 is stored as '7', '0' and comes out as "07". A 64-bit value has at most 20 digits.
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n < width) digits[n++] = '0';
    while (n > 0) buf[pos++] = digits[--n];
}

void put_text(char* buf, std::size_t& pos, const char* text) {
    while (*text != '\0') buf[pos++] = *text++;
}

void on_fatal_signal(int sig) {
    // The calls below may change errno, which the interrupted code may still be about to read.
    const int saved = errno;
    int fd = g_log_fd.load();
    // After a logged panic the abort that follows is no news.
    if (fd >= 0 && !(sig == SIGABRT && g_panic_logged.load())) {
        Stamp s = now_utc();
        // put_number() and put_text() check no bounds, so the whole line must fit here. It takes
        // about 60 bytes; allow for that when adding text.
        char buf[160];
        std::size_t pos = 0;
        put_number(buf, pos, static_cast<unsigned long long>(s.year), 4);
        buf[pos++] = '-';
        put_number(buf, pos, s.month, 2);
        buf[pos++] = '-';
        put_number(buf, pos, s.day, 2);
        buf[pos++] = 'T';
        put_number(buf, pos, s.hour, 2);
        buf[pos++] = ':';
        put_number(buf, pos, s.minute, 2);
        buf[pos++] = ':';
        put_number(buf, pos, s.second, 2);
        put_text(buf, pos, "Z [");
        put_number(buf, pos, static_cast<unsigned long long>(::getpid()), 0);
        put_text(buf, pos, "] FATAL signal ");
        put_number(buf, pos, static_cast<unsigned long long>(sig), 0);
        // Gives the name without its prefix, such as "SEGV", or null for a signal it does not
        // know.
        const char* name = sigabbrev_np(sig);
        if (name != nullptr) {
            put_text(buf, pos, " (SIG");
            put_text(buf, pos, name);
            buf[pos++] = ')';
        }
        buf[pos++] = '\n';
        write_fully(fd, buf, pos);
        void* frames[64];
        int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, fd);
    }
    // Hand the signal on to whoever handled it before (the default: die).
    for (std::size_t i = 0; i < std::size(FATAL_SIGNALS); ++i) {
        // Puts back the action saved in the same slot, so the signal raised below does not come
        // here again.
        if (FATAL_SIGNALS[i] == sig) ::sigaction(sig, &g_previous_actions[i], nullptr);
    }
    // The signal is blocked while its own handler runs, so the raised one is delivered when this
    // function returns, to the action restored above.
    errno = saved;
    ::raise(sig);
}

void install_signal_handlers();

void install_crash_hook() {
    static std::once_flag once;
    // A second run would save on_terminate and on_fatal_signal as their own predecessors, and
    // handing on would then loop.
    std::call_once(once, [] {
        g_previous_terminate = std::set_terminate(on_terminate);
        install_signal_handlers();
    });
}

void install_signal_handlers() {
    // A stack overflow leaves no stack for the handler: give the main thread
    // a spare one.
    static char spare[64 * 1024];
    // An alternate stack belongs to the calling thread alone. The buffer is static because it must
    // outlive this call.
    stack_t stack{};
    stack.ss_sp = spare;
    stack.ss_size = sizeof spare;
    ::sigaltstack(&stack, nullptr);
    // backtrace() loads its unwinder on first use, which allocates: do that
    // now, not inside a signal handler.
    void* warm[2];
    ::backtrace(warm, 2);
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    // SA_ONSTACK makes the handler use the spare stack; SA_RESETHAND drops to the default action
    // on entry, so the handler is not entered again for the same signal.
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    for (std::size_t i = 0; i < std::size(FATAL_SIGNALS); ++i) {
        ::sigaction(FATAL_SIGNALS[i], &action, &g_previous_actions[i]);
    }
}

}  // namespace

void open_log(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    // On failure this returns the largest possible value, which would look like an oversized file;
    // hence the error is tested before the size. A successful call clears an error left by
    // create_directories().
    std::uintmax_t size = std::filesystem::file_size(path, ignored);
    if (!ignored && size > ROTATE_ABOVE) {
        std::filesystem::path older = path;
        older += ".1";
        // Replaces an earlier ".1", so one older log is kept. If the rename fails, lines go on
        // into the big file.
        std::filesystem::rename(path, older, ignored);
    }
    // O_APPEND puts each write at the current end even when another process writes too; O_CLOEXEC
    // keeps the descriptor from programs this one starts.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) {
        std::lock_guard lock(g_log_mutex);
        // The new descriptor is published before the old one is closed, so a signal arriving in
        // between finds an open one. When opening failed, the old log simply stays in use.
        int old = g_log_fd.exchange(fd);
        if (old >= 0) ::close(old);
    }
    log(fmt::format("start Kavrik {}", VERSION));
}

void close_log() {
    std::lock_guard lock(g_log_mutex);
    int old = g_log_fd.exchange(-1);
    if (old >= 0) ::close(old);
}

void init() {
    std::optional<std::filesystem::path> path = log_path();
    // Without a path the crash hook is not installed either.
    if (!path) return;
    open_log(*path);
    install_crash_hook();
}

void log(std::string_view message) {
    // A cheap early exit that saves the escaping and formatting; write_line() makes the binding
    // check.
    if (g_log_fd.load() < 0) return;
    write_line(util::text::escape_controls(message));
}

std::optional<std::filesystem::path> log_path() {
    std::optional<std::filesystem::path> folder = folders::library(folders::Kind::Logs);
    if (!folder) return std::nullopt;
    return *folder / "Kavrik.log";
}

std::optional<std::string> fatal_error() {
    std::lock_guard lock(g_fatal_mutex);
    return g_fatal;
}

void library_error(std::string_view target, std::string_view message) {
    log(fmt::format("{}: {}", target, message));
    constexpr std::string_view exiting = "Exiting because of error: ";
    // "window" and "window::event" match, "windowing" does not. The size test makes sure both
    // colons can be there.
    bool from_window = target == window_target ||
                       (target.size() > window_target.size() + 1 && target.substr(0, window_target.size()) == window_target &&
                        target.substr(window_target.size(), 2) == "::");
    if (from_window && message.size() > exiting.size() - 1 && message.substr(0, exiting.size()) == exiting) {
        std::lock_guard lock(g_fatal_mutex);
        // A message that ends right after the prefix stores an empty text, which still counts as
        // the first fatal error.
        if (!g_fatal) g_fatal = std::string(message.substr(exiting.size()));
    }
}

std::string panic_message(std::exception_ptr payload) {
    if (!payload) return "a panic with no message";
    try {
        // Throwing it again is the way to learn its type; each handler copies the text before the
        // exception goes away.
        std::rethrow_exception(payload);
    } catch (const std::exception& e) {
        return e.what();
    } catch (const std::string& s) {
        return s;
    } catch (std::string_view s) {
        return std::string(s);
    } catch (const char* s) {
        // A null pointer falls through to the fixed text, as a std::string must not be built from
        // null.
        if (s != nullptr) return s;
    } catch (...) {
    }
    return "a panic with no message";
}

namespace {

void on_library_log(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    // The level may carry extra flag bits, so it is tested by mask and not compared.
    if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) != 0) {
        library_error(domain != nullptr ? domain : "glib", message != nullptr ? message : "");
    }
    // Messages logged above are passed on as well, so GLib's usual output stays as it was.
    g_log_default_handler(domain, level, message, nullptr);
}

}  // namespace

void listen_to_libraries() {
    static std::atomic<bool> registered{false};
    // The exchange lets one caller through, even when two threads arrive together.
    if (registered.exchange(true)) {
        log("library errors will not be logged: a logger is already registered");
        return;
    }
    if (auto glib = libraries::open(libraries::Library::glib); !glib) {
        log("library errors will not be logged: " + glib.error());
        return;
    }
    g_log_set_default_handler(on_library_log, nullptr);
}

bool posing() { return std::getenv("KAVRIK_STATE") != nullptr || std::getenv("KAVRIK_SCREENSHOT") != nullptr; }

void name_this_thread(std::string_view name) {
    t_thread_name = std::string(name);
    // The system refuses names over 15 bytes, and the copy supplies the ending zero: "thumbnail
    // cache prune" becomes "thumbnail cache".
    std::string system(name.substr(0, 15));
    ::pthread_setname_np(::pthread_self(), system.c_str());
}

void log_panic(std::string_view message, const std::source_location& where) {
    // Skips the costly backtrace when nothing would be written. g_panic_logged stays unset here
    // because the process goes on, and a later abort is still news.
    if (g_log_fd.load() < 0) return;
    panic_line(message, fmt::format("{}:{}", where.file_name(), where.line()));
}

}  // namespace diag
