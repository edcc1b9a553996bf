#pragma once
// The Export tab's state between frames that is not stored between runs:
// the rename in progress, the deletion waiting for its question, the
// remembered long side, the preset whose folder chooser is open, and what
// the tab knows of files on disk.
//
// The tab draws every frame but must not touch the disk every frame: the
// folders it checks, the photo's canonical folder and the name of the
// photo's own colour profile are looked up once per path and kept; they
// are looked up again when the window gets the focus back or the tab is
// shown again (refresh), a profile only when its file's modification time
// moved.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace app::export_tab {

namespace fs = std::filesystem;

// A rename in progress: the preset's name when it began and the text
// being edited.
struct Rename {
    std::string name;
    std::string text;
    bool operator==(const Rename&) const = default;
};

class DiskLooks {
public:
    // Whether the folder exists as a directory (its information readable).
    bool is_folder(const fs::path& folder);
    // The photo's folder with its links resolved; none when the photo path
    // has no parent or the folder cannot be resolved.
    std::optional<fs::path> canonical_folder(const fs::path& photo);
    // The display name of the photo's own profile (color_space::original_name).
    std::string profile_name(const fs::path& photo);

    // Looks everything kept up again: folders and canonical folders anew,
    // a profile name when its file's modification time changed.
    void refresh();

    // How many times the disk was asked (for tests).
    std::uint64_t lookups() const { return m_lookups; }

    // Entries kept of each kind before the oldest half goes.
    static constexpr std::size_t KEPT = 64;

private:
    struct Profile {
        std::optional<fs::file_time_type> mtime;
        std::string name;
    };
    std::optional<fs::file_time_type> mtime_of(const fs::path& path);

    std::map<fs::path, bool> m_folders;
    std::map<fs::path, std::optional<fs::path>> m_canonical;
    std::map<fs::path, Profile> m_profiles;
    std::uint64_t m_lookups = 0;
};

struct ExportUi {
    std::optional<Rename> rename;           // the row of that preset shows the rename field
    std::optional<std::string> deleting;    // the preset the delete question asks about
    std::uint32_t long_side = 2048;         // the last long side used or seen, pixels
    std::optional<std::string> choosing;    // the preset whose folder chooser is open
    DiskLooks disk;
    std::optional<std::uint64_t> drawn;     // the frame the tab was last drawn in
};

}  // namespace app::export_tab
