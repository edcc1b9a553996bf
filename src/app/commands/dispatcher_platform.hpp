#pragma once
// Every call the window's commands make outside the app-state record goes
// through this one interface: the native dialogs, the clipboard, showing
// files and addresses, the recent documents, the About panel, repaints, the
// clocks, the interface's temporary memory and the services of later parts
// (the command-line link, the updater). The window gives the real one
// (shell/window_platform.hpp); tests give a fake that records the calls.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/actions.hpp"
#include "util/result.hpp"
#include "window/memory.hpp"

namespace app {

namespace fs = std::filesystem;

// A picker's answer: the chosen paths, or none when the user cancelled.
using PathsAnswer = std::function<void(std::optional<std::vector<fs::path>>)>;
using PathAnswer = std::function<void(std::optional<fs::path>)>;
// Told, on whichever thread found out, when nothing on the desktop answered
// a reveal or an address: the error as logged.
using Unanswered = std::function<void(const std::string& error)>;

// A picker of several files at once with one named filter.
struct PickFiles {
    std::string title;                     // the dialog's title; empty: the Open dialog's
    std::string filter_name;               // shown beside the filter ("Images")
    std::vector<std::string> extensions;   // without the dot ("jpg"); any case matches
    std::optional<fs::path> start;         // the folder it opens in, when known
};

// How an installation of the command-line link ended.
struct InstallOutcome {
    enum class Kind : std::uint8_t {
        Installed,  // the link is in place
        Cancelled,  // the user refused the prompt: nothing to say
        Failed,     // `text` says why
    };
    Kind kind = Kind::Installed;
    std::string text;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Native dialogs. Each opens beside the window, which goes on drawing,
    // and answers later: the real platform between frames on the UI thread,
    // a test's at once. An answer that touches the app-state record goes
    // through the mailbox (message::Picked), so it lands in a frame.
    virtual void pick_files(const PickFiles& request, PathsAnswer answer) = 0;
    virtual void pick_folder(const std::string& title, const std::optional<fs::path>& start, PathAnswer answer) = 0;
    virtual void pick_save(const std::string& title, const std::optional<fs::path>& start,
                           const std::string& proposed_name, PathAnswer answer) = 0;

    // What the desktop lacks for the dialogs above (a sentence), or none
    // when they can be shown.
    virtual std::optional<std::string> file_dialogs_missing() = 0;

    virtual void copy_text(std::string text) = 0;
    // Shows the file in the file manager; a failure to start it is logged
    // and told to `unanswered`.
    virtual void reveal(const fs::path& path, Unanswered unanswered) = 0;
    // Opens an address (https:, mailto:) with the desktop's handler; a
    // failure as for reveal.
    virtual void open_url(std::string_view address, Unanswered unanswered) = 0;
    // Adds the file to the desktop's recent documents.
    virtual void note_recent(const fs::path& path) = 0;
    virtual void show_about(const actions::AboutValues& about) = 0;

    // A frame as soon as possible, or after `seconds` at the latest.
    virtual void repaint() = 0;
    virtual void repaint_after(double seconds) = 0;
    // The interface's clock: seconds of input time of the current frame.
    virtual double now() const = 0;
    // The wall clock, for file ages.
    virtual std::chrono::system_clock::time_point wall_now() const = 0;

    // This executable's canonical path, or the system's error text.
    virtual util::Result<fs::path, std::string> executable() const = 0;

    // The interface's temporary memory (keyboard focus requests and order).
    virtual window::Memory& memory() = 0;

    // Installs the command-line link in the background unless an
    // installation runs already; `report` is called on the installing
    // thread when it ends.
    virtual void install_cli(std::function<void(InstallOutcome)> report) = 0;

    // The software updater: none when there is none; else whether it can
    // look for a new version now.
    virtual std::optional<bool> updater_can_check() const = 0;
    virtual void check_for_updates() = 0;
};

}  // namespace app
