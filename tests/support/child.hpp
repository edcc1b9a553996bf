#pragma once
// Runs a program as a child process and collects what it printed.
#include <chrono>
#include <filesystem>
#include <string>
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

// Runs argv[0] (a path, or a name looked up in PATH) with these arguments,
// standard input from /dev/null.
ChildRun run_child(const std::vector<std::string>& argv, const ChildOptions& options = {});

// run_child under a virtual X server of its own (xvfb-run, a 1600 × 1200
// screen). Servers started at the same moment by tests running side by
// side can reach for one display number: the search starts at a number of
// this process's own, and a run that lost its display is made again.
ChildRun run_under_x(const std::vector<std::string>& argv, const ChildOptions& options = {});

}  // namespace testing_support
