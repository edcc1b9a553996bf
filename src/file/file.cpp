// Durable writes: temporary beside the target, fill, fsync, close, rename,
// fsync of the folder. A Pending temporary removes itself unless it was
// committed, so no failure path (an exception in a fill step included)
// leaves one behind. A reserved name is only ever landed on by a rename that
// does not replace, so nothing exists under it until the file is whole.
#include "file/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <atomic>
#include <compare>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/platform.hpp"

namespace file {

namespace {

namespace fs = std::filesystem;

constexpr int MAX_NAMES = 1000;
// The second name of a new file while replace() has its target in the Trash.
constexpr std::string_view NEW_SUFFIX = ".kavrik-new";

std::atomic<std::uint32_t> g_count{0};

struct PathLess {
    bool operator()(const fs::path& a, const fs::path& b) const { return compare_paths(a, b) < 0; }
};

// The names this process has reserved and not yet kept or given up.
std::mutex g_reserved_mutex;
std::set<fs::path, PathLess> g_reserved;

bool is_reserved(const fs::path& target) {
    std::lock_guard lock(g_reserved_mutex);
    return g_reserved.contains(target);
}

// Moves `from` to `to` only when nothing is at `to`; 0 or the errno (EEXIST
// when the name is taken).
int rename_new(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // A file system that cannot rename without replacing (NFS, some FUSE
    // ones): a new hard link is just as exclusive.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS) return errno;
    // No hard links either (FAT, some shares): claim the name by exclusive
    // creation and rename over the claim at once.
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    ::close(fd);
    if (::rename(from.c_str(), to.c_str()) == 0) return 0;
    const int code = errno;
    ::unlink(to.c_str());
    return code;
}

fs::path folder_of(const fs::path& target) {
    fs::path parent = target.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

IoError last_error() { return IoError::from_errno(errno); }

IoError from_code(const std::error_code& code) {
    if (code.category() == std::generic_category() || code.category() == std::system_category()) {
        return IoError::from_errno(code.value());
    }
    return IoError::other(code.message());
}

// An open temporary that is removed (and closed) unless committed.
class Pending {
public:
    explicit Pending(TempFile temp) : m_temp(std::move(temp)) {}
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() {
        if (m_temp.fd >= 0) ::close(m_temp.fd);
        if (!m_committed) ::unlink(m_temp.path.c_str());
    }

    int fd() const { return m_temp.fd; }
    const fs::path& path() const { return m_temp.path; }

    IoResult<void> sync() {
        while (::fsync(m_temp.fd) != 0) {
            if (errno != EINTR) return util::fail(last_error());
        }
        return {};
    }

    IoResult<void> close() {
        int fd = m_temp.fd;
        m_temp.fd = -1;
        // Linux closes the descriptor even when close() reports an error;
        // never retry it.
        if (::close(fd) != 0 && errno != EINTR) return util::fail(last_error());
        return {};
    }

    IoResult<void> rename_to(const fs::path& target) {
        if (::rename(m_temp.path.c_str(), target.c_str()) != 0) return util::fail(last_error());
        m_committed = true;
        return {};
    }

    // As rename_to, failing with AlreadyExists rather than replacing anything.
    IoResult<void> land_new(const fs::path& target) {
        if (const int code = rename_new(m_temp.path, target); code != 0) return util::fail(IoError::from_errno(code));
        m_committed = true;
        return {};
    }

private:
    TempFile m_temp;
    bool m_committed = false;
};

// Makes a rename in `folder` durable. Some file systems refuse to sync a
// folder; the rename itself is done by then, so this never fails a write.
void sync_folder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    while (::fsync(fd) != 0 && errno == EINTR) {
    }
    ::close(fd);
}

// The pid in a temporary's name ".kavrik-{pid}-{n}.tmp", or 0 for any other name.
pid_t temporary_owner(std::string_view name) {
    constexpr std::string_view prefix = ".kavrik-", suffix = ".tmp";
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return 0;
    name = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    std::size_t dash = name.find('-');
    if (dash == std::string_view::npos) return 0;
    std::string_view pid_text = name.substr(0, dash), count_text = name.substr(dash + 1);
    auto digits = [](std::string_view t) {
        return !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(pid_text) || !digits(count_text)) return 0;
    pid_t pid = 0;
    auto [end, ec] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
    if (ec != std::errc() || end != pid_text.data() + pid_text.size() || pid <= 0) return 0;
    return pid;
}

bool runs(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH; }

// The first durable write into a folder in this process sweeps it.
void sweep_once(const fs::path& folder) {
    static std::mutex mutex;
    static std::set<fs::path> swept;
    {
        std::lock_guard lock(mutex);
        if (!swept.insert(folder).second) return;
    }
    recover(folder);
}

// The last steps of a durable write once the temporary holds every byte.
IoResult<void> land(Pending& pending, const fs::path& target) {
    if (auto synced = pending.sync(); !synced) return synced;
    if (auto closed = pending.close(); !closed) return closed;
    auto landed = is_reserved(target) ? pending.land_new(target) : pending.rename_to(target);
    if (!landed) return landed;
    sync_folder(folder_of(target));
    return {};
}

IoResult<void> write_through(const fs::path& target, const Fill& fill, bool durable) {
    if (durable) sweep_once(folder_of(target));
    auto temp = temp_beside(target);
    if (!temp) return util::fail(temp.error());
    Pending pending(std::move(*temp));
    if (auto filled = fill(pending.fd()); !filled) return filled;
    if (durable) return land(pending, target);
    if (auto closed = pending.close(); !closed) return closed;
    return is_reserved(target) ? pending.land_new(target) : pending.rename_to(target);
}

std::optional<std::vector<char>> read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

IoResult<int> open_regular(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return util::fail(IoError::from_errno(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        return util::fail(IoError::from_errno(code));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return util::fail(IoError::other("not a regular file"));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        const int code = errno;
        ::close(fd);
        return util::fail(IoError::from_errno(code));
    }
    return fd;
}

fs::path name_of_open(int fd) { return fs::path(fmt::format("/proc/self/fd/{}", fd)); }

IoResult<std::string> read(const fs::path& path) {
    auto opened = open_regular(path);
    if (!opened) return util::fail(std::move(opened.error()));
    const int fd = *opened;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        return util::fail(IoError::from_errno(code));
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(fd);
            return util::fail(IoError::from_errno(code));
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

IoError IoError::from_errno(int code) {
    ErrorKind kind = ErrorKind::Other;
    switch (code) {
        case EEXIST: kind = ErrorKind::AlreadyExists; break;
        case ENOENT:
        case ENOTDIR: kind = ErrorKind::NotFound; break;
        case EACCES:
        case EPERM:
        case EROFS: kind = ErrorKind::PermissionDenied; break;
        default: break;
    }
    return IoError{kind, std::generic_category().message(code), code};
}

IoError IoError::other(std::string message) { return IoError{ErrorKind::Other, std::move(message), 0}; }

IoResult<TempFile> temp_beside(const fs::path& target) {
    const fs::path folder = folder_of(target);
    for (int attempt = 0; attempt < MAX_NAMES; ++attempt) {
        std::uint32_t n = g_count.fetch_add(1, std::memory_order_relaxed);
        fs::path path = folder / fmt::format(".kavrik-{}-{}.tmp", ::getpid(), n);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return TempFile{std::move(path), fd};
        if (errno != EEXIST) return util::fail(last_error());
    }
    return util::fail(IoError{ErrorKind::NoFreeName, fmt::format("{}: no free temporary name", folder.string()), 0});
}

IoResult<void> write_all(int fd, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return util::fail(last_error());
        if (n == 0) return util::fail(IoError::other("failed to write whole buffer"));
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

IoResult<void> write_all(int fd, std::string_view bytes) {
    return write_all(fd, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

namespace {

// Bytes bound for a file about to be synced, with the writeback of each
// megabyte started as soon as it is written: the disk takes the first while
// the later ones are copied, and the sync then waits for little more than
// the last. Advice only: where it is refused, the sync writes it all.
struct SyncedWriter {
    static constexpr std::size_t STEP = std::size_t(1) << 20;
    int fd = -1;
    std::size_t written = 0, started = 0;

    IoResult<void> put(std::span<const std::uint8_t> bytes) {
        for (std::size_t at = 0; at < bytes.size(); at += STEP) {
            const std::size_t n = std::min(STEP, bytes.size() - at);
            if (auto done = write_all(fd, bytes.subspan(at, n)); !done) return done;
            written += n;
            if (written - started >= STEP) {
                ::sync_file_range(fd, off_t(started), off_t(written - started), SYNC_FILE_RANGE_WRITE);
                started = written;
            }
        }
        return {};
    }
};

IoResult<void> write_for_sync(int fd, std::span<const std::span<const std::uint8_t>> pieces) {
    SyncedWriter out{fd};
    for (const std::span<const std::uint8_t> piece : pieces)
        if (auto done = out.put(piece); !done) return done;
    return {};
}

}  // namespace

struct Streamed::State {
    fs::path target;
    Pending pending;
    SyncedWriter out;
};

Streamed::Streamed(std::unique_ptr<State> state) : m_state(std::move(state)) {}
Streamed::Streamed(Streamed&& other) noexcept = default;
Streamed& Streamed::operator=(Streamed&& other) noexcept = default;
Streamed::~Streamed() = default;

IoResult<Streamed> Streamed::open(const fs::path& target) {
    sweep_once(folder_of(target));
    auto temp = temp_beside(target);
    if (!temp) return util::fail(temp.error());
    const int fd = temp->fd;
    return Streamed(std::unique_ptr<State>(new State{target, Pending(std::move(*temp)), SyncedWriter{fd}}));
}

IoResult<void> Streamed::append(std::span<const std::uint8_t> bytes) {
    if (!m_state) return util::fail(IoError::other("the file is already finished"));
    return m_state->out.put(bytes);
}

std::size_t Streamed::size() const { return m_state ? m_state->out.written : 0; }

IoResult<void> Streamed::finish() && {
    if (!m_state) return util::fail(IoError::other("the file is already finished"));
    const std::unique_ptr<State> state = std::move(m_state);
    return land(state->pending, state->target);
}

IoResult<void> write(const fs::path& target, std::span<const std::uint8_t> bytes) {
    return write_pieces(target, std::span<const std::span<const std::uint8_t>>(&bytes, 1));
}

IoResult<void> write_pieces(const fs::path& target, std::span<const std::span<const std::uint8_t>> pieces) {
    return write_through(target, [&](int fd) { return write_for_sync(fd, pieces); }, true);
}

IoResult<void> write(const fs::path& target, std::string_view bytes) {
    return write(target, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

IoResult<void> write_cache(const fs::path& target, std::span<const std::uint8_t> bytes) {
    return write_through(target, [&](int fd) { return write_all(fd, bytes); }, false);
}

IoResult<void> write_cache(const fs::path& target, std::string_view bytes) {
    return write_through(target, [&](int fd) { return write_all(fd, bytes); }, false);
}

IoResult<void> write_with(const fs::path& target, const Fill& fill) { return write_through(target, fill, true); }

IoResult<void> replace(const fs::path& target, std::span<const std::uint8_t> bytes, bool flush,
                       const std::optional<fs::path>& older, const std::function<void(const fs::path&)>& note) {
    auto tell = [&](const fs::path& path) {
        if (note) note(path);
    };
    sweep_once(folder_of(target));
    auto temp = temp_beside(target);
    tell(target);
    if (!temp) return util::fail(temp.error());
    Pending pending(std::move(*temp));
    if (auto written = write_all(pending.fd(), bytes); !written) return written;
    if (flush) {
        if (auto synced = pending.sync(); !synced) return synced;
    }
    if (auto closed = pending.close(); !closed) return closed;
    if (!older) {
        if (auto renamed = pending.rename_to(target); !renamed) return renamed;
        if (flush) sync_folder(folder_of(target));
        return {};
    }
    std::optional<std::vector<char>> saved = read_all(*older);
    // Between the Trash and the rename the target is missing: a second link
    // to the new file, named after the target, lets recover() finish the
    // step when this process dies in between. (Not where the older file is
    // another file: finishing would leave both.)
    std::optional<fs::path> marker;
    if (same_file(*older, target)) {
        std::string second = ".";
        second += target.filename().string();
        second += NEW_SUFFIX;
        fs::path name = folder_of(target) / second;
        if (::link(pending.path().c_str(), name.c_str()) == 0) marker = std::move(name);
    }
    auto drop_marker = [&] {
        if (marker) ::unlink(marker->c_str());
    };
    tell(*older);
    if (auto trashed = platform::trash(*older); !trashed) {
        drop_marker();
        return util::fail(IoError::other(trashed.error()));
    }
    tell(target);
    if (auto renamed = pending.rename_to(target); !renamed) {
        drop_marker();
        std::error_code ignored;
        if (saved && !fs::exists(fs::symlink_status(*older, ignored))) {
            std::ofstream back(*older, std::ios::binary);
            back.write(saved->data(), static_cast<std::streamsize>(saved->size()));
        }
        return renamed;
    }
    drop_marker();
    if (flush) sync_folder(folder_of(target));
    return {};
}

IoResult<void> replace(const fs::path& target, std::string_view bytes, bool flush, const std::optional<fs::path>& older,
                       const std::function<void(const fs::path&)>& note) {
    return replace(target, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), flush, older,
                   note);
}

IoResult<void> swap_in(const fs::path& target, const Fill& fill) {
    // Replace the file a link points to, not the link.
    std::error_code error;
    const fs::path resolved = fs::canonical(target, error);
    if (error) return util::fail(from_code(error));
    struct stat original {};
    if (::stat(resolved.c_str(), &original) != 0) return util::fail(last_error());
    if (!S_ISREG(original.st_mode)) return util::fail(IoError::other("not a regular file"));

    sweep_once(folder_of(resolved));
    auto temp = temp_beside(resolved);
    if (!temp) return util::fail(temp.error());
    Pending pending(std::move(*temp));
    // Owner and mode before the content goes in, so a private file is never
    // readable by others, not even while it is being written. Owner first:
    // a change of owner clears the set-id bits that chmod sets. Only the
    // owner's own processes or root may give the file away; keep whatever of
    // owner and group is allowed.
    if (::fchown(pending.fd(), original.st_uid, original.st_gid) != 0) {
        (void)::fchown(pending.fd(), static_cast<uid_t>(-1), original.st_gid);
    }
    if (::fchmod(pending.fd(), original.st_mode & 0777) != 0) return util::fail(last_error());
    if (auto filled = fill(pending.fd()); !filled) return filled;
    // Writing clears set-id bits; put them back once the content is in.
    if ((original.st_mode & 07000) != 0 && ::fchmod(pending.fd(), original.st_mode & 07777) != 0) {
        return util::fail(last_error());
    }
    if (auto synced = pending.sync(); !synced) return synced;
    if (auto closed = pending.close(); !closed) return closed;
    if (auto renamed = pending.rename_to(resolved); !renamed) return renamed;
    sync_folder(folder_of(resolved));
    return {};
}

std::size_t recover(const fs::path& folder) {
    const auto now = std::chrono::system_clock::now();
    std::size_t removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        if (name.size() > 1 + NEW_SUFFIX.size() && name.front() == '.' && name.ends_with(NEW_SUFFIX)) {
            // An interrupted replace(): its target came back, or never did.
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            const fs::path target = folder / name.substr(1, name.size() - 1 - NEW_SUFFIX.size());
            struct stat there {};
            const bool missing = ::lstat(target.c_str(), &there) != 0 && errno == ENOENT;
            if (missing ? ::rename(path.c_str(), target.c_str()) == 0 : ::unlink(path.c_str()) == 0) ++removed;
            continue;
        }
        pid_t owner = temporary_owner(name);
        if (owner == 0 || runs(owner)) continue;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const auto modified = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
        if (now - modified < STALE_AFTER) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

namespace {

struct Components {
    bool absolute = false;
    std::vector<std::string_view> parts;
    bool operator==(const Components&) const = default;
    std::strong_ordering operator<=>(const Components&) const = default;
};

Components components(std::string_view path) {
    Components c;
    c.absolute = !path.empty() && path.front() == '/';
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        if (!part.empty() && part != ".") c.parts.push_back(part);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return c;
}

}  // namespace

bool same_path(const fs::path& a, const fs::path& b) {
    return a.native() == b.native() || components(a.native()) == components(b.native());
}

std::strong_ordering compare_paths(const fs::path& a, const fs::path& b) {
    if (a.native() == b.native()) return std::strong_ordering::equal;
    return components(a.native()) <=> components(b.native());
}

bool same_file(const fs::path& a, const fs::path& b) {
    if (same_path(a, b)) return true;
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

IoResult<void> can_create_in(const fs::path& folder) {
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return util::fail(last_error());
    return {};
}

IoResult<Reserved> Reserved::exact(const fs::path& path) {
    if (path.empty()) return util::fail(IoError::from_errno(ENOENT));
    std::lock_guard lock(g_reserved_mutex);
    if (g_reserved.contains(path)) return util::fail(IoError::from_errno(EEXIST));
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return util::fail(IoError::from_errno(EEXIST));
    if (errno != ENOENT) return util::fail(last_error());
    // The file arrives later through a temporary beside it: a folder that
    // is missing or takes no new files is refused now, before the work.
    if (auto open = can_create_in(folder_of(path)); !open) return util::fail(std::move(open.error()));
    g_reserved.insert(path);
    return Reserved(path);
}

fs::path Reserved::keep() && {
    release();
    return m_path;
}

Reserved::Reserved(Reserved&& other) noexcept : m_path(std::move(other.m_path)), m_kept(other.m_kept) {
    other.m_kept = true;  // the moved-from one owns nothing
}

Reserved& Reserved::operator=(Reserved&& other) noexcept {
    if (this != &other) {
        release();
        m_path = std::move(other.m_path);
        m_kept = other.m_kept;
        other.m_kept = true;
    }
    return *this;
}

Reserved::~Reserved() { release(); }

void Reserved::release() {
    if (m_kept) return;
    m_kept = true;
    std::lock_guard lock(g_reserved_mutex);
    g_reserved.erase(m_path);
}

}  // namespace file
