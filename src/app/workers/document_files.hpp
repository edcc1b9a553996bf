#pragma once
// The document's files: the stamp that tells whether a photo file is still
// the one that was read, its real path and display name, and the two short
// worker threads that look at files for the window:
//
//   "file check"  files_checked(photos)  -> FilesChecked
//   "save"        save_over(job)         -> ChangedOnDisk | Saved
//
// A save never writes over a file that changed after the photo was read:
// the stamp is checked before the render and again before the write, and
// the write swaps the new file in whole (mode and owner kept).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/document/session/undo.hpp"
#include "film/params.hpp"
#include "image_buf/image_buf.hpp"
#include "util/result.hpp"

namespace app {
struct Outbox;
}

namespace app::document {

namespace fs = std::filesystem;

// A file's modification time.
struct Time {
    std::int64_t seconds = 0;      // since the epoch
    std::uint32_t nanoseconds = 0;
    bool operator==(const Time&) const = default;
};

struct FileStamp {
    std::uint64_t size = 0;         // bytes
    std::uint64_t inode = 0;
    std::optional<Time> modified;   // none when the system gives none

    // The stamp of the file now (links followed), or the system's error text.
    static util::Result<FileStamp, std::string> of(const fs::path& path);
    // Whether the file at `path` is still this one: its metadata reads and
    // size, inode and time all match. Any error reading it gives false.
    bool still(const fs::path& path) const;

    bool operator==(const FileStamp&) const = default;
};

// The real path with links resolved; the path unchanged on any failure
// (a missing file, a NUL byte in it).
fs::path canonical(const fs::path& path);

// The last component as text (invalid UTF-8 replaced), empty when the path
// has none. Every name shown in messages comes from here.
std::string file_name(const fs::path& path);

// The file check: for each photo, whether its file's metadata reads (links
// followed); one FilesChecked message with the pairs in the same order.
void files_checked(std::vector<std::pair<session::PhotoId, fs::path>> photos, const Outbox& outbox);

// Brings the application a photo was handed over from back to the front;
// the error text when it cannot.
using Activate = std::function<util::Result<void, std::string>(const fs::path& app)>;

// Everything the save thread needs; it touches nothing of the window's.
struct SaveJob {
    fs::path path;                    // the photo's own file
    std::optional<fs::path> host;     // the application to return to, when known
    FileStamp stamp;                  // of the file when it was read for the viewer
    image_buf::SharedImage full;      // the decoded photo, full size
    film::params::FilmParams params;  // with the grain seed fixed
    std::uint32_t seed = 0;
};

// Renders the photo with its settings at full size and writes it over its
// own file (ChangedOnDisk when the file changed before or during the render,
// else Saved with the outcome).
void save_over(SaveJob job, const Outbox& outbox, const Activate& activate);

}  // namespace app::document
