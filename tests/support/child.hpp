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

}  // namespace testing_support
