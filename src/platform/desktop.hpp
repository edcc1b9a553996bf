#pragma once
// The desktop's own dialogs and lists: file pickers, the About dialog and
// the recent documents (GTK 3, which goes through the desktop portal where
// the desktop has one). A dialog opens beside the window and the call
// returns at once: the window goes on drawing and answering while it is
// up. GTK's events are taken between the window's events (main_queue's
// poll), and a picker's answer comes from there, on the main thread, once
// the user has chosen or cancelled. One picker is open at a time; asking
// for another meanwhile answers none at once. Dialogs follow the window's
// dark look. Call them on the UI thread. Without a display they show
// nothing and answer at once, as if cancelled.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

// A picker's answer: the chosen paths, or none when cancelled.
using PathsAnswer = std::function<void(std::optional<std::vector<fs::path>>)>;
using PathAnswer = std::function<void(std::optional<fs::path>)>;

// Several files at once, filtered to the extensions (any case) under the
// filter's name.
void pick_files(const std::string& title, const std::string& filter_name, const std::vector<std::string>& extensions,
                const std::optional<fs::path>& start, PathsAnswer answer);
// One folder.
void pick_folder(const std::string& title, const std::optional<fs::path>& start, PathAnswer answer);
// A file to write, proposing `name`; the dialog asks before replacing a
// file.
void pick_save(const std::string& title, const std::optional<fs::path>& start, const std::string& name,
               PathAnswer answer);

// Why the dialogs cannot be shown: GTK 3 cannot be loaded, or it cannot
// open the display. None when they can. Loads GTK on first use (main
// thread).
enum class DialogsMissing : std::uint8_t {
    Library,  // libgtk-3.so.0 is not there, or lacks a call the dialogs use
    Display,  // GTK is there but cannot open the display
};
std::optional<DialogsMissing> dialogs_missing();

// Whether a picker or the About dialog is open.
bool dialog_open();
// Closes every open dialog without answering (the window is going).
void close_dialogs();

// What the About dialog shows.
struct About {
    std::string name;
    std::string version;
    std::string rights;
    std::string address;  // a web address; shown without its "https://"
    std::string text;
    std::span<const std::uint8_t> icon;  // PNG bytes; the program's own icon when they do not decode
};
// Shows the About dialog, the icon at a dialog's size (ABOUT_ICON_PX), or
// brings the open one to the front; Escape or its close button closes it.
// Only on the main thread; elsewhere nothing happens.
void show_about(const About& about);
inline constexpr int ABOUT_ICON_PX = 128;

// Adds the file to the desktop's recent documents.
void note_recent(const fs::path& path);

// The address as the About dialog shows it: every leading "https://" removed.
std::string shown_address(std::string_view address);

}  // namespace platform
