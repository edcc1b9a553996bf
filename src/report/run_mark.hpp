#pragma once
// Run marks: each running window process keeps an empty file named after
// its process id in the state folder's "runs" folder, locked while it runs.
// A mark found unlocked at the next start belongs to a run that ended
// without quitting (a crash, a kill, a power loss): it is removed, logged,
// and the window offers a problem report.
//
//   auto begun = report::RunMark::begin();        // building the application object
//   ...
//   if (begun.mark) std::move(*begun.mark).end();  // on exit
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_lock.hpp"

namespace report {

class RunMark {
public:
    struct Begun;

    // Makes this process's mark in folders::library(State)/runs,
    // removing the marks of dead runs first. Every failure only loses the
    // mark or the detection, with a log line.
    static Begun begin();
    // The same in a given folder (made when missing).
    static Begun begin_in(const std::filesystem::path& folder);

    // Removes the mark file ("run mark not removed: {}" when it cannot be),
    // then releases the lock.
    void end() &&;

    const std::filesystem::path& path() const { return m_lock.path(); }

private:
    explicit RunMark(platform::FileLock lock) : m_lock(std::move(lock)) {}
    platform::FileLock m_lock;
};

struct RunMark::Begun {
    std::optional<RunMark> mark;     // none: no home folder, or the mark could not be made
    bool earlier_run_ended = false;  // a run ended without quitting
    std::vector<std::string> ended;  // the process ids of those runs
};

// The run-marks folder: folders::library(State)/runs; none
// without a home folder.
std::optional<std::filesystem::path> runs_folder();

}  // namespace report
