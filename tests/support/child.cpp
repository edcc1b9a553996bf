#include "support/child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace testing_support {

namespace {

// Reads both pipes until both close, so that a chatty child never blocks on
// a full pipe while we wait on the other one. A child still running after
// the timeout is killed, so a hang fails its test instead of the whole run.
void drain(pid_t pid, int out_fd, int err_fd, std::chrono::seconds timeout, std::string& out, std::string& err) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    char buffer[65536];
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool killed = false;
    while (open > 0) {
        int wait_ms = -1;
        if (!killed) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            wait_ms = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
        }
        int ready = ::poll(fds, 2, wait_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        if (ready == 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

bool named(std::string_view entry, const std::string& name) {
    return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

// The inherited environment with `extra` set over it and `unset` removed,
// made before fork(): the child may only make async-signal-safe calls,
// which setenv() is not.
std::vector<std::string> environment_with(const ChildOptions& options) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry(*e);
        bool dropped = false;
        for (const auto& [name, value] : options.env) dropped = dropped || named(entry, name);
        for (const auto& name : options.unset) dropped = dropped || named(entry, name);
        if (!dropped) env.emplace_back(entry);
    }
    for (const auto& [name, value] : options.env) env.push_back(name + "=" + value);
    return env;
}

// A program name without a slash, found in PATH as execvp would.
std::string resolve(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
        auto colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return program;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> home_env(const std::filesystem::path& home) {
    return {{"HOME", home.string()},
            {"XDG_CONFIG_HOME", (home / ".config").string()},
            {"XDG_DATA_HOME", (home / ".local" / "share").string()},
            {"XDG_STATE_HOME", (home / ".local" / "state").string()},
            {"XDG_CACHE_HOME", (home / ".cache").string()}};
}

std::unique_ptr<RunningChild> start_child(const std::vector<std::string>& args, const ChildOptions& options) {
    std::vector<std::string> argv_text = args;
    std::string program = resolve(argv_text.at(0));
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = environment_with(options);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        int null_in = ::open("/dev/null", O_RDONLY);
        if (null_in >= 0) ::dup2(null_in, 0);
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    return std::make_unique<RunningChild>(pid, out_pipe[0], err_pipe[0], options.timeout);
}

RunningChild::RunningChild(pid_t pid, int out_fd, int err_fd, std::chrono::seconds timeout) : m_pid(pid) {
    m_reader = std::thread([this, out_fd, err_fd, timeout] { drain(m_pid, out_fd, err_fd, timeout, m_run.out, m_run.err); });
}

RunningChild::~RunningChild() {
    if (m_reader.joinable()) finish();
}

bool RunningChild::ends_within(std::chrono::milliseconds wait) const {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        siginfo_t info{};
        // WNOWAIT: looked at, not collected.
        if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == m_pid) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

ChildRun RunningChild::finish() {
    m_reader.join();
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) m_run.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) m_run.status = 128 + WTERMSIG(status);
    return m_run;
}

std::string never_shown(RunningChild& child) {
    const std::string err = child.finish().err;
    std::fputs(err.c_str(), stderr);
    return err;
}

ChildRun run_child(const std::vector<std::string>& args, const ChildOptions& options) {
    return start_child(args, options)->finish();
}

ChildRun run_under_x(const std::vector<std::string>& argv, const ChildOptions& options, const std::string& screen) {
    ChildRun run;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int start = 200 + int((::getpid() * 13 + attempt * 101) % 3000);
        // -n before -a: the search for a free number starts there and passes
        // over the numbers another server holds (after -a, -n took its number
        // unasked). -noreset: the server stays as it is when a test's last
        // window closes and before its next one opens.
        std::vector<std::string> full = {"xvfb-run", "-n", std::to_string(start), "-a",
                                         "-s", "-noreset -screen 0 " + screen + "x24"};
        full.insert(full.end(), argv.begin(), argv.end());
        run = run_child(full, options);
        // A display taken or lost on a shared machine: the window a child
        // test starts says so in that test's output, which goes to stdout.
        // Run again even when the child passed: a start it expected to fail
        // passes on a lost display too, and the caller then reads the wrong
        // error.
        auto says = [&](std::string_view text) {
            return run.err.find(text) != std::string::npos || run.out.find(text) != std::string::npos;
        };
        const bool lost = says("Xvfb failed to start") || says("Failed to open display");
        if (!lost) break;
    }
    return run;
}

}  // namespace testing_support
