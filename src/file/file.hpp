#pragma once
// Durable file writes, reserved output names and the same-file test.
//
// Every file written in place goes through a hidden temporary beside it
// (".kavrik-{pid}-{n}.tmp"), is flushed to stable storage, renamed over the
// target and the folder flushed, so a reader sees the old file or the new
// one, never half of one. After any failure no temporary is left behind and
// the target is untouched. What a killed process left behind is tidied by a
// later durable write into the same folder (recover).
//
// Errors are file::IoError: a kind to tell cases apart, and a display text
// (the system's error text, e.g. "No such file or directory") that callers
// put into their own messages together with the path they were writing.
#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace file {

enum class ErrorKind {
    AlreadyExists,     // something exists at a path that had to be new
    NotFound,          // a path or its folder does not exist
    PermissionDenied,  // the system refused access
    NoFreeName,        // 1000 temporary names were all taken
    Other,             // any other failure, also a fill step's own text
};

struct IoError {
    ErrorKind kind = ErrorKind::Other;
    std::string message;  // display text
    int code = 0;         // errno when the system reported it, else 0

    // The error of a failed system call, from errno's value.
    static IoError from_errno(int code);
    // An error carrying a text of its own (kind Other), e.g. an encoder's.
    static IoError other(std::string message);
};

template <class T>
using IoResult = util::Result<T, IoError>;

// An open temporary file: write into `fd`, never close it (the write
// functions do). A library that closes its handle (libtiff's TIFFClose)
// must be given dup(fd).
struct TempFile {
    std::filesystem::path path;
    int fd = -1;
};

// What a writing step does with the open temporary file.
using Fill = std::function<IoResult<void>(int fd)>;

// Creates, exclusively and with mode 0666 before the umask, a new empty file
// ".kavrik-{pid}-{n}.tmp" in the target's folder ("." when it has none); n is
// a process-wide counter. Tries up to 1000 names; after that fails with kind
// NoFreeName and "{folder}: no free temporary name". Any other error at once.
IoResult<TempFile> temp_beside(const std::filesystem::path& target);

// Writes all of `bytes` to `fd`, repeating interrupted and partial writes;
// a write of nothing is an error. For fill steps.
IoResult<void> write_all(int fd, std::span<const std::uint8_t> bytes);
IoResult<void> write_all(int fd, std::string_view bytes);

// Opens a regular file (links followed) for reading without ever waiting:
// a folder, a pipe, a device or a socket fails at once with "not a regular
// file", where a plain open() of a pipe would block until a writer came. A
// missing file fails with kind NotFound. The descriptor is close-on-exec
// and back in blocking mode; the caller closes it.
IoResult<int> open_regular(const std::filesystem::path& path);

// The name under which this process reaches the file open at `fd`, for a
// library that only opens files by name: it opens the very file checked,
// whatever has been put at the original path since.
std::filesystem::path name_of_open(int fd);

// The whole contents of a regular file, opened as open_regular does.
IoResult<std::string> read(const std::filesystem::path& path);

