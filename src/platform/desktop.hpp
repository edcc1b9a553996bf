#pragma once
// The desktop's own dialogs and lists: file pickers, the About dialog and
// the recent documents (GTK 3, which goes through the desktop portal where
// the desktop has one). Each dialog blocks the calling thread until the
// user answers; call them on the UI thread. Without a display they show
// nothing and answer as if cancelled.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

// Several files at once, filtered to the extensions (any case) under the
// filter's name; none when cancelled.
std::optional<std::vector<fs::path>> pick_files(const std::string& title, const std::string& filter_name,
                                                const std::vector<std::string>& extensions,
                                                const std::optional<fs::path>& start);
// One folder; none when cancelled.
std::optional<fs::path> pick_folder(const std::string& title, const std::optional<fs::path>& start);
// A file to write, proposing `name`; the dialog asks before replacing a
// file. None when cancelled.
std::optional<fs::path> pick_save(const std::string& title, const std::optional<fs::path>& start,
                                  const std::string& name);

// What the About dialog shows.
struct About {
    std::string name;
    std::string version;
    std::string rights;
    std::string address;  // a web address; shown without its "https://"
    std::string text;
    std::span<const std::uint8_t> icon;  // PNG bytes; the program's own icon when they do not decode
};
// Shows the About dialog until it is closed. Only on the main thread;
// elsewhere nothing happens.
void show_about(const About& about);

// Adds the file to the desktop's recent documents.
void note_recent(const fs::path& path);

// The address as the About dialog shows it: every leading "https://" removed.
std::string shown_address(std::string_view address);

}  // namespace platform
