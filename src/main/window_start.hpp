#pragma once
// The window start: what the program does when no command-line mode is
// asked for. It opens the log and the crash hook, routes library errors to
// the log, chooses the interface language, picks the launch paths from the
// arguments, reads KAVRIK_SCALE, builds the window options and runs the
// event loop with the application object that `make` builds once the window
// exists.
//
//   int status = entry::run_app(argv, [](window::CreationContext& c, auto paths) {
//       return std::make_unique<app::KavrikApp>(c, std::move(paths));
//   });
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/app.hpp"
#include "window/run.hpp"

namespace entry {

// Builds the application object; it receives the launch paths.
using AppFactory =
    std::function<std::unique_ptr<window::App>(window::CreationContext& creation, std::vector<std::string> paths)>;

// What other parts of the program add to the start once they exist.
struct StartHooks {
    std::function<void()> start_watchdog;  // called after the library logger, before the language
    std::function<void(const std::function<void()>&)> around_event;  // every event under the surface lock
    // Given the launch paths before any window opens: the exit status when
    // another window took them over, none to go on with a window of our own.
    std::function<std::optional<int>(const std::vector<std::string>&)> hand_over;
};

// Runs the window for the repaired argument vector ([0] the executable) and
// returns the exit status: the application's (0 unless it set one), or 1
// after "could not start the app: ..." or a fatal error of the run.
int run_app(const std::vector<std::string>& argv, const AppFactory& make, const StartHooks& hooks = {});

// The launch paths among the arguments after the executable's path: before
// the first "--", each argument that is empty or does not start with '-'
// (the others are dropped without a message); after it, every argument.
// The first "--" itself is dropped; order is kept.
std::vector<std::string> launch_paths(const std::vector<std::string>& argv);

// KAVRIK_SCALE's value as an interface scale: a finite decimal number from
// 1 to 4 counts; anything else is ignored, and `warning` says so. Unset
// gives none without a warning.
struct Scale {
    std::optional<float> scale;
    std::optional<std::string> warning;
};
Scale read_scale(std::optional<std::string_view> value);

// The window's inner size in points: 1400 × 900, or 1200·s × 675·s with a
// scale s.
window::Vec2 window_inner_size(std::optional<float> scale);

// A fresh private folder (mode 0700, an unpredictable name made with
// mkdtemp from `prefix` in the system's temporary folder), removed with its
// contents when this goes away.
class PrivateFolder {
public:
    static std::optional<PrivateFolder> make(std::string_view prefix);
    PrivateFolder(PrivateFolder&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}
    PrivateFolder& operator=(PrivateFolder&&) = delete;
    PrivateFolder(const PrivateFolder&) = delete;
    ~PrivateFolder();
    const std::filesystem::path& path() const { return m_path; }

private:
    explicit PrivateFolder(std::filesystem::path path) : m_path(std::move(path)) {}
    std::filesystem::path m_path;
};

}  // namespace entry