// Replaces the target's contents with `bytes`, durably (fsync, rename, fsync
// of the folder). A symbolic link at the target is replaced by the file. A
// reserved target (Reserved) is never replaced: see there.
IoResult<void> write(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
IoResult<void> write(const std::filesystem::path& target, std::string_view bytes);
// The same for a file made of pieces, written one after another in order
// without being joined first.
IoResult<void> write_pieces(const std::filesystem::path& target, std::span<const std::span<const std::uint8_t>> pieces);

// A durable write (as write_pieces) whose temporary is opened before all its
// bytes are made: they go in as they come, the writeback of each megabyte
// started at once, and finish() flushes the file and lands it, so a job that
// makes a file while it runs leaves little to write once it ends. Dropped
// unfinished (a failure on the way), the temporary is removed and the target
// stays as it was. Move-only, one writer at a time.
class Streamed {
public:
    static IoResult<Streamed> open(const std::filesystem::path& target);
    // Appends `bytes` after those appended before.
    IoResult<void> append(std::span<const std::uint8_t> bytes);
    // Bytes appended so far.
    std::size_t size() const;
    // Flushes the file, renames it into place (never replacing anything at a
    // reserved target) and flushes the folder.
    IoResult<void> finish() &&;

    Streamed(Streamed&& other) noexcept;
    Streamed& operator=(Streamed&& other) noexcept;
    Streamed(const Streamed&) = delete;
    Streamed& operator=(const Streamed&) = delete;
    ~Streamed();

private:
    struct State;
    explicit Streamed(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// As write() without the flushes: for caches, where a lost write only costs
// a rebuild.
IoResult<void> write_cache(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
IoResult<void> write_cache(const std::filesystem::path& target, std::string_view bytes);

// As write(), with `fill` writing into the open temporary. A failing fill
// (or flush, or rename) leaves the target as it was and no temporary behind.
IoResult<void> write_with(const std::filesystem::path& target, const Fill& fill);

// Writes `bytes` as the new target (flushed when `flush`). With `older`, that
// file is moved to the Trash first and the new file renamed into place; when
// that rename fails the older file's bytes are written back to its path if
// nothing is there any more. `note` (may be empty) is told the path each step
// concerns: the older file while it goes to the Trash, the target otherwise.
// A Trash failure leaves both files untouched and carries the Trash's text.
// When `older` is the target itself, the new file also has the name
// ".{target name}.kavrik-new" from before the Trash until after the rename,
// so that recover() can finish the step for a process killed in between.
IoResult<void> replace(const std::filesystem::path& target, std::span<const std::uint8_t> bytes, bool flush,
                       const std::optional<std::filesystem::path>& older,
                       const std::function<void(const std::filesystem::path&)>& note = {});
IoResult<void> replace(const std::filesystem::path& target, std::string_view bytes, bool flush,
                       const std::optional<std::filesystem::path>& older,
                       const std::function<void(const std::filesystem::path&)>& note = {});

// Writes a new version of an existing file through `fill` and swaps it into
// the file's place: the new file keeps the original's permission bits (and
// owner where allowed); a symbolic link is followed, so the file it points
// to is replaced and the link stays. On failure nothing changes and no
// temporary remains.
IoResult<void> swap_in(const std::filesystem::path& target, const Fill& fill);

// How long a dead process's temporary must have lain untouched before a
// later write removes it: a writer in another process namespace, or on
// another machine sharing the folder, may look dead to us.
inline constexpr std::chrono::minutes STALE_AFTER{15};

// Tidies `folder` after writers that were killed: finishes an interrupted
// replace() (a regular file ".{name}.kavrik-new" is moved to {name} when
// nothing is there, else removed), and removes the temporaries of processes
// that no longer run (regular files ".kavrik-{pid}-{n}.tmp" whose pid names
// no process and that were not modified for STALE_AFTER). write, write_with,
// replace and swap_in call it for their folder once per folder and process
// (write_cache does not: caches are pruned on their own). Returns how many
// entries it moved or removed.
std::size_t recover(const std::filesystem::path& folder);

// Whether two paths are equal component by component, without disk access:
// doubled separators, a trailing separator and inner "." components do not
// count; components compare as bytes ("a//b/" and "a/./b" are "a/b").
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// A total order agreeing with same_path: relative paths before absolute ones,
// then the components compared one by one as bytes (a prefix first).
std::strong_ordering compare_paths(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether two paths name the same file: byte-equal, equal component by
// component (doubled separators, a trailing separator and inner "." do not
// count; no disk access), or both existing with the same device and inode
// (links followed). False otherwise, also when either cannot be looked up.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether this process may create files in `folder` now (write and search
// permission, a file system mounted for writing); the system's error if not.
IoResult<void> can_create_in(const std::filesystem::path& folder);

// An output name held for a file that does not exist yet, from before the
// slow work that makes it until the file is in place. Nothing is created
// under the name meanwhile: a write (write, write_with, write_cache) to a
// reserved name moves its finished temporary in with a rename that never
// replaces (failing with AlreadyExists when another program took the name
// since), so a killed writer leaves no empty or half file at the name, only
// a temporary that recover() removes. Move-only; dropped without keep(), it
// gives the name up.
class Reserved {
public:
    // Holds exactly `path`. Fails with kind AlreadyExists when anything is
    // there (a dangling link too) or this process holds the name already,
    // and with the system's error when the folder is missing or cannot take
    // a new file.
    static IoResult<Reserved> exact(const std::filesystem::path& path);

    // Marks the reservation used (the file written under it stays) and
    // gives the name up. Returns its path.
    std::filesystem::path keep() &&;

    const std::filesystem::path& path() const { return m_path; }
    bool kept() const { return m_kept; }

    Reserved(Reserved&& other) noexcept;
    Reserved& operator=(Reserved&& other) noexcept;
    Reserved(const Reserved&) = delete;
    Reserved& operator=(const Reserved&) = delete;
    ~Reserved();

private:
    explicit Reserved(std::filesystem::path path) : m_path(std::move(path)) {}
    void release();

    std::filesystem::path m_path;
    bool m_kept = false;
};

}  // namespace file
