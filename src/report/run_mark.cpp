/*
 * Tells whether earlier runs ended without quitting, using one locked file per process. begin_in()
 * first goes through the folder: a mark whose lock can be taken has no living owner, so it is
 * removed and its process id reported. Only then does it lock a mark for this process, which the
 * caller keeps until end(). The lock is what shows that a run is alive; the file's name just says
 * which run it was.
 */
#include "report/run_mark.hpp"

#include <unistd.h>

#include <string>
#include <system_error>

#include <fmt/format.h>

#include "diag/diag.hpp"
#include "folders/folders.hpp"

namespace report {

namespace {

bool digits_only(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Removes the marks of runs that are gone; their process ids.
std::vector<std::string> clear_abandoned(const std::filesystem::path& folder, const std::string& own) {
    std::vector<std::string> found;
    std::error_code ec;
    // With the error code given, a folder that cannot be opened yields an empty loop, not an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!digits_only(name) || name == own) continue;
        auto lock = platform::FileLock::acquire(entry.path());
        // A held lock: that window still runs.
        if (!lock) continue;
        diag::log(fmt::format("the run {} ended without quitting", entry.path().string()));
        std::error_code gone;
        // remove() also returns false when the file was already gone, without setting an error,
        // and that case is not logged.
        if (!std::filesystem::remove(entry.path(), gone) && gone) {
            diag::log(fmt::format("run mark not removed: {}", gone.message()));
        }
        // The run is reported even if its mark could not be removed.
        found.push_back(name);
    }
    return found;
}

}  // namespace

std::optional<std::filesystem::path> runs_folder() {
    auto state = folders::library(folders::Kind::State);
    if (!state) return std::nullopt;
    return *state / "runs";
}

RunMark::Begun RunMark::begin() {
    auto folder = runs_folder();
    if (!folder) return {};
    return begin_in(*folder);
}

RunMark::Begun RunMark::begin_in(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        diag::log(fmt::format("run mark: {}: {}", folder.string(), ec.message()));
        return {};
    }
    const std::string own = std::to_string(::getpid());
    Begun begun;
    begun.ended = clear_abandoned(folder, own);
    begun.earlier_run_ended = !begun.ended.empty();
    const std::filesystem::path path = folder / own;
    auto lock = platform::FileLock::acquire(path);
    // The ended runs found above are still returned when this process gets no mark.
    if (!lock) {
        diag::log(fmt::format("run mark: {}: {}", path.string(), lock.error().message));
        return begun;
    }
    begun.mark = RunMark(std::move(*lock));
    return begun;
}

// The file goes while the lock is still held. If the lock were released first, another window
// starting in between could lock the leftover mark and report this run as one that did not quit.
void RunMark::end() && {
    std::error_code ec;
    if (!std::filesystem::remove(m_lock.path(), ec) && ec) {
        diag::log(fmt::format("run mark not removed: {}", ec.message()));
    }
    platform::FileLock released = std::move(m_lock);
}

}  // namespace report
