#pragma once
// Runs a program as a child process and collects what it printed.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

struct ChildRun {
    int status = -1;   // exit status; 128 + signal when it was killed
    std::string out;   // standard output
    std::string err;   // standard error
};

struct ChildOptions {
    std::filesystem::path cwd;                                // empty: the test's own folder
    std::vector<std::pair<std::string, std::string>> env;     // set over the inherited environment
    std::vector<std::string> unset;                           // removed from it
    std::chrono::seconds timeout{60};                         // then the child is killed (status 137)
};

// HOME and the XDG folders of a user whose home is `home`, for a child's env.
std::vector<std::pair<std::string, std::string>> home_env(const std::filesystem::path& home);

// Runs argv[0] (a path, or a name looked up in PATH) with these arguments,
// standard input from /dev/null.
ChildRun run_child(const std::vector<std::string>& argv, const ChildOptions& options = {});

// A child left running while the test works beside it: what it prints is
// read on a thread of its own, so it never blocks on a full pipe.
class RunningChild {
public:
    RunningChild(pid_t pid, int out_fd, int err_fd, std::chrono::seconds timeout);
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;
    ~RunningChild();  // finishes it

    pid_t pid() const { return m_pid; }
    // Whether it has ended by then (it is left to finish() to collect).
    bool ends_within(std::chrono::milliseconds wait) const;
    // Waits for its end (it is killed once the timeout, counted from its
    // start, has passed) and gives its status and output. Once only.
    ChildRun finish();

private:
    pid_t m_pid;
    ChildRun m_run;
    std::thread m_reader;
};

// What a window child said when its window never showed, also written on
// standard error, where run_under_x looks for a display lost to another
// server (the run is then made again). Finishes the child.
std::string never_shown(RunningChild& child);

// Starts argv[0] as run_child does, without waiting for it.
std::unique_ptr<RunningChild> start_child(const std::vector<std::string>& argv, const ChildOptions& options = {});

// run_child under a virtual X server of its own (xvfb-run, a 1600 × 1200
// screen). Servers started at the same moment by tests running side by
// side can reach for one display number: the search starts at a number of
// this process's own, and a run that lost its display is made again.
// `screen` is the server's screen, "<width>x<height>".
ChildRun run_under_x(const std::vector<std::string>& argv, const ChildOptions& options = {},
                     const std::string& screen = "1600x1200");

}  // namespace testing_support
