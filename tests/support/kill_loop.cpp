/*
 * Starts a program again and again, kills it after a seeded random delay and lets a callback check
 * what it left behind. A round of run() goes through start(), await_ready() when asked for, the
 * delay, the kill and reap(), and only then the check, so the child is gone before its files are
 * looked at. Readiness travels as one byte over a pipe whose descriptor number the child finds in
 * its environment. Children built into the binary sit in a registry filled at static
 * initialisation, which run_child_from() searches by name.
 */
#include "support/kill_loop.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace testing_support::kill {

namespace {

constexpr std::string_view CHILD_FLAG = "--kill-child";
constexpr const char* READY_VARIABLE = "KAVRIK_KILL_READY_FD";
constexpr int READY_FD = 3;
// A child that is not ready by then is stuck, not slow.
constexpr int READY_TIMEOUT_MS = 30'000;

// Built at first use, because a Registration in another source file may run before this file's own
// globals are initialised. std::less<> lets find() take a string_view as it is.
std::map<std::string, Child, std::less<>>& children() {
    static std::map<std::string, Child, std::less<>> registry;
    return registry;
}

// The result points into `texts`, which must outlive it and stay unchanged until the spawn. The
// closing null marks the end of the array for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

std::vector<std::string> environment(bool with_ready) {
    std::vector<std::string> env;
    const std::string prefix = std::string(READY_VARIABLE) + "=";
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry(*e);
        // An inherited ready variable is dropped even when none is added: otherwise a child nobody
        // waits on would write to a descriptor number that means nothing to it.
        if (!entry.starts_with(prefix)) env.emplace_back(entry);
    }
    if (with_ready) env.push_back(prefix + std::to_string(READY_FD));
    return env;
}

struct Started {
    pid_t pid = -1;
    int ready_fd = -1;  // the read end, when waiting for ready()
};

Started start(const Loop& loop) {
    std::vector<std::string> argv_text = loop.command;
    std::vector<std::string> env_text = environment(loop.wait_ready);
    std::vector<char*> argv = pointers(argv_text);
    std::vector<char*> envp = pointers(env_text);

    int ready[2] = {-1, -1};
    // Close-on-exec keeps the pipe's own descriptors out of the new program; the copy that dup2
    // makes at READY_FD lacks the flag and stays open there.
    if (loop.wait_ready && ::pipe2(ready, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (loop.wait_ready) posix_spawn_file_actions_adddup2(&actions, ready[1], READY_FD);
    if (!loop.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, loop.cwd.c_str());
    pid_t pid = -1;
    int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent kept its write end open, a child that died early would not show as end of
    // file, and await_ready() would sit out its whole timeout.
    if (loop.wait_ready) ::close(ready[1]);
    if (failed != 0) {
        if (loop.wait_ready) ::close(ready[0]);
        return {};
    }
    return {pid, loop.wait_ready ? ready[0] : -1};
}

// True once the child said it is ready; false when it ended or hung first.
bool await_ready(int fd) {
    pollfd p{fd, POLLIN, 0};
    int n = 0;
    do {
        n = ::poll(&p, 1, READY_TIMEOUT_MS);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    char byte = 0;
    ssize_t got = 0;
    do {
        got = ::read(fd, &byte, 1);
    } while (got < 0 && errno == EINTR);
    // A closed pipe wakes poll() as well, but read() then gives 0: the child ended without calling
    // ready().
    return got == 1;
}

int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::string describe(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "ended";
}

}  // namespace

Registration::Registration(std::string_view name, Child child) { children().emplace(std::string(name), child); }

void ready() {
    // The variable is removed once read, so a second call returns here and programs the child
    // starts do not inherit it.
    const char* value = std::getenv(READY_VARIABLE);
    if (value == nullptr) return;
    int fd = std::atoi(value);
    ::unsetenv(READY_VARIABLE);
    char byte = 1;
    while (::write(fd, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(fd);
}

std::vector<std::string> child_command(std::string_view name, const std::vector<std::string>& args) {
    // The link gives the binary's absolute path, so the command still works when Loop::cwd starts
    // the child in another folder.
    std::vector<std::string> command = {std::filesystem::read_symlink("/proc/self/exe").string(),
                                        std::string(CHILD_FLAG), std::string(name)};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

Tally run(const Loop& loop, const std::function<void(int round)>& check) {
    Tally tally;
    std::mt19937 random(loop.seed);
    // Both ends are included. The generator is seeded once, outside the loop, so the delays differ
    // from round to round yet repeat from run to run.
    std::uniform_int_distribution<long long> delay(0, loop.longest_delay.count());
    for (int round = 0; round < loop.kills; ++round) {
        Started child = start(loop);
        if (child.pid < 0) {
            ADD_FAILURE() << "cannot start " << loop.command.front();
            return tally;
        }
        if (loop.wait_ready) {
            bool ok = await_ready(child.ready_fd);
            ::close(child.ready_fd);
            if (!ok) {
                ::kill(child.pid, SIGKILL);
                ADD_FAILURE() << "round " << round << ": the child never got ready (" << describe(reap(child.pid))
                              << ")";
                return tally;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child.pid, SIGKILL);
        // A child that ended during the delay stays a zombie until this call, so its pid cannot
        // have passed to another process when the signal is sent, and its own status is what comes
        // back here.
        int status = reap(child.pid);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            ++tally.killed;
        else
            ++tally.exited;
        check(round);
        // This looks at the whole current test, so a failure recorded before run() was called also
        // ends the loop after its first round.
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "after round " << round << " (child " << describe(status) << ")";
            return tally;
        }
    }
    return tally;
}

int run_to_end(const std::vector<std::string>& command) {
    // wait_ready stays false, so no pipe is made and a ready() call in the child does nothing.
    Loop loop;
    loop.command = command;
    Started child = start(loop);
    if (child.pid < 0) return -1;
    int status = reap(child.pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::filesystem::path> beside(const std::filesystem::path& dir, const std::filesystem::path& file) {
    std::vector<std::filesystem::path> others;
    // Paths are compared as written, not resolved: `file` must be spelled as `dir` plus its name.
    // With dir "/a", the file "/a/./f" would not match the entry "/a/f" and would be listed.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path() != file) others.push_back(entry.path());
    return others;
}

bool is_temporary(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    return name.starts_with(".kavrik-") && name.ends_with(".tmp");
}

void backdate(const std::filesystem::path& path, std::chrono::minutes by) {
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - by);
}

std::optional<int> run_child_from(int argc, char** argv) {
    if (argc < 3 || argv[1] != CHILD_FLAG) return std::nullopt;
    auto found = children().find(std::string_view(argv[2]));
    // An unknown name gives a status instead of nullopt, since with nullopt main() would go on to
    // run all the tests inside the child.
    if (found == children().end()) {
        std::fprintf(stderr, "no kill child named %s\n", argv[2]);
        return 127;
    }
    return found->second(std::vector<std::string>(argv + 3, argv + argc));
}

}  // namespace testing_support::kill
