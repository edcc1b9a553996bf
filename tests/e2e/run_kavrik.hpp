#pragma once
// Runs the built kavrik as a child process and collects what it printed.
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/child.hpp"

namespace e2e {

// What the run printed and how it ended (status 128 + signal when killed).
using Run = testing_support::ChildRun;

struct RunOptions {
    std::filesystem::path cwd;                                // empty: the test's own folder
    std::vector<std::pair<std::string, std::string>> env;     // added to the inherited environment
    std::chrono::seconds timeout{60};                         // then the run is killed (status 137)
};

// kavrik with these arguments (the executable's path is added first). A run
// still going after its timeout (a minute) is killed, so a hang fails fast.
Run kavrik(const std::vector<std::string>& args, const RunOptions& options = {});

// The bundled sample photo (a real JPEG with EXIF).
std::filesystem::path sample_photo();

// The whole file, or an empty text when it cannot be read.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// The lines of a text, without their newlines (a last line without one counts).
std::vector<std::string> lines(const std::string& text);

}  // namespace e2e
