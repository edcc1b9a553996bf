/*
 * Works out the per-user folders from the environment and the account record, and moves files left
 * in earlier places into them. library() is the base of it all: an absolute XDG variable wins,
 * else home() with a fixed subfolder. The two movers, move_former() and move_out_of_data(), build
 * on library(), never overwrite an entry found at the destination, and collect failures as warning
 * texts instead of throwing. tilde() and untilde() convert between full paths and the short form
 * shown to the user.
 */
#include "folders/folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "util/text.hpp"

namespace folders {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view PROGRAM = "Kavrik";
constexpr std::string_view FORMER = "tolme";

struct KindInfo {
    const char* variable;  // the XDG variable
    const char* fallback;  // under the home folder
};

KindInfo info(Kind kind) {
    switch (kind) {
        case Kind::ApplicationSupport: return {"XDG_DATA_HOME", ".local/share"};
        case Kind::Caches: return {"XDG_CACHE_HOME", ".cache"};
        // Logs and State share one folder, so a file name used for one is taken for the other too.
        case Kind::Logs:
        case Kind::State: return {"XDG_STATE_HOME", ".local/state"};
        case Kind::Config: return {"XDG_CONFIG_HOME", ".config"};
    }
    return {"XDG_DATA_HOME", ".local/share"};
}

std::string warning(const fs::path& what, const fs::path& to, const std::error_code& error) {
    // An entry's name is outside data on its way to a terminal: escaped.
    return fmt::format("could not move {} to {}: {}", util::text::escape_controls(what.native()),
                       util::text::escape_controls(to.native()), error.message());
}

// What earlier versions kept in the data folder, and where it goes.
struct Moved {
    std::string_view name;
    Kind to;
};
constexpr Moved MOVED_OUT_OF_DATA[] = {
    {"preferences.toml", Kind::Config}, {"preferences.toml.bad", Kind::Config},
    {"session.toml", Kind::State},      {"session.toml.bad", Kind::State},
    {"session.lock", Kind::State},      {"app.state", Kind::State},
    {"app.state.bad", Kind::State},     {"imgui.state", Kind::State},
    {"runs", Kind::State},
};

// Looks at the entry itself, not at what a link points to: a dangling link still occupies its name
// and must not be replaced.
bool exists_here(const fs::path& path) {
    std::error_code missing;
    return fs::exists(fs::symlink_status(path, missing));
}

// A file to another file system: a copy beside its new place, renamed into
// it, and only then the old one removed, so a failure loses nothing.
std::optional<std::string> copy_across(const fs::path& from, const fs::path& to) {
    std::error_code error;
    // The part file lies in the destination folder, so the rename that follows stays within one
    // file system and the final name never holds half a copy. For session.toml it is
    // .moving-session.toml; a leftover from an interrupted run is overwritten.
    const fs::path part = to.parent_path() / (".moving-" + to.filename().string());
    fs::copy_file(from, part, fs::copy_options::overwrite_existing, error);
    if (!error) fs::rename(part, to, error);
    if (error) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return warning(from, to.parent_path(), error);
    }
    // From here the copy is in place. A failure to remove the old file is only reported, and the
    // next run finds the name taken and leaves both.
    fs::remove(from, error);
    if (error) return warning(from, to.parent_path(), error);
    return std::nullopt;
}

// One entry to its new place, unless something of its name is there; two
// folders merge entry by entry.
std::optional<std::string> move_entry(const fs::path& from, const fs::path& to) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(from, error);
    // An entry that is not there is the normal case once everything has moved, so it gives no
    // warning.
    if (error || !fs::exists(status)) return std::nullopt;
    const bool folder = fs::is_directory(status);
    if (exists_here(to)) {
        // Only two real folders merge. With a file or a link on either side the old entry stays
        // where it is.
        if (!folder || !fs::is_directory(fs::symlink_status(to, error))) return std::nullopt;
    } else {
        fs::create_directories(to.parent_path(), error);
        if (error) return warning(from, to.parent_path(), error);
        fs::rename(from, to, error);
        if (!error) return std::nullopt;
        // Only a move between file systems goes on from here. A file is copied; a folder is
        // created anew and filled by the loop below, where each entry meets the same error and is
        // copied in turn.
        if (error != std::errc::cross_device_link) return warning(from, to.parent_path(), error);
        if (!folder) return copy_across(from, to);
        fs::create_directory(to, error);
        if (error) return warning(from, to.parent_path(), error);
    }
    // The names are gathered before anything moves, since moving entries out of a folder while
    // iterating over it may or may not show in the iteration.
    std::vector<fs::path> inside;
    for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error)) inside.push_back(it->path());
    if (error) return warning(from, to, error);
    // Stops at the first warning. What has moved stays moved, and a later run merges the rest.
    for (const fs::path& entry : inside)
        if (auto w = move_entry(entry, to / entry.filename())) return w;
    // Entries whose names were taken remain inside, and then the old folder stays as well.
    if (fs::is_empty(from, error) && !error) fs::remove(from, error);
    if (error) return warning(from, to, error);
    return std::nullopt;
}

// An application bundle: .../<name>.app/Contents/MacOS/<executable>.
bool in_bundle(const fs::path& executable) {
    fs::path macos = executable.parent_path();
    fs::path contents = macos.parent_path();
    fs::path app = contents.parent_path();
    return macos.filename() == "MacOS" && contents.filename() == "Contents" && app.extension() == ".app";
}

}  // namespace

std::optional<fs::path> home() {
    const char* value = std::getenv("HOME");
    if (value != nullptr && *value != '\0') return fs::path(value);
    // getpwuid_r: any thread may ask (the log, the caches), and getpwuid
    // shares one buffer among them.
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no hint; the buffer then starts at 16384 bytes.
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    passwd record{};
    passwd* account = nullptr;
    // ERANGE means the record did not fit. The buffer doubles and the lookup is repeated until it
    // has reached 1 MiB: from 16384 bytes that takes six doublings.
    while (::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &account) == ERANGE &&
           buffer.size() < (std::size_t{1} << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    // pw_dir points into the buffer, so the path is built from it before the buffer goes.
    if (account != nullptr && account->pw_dir != nullptr && *account->pw_dir != '\0') return fs::path(account->pw_dir);
    return std::nullopt;
}

std::optional<fs::path> library(Kind kind) {
    KindInfo k = info(kind);
    const char* value = std::getenv(k.variable);
    // The XDG rules ignore a relative value.
    if (value != nullptr && value[0] == '/') return fs::path(value) / PROGRAM;
    std::optional<fs::path> folder = home();
    if (!folder) return std::nullopt;
    // With HOME=/home/pat and no variable set, Config gives /home/pat/.config/Kavrik.
    return *folder / k.fallback / PROGRAM;
}

std::vector<std::string> move_former() {
    std::vector<std::string> warnings;
    std::error_code error;
    fs::path executable = fs::canonical("/proc/self/exe", error);
    if (error || !in_bundle(executable)) return warnings;
    // State is left out because its folder is the one of Logs. A warning for one kind does not
    // keep the others from moving.
    for (Kind kind : {Kind::ApplicationSupport, Kind::Caches, Kind::Logs}) {
        std::optional<fs::path> current = library(kind);
        if (!current) continue;
        if (auto w = move_former_in(*current)) warnings.push_back(std::move(*w));
    }
    return warnings;
}

std::optional<std::string> move_former_in(const fs::path& current) {
    const fs::path former = current.parent_path() / FORMER;
    std::error_code error;
    if (!fs::is_directory(former, error)) return std::nullopt;
    // With nothing at the new place the whole folder moves in a single rename, and no entry has to
    // be compared.
    if (!fs::exists(fs::symlink_status(current, error))) {
        fs::rename(former, current, error);
        if (error) return warning(former, current, error);
        return std::nullopt;
    }
    fs::directory_iterator entries(former, error);
    if (error) return warning(former, current, error);
    for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
        if (error) return warning(former, current, error);
        const fs::path entry = it->path();
        const fs::path destination = current / entry.filename();
        std::error_code missing;
        // Unlike move_entry(), this does not merge folders: a taken name leaves the whole entry
        // behind, whatever it holds.
        if (fs::exists(fs::symlink_status(destination, missing))) continue;
        fs::rename(entry, destination, error);
        if (error) return warning(entry, current, error);
    }
    // A failed increment turns the iterator into the end one, so the loop stops and the error is
    // seen here.
    if (error) return warning(former, current, error);
    bool empty = fs::is_empty(former, error);
    if (error) return warning(former, current, error);
    if (empty) {
        fs::remove(former, error);
        if (error) return warning(former, current, error);
    }
    return std::nullopt;
}

std::vector<std::string> move_out_of_data() {
    std::vector<std::string> warnings;
    const std::optional<fs::path> data = library(Kind::ApplicationSupport);
    if (!data) return warnings;
    std::error_code error;
    if (!fs::is_directory(*data, error)) return warnings;
    for (const Moved& m : MOVED_OUT_OF_DATA) {
        const std::optional<fs::path> to = library(m.to);
        // XDG variables may name one folder for both: nothing to move.
        if (!to || *to == *data) continue;
        if (auto w = move_entry(*data / m.name, *to / m.name)) warnings.push_back(std::move(*w));
    }
    return warnings;
}

std::string tilde(const fs::path& path) {
    std::string text = util::text::lossy_utf8(path.native());
    std::optional<fs::path> folder = home();
    if (!folder) return text;
    // HOME=/home/pat/ is the same home as /home/pat.
    std::string_view base = folder->native();
    while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
    if (base.empty() || text.compare(0, base.size(), base) != 0) return text;
    // The match must end at a separator. With the home /home/pat, /home/patrick matches as text
    // but has 'r' next and stays unchanged; /home/pat itself becomes a bare ~.
    if (text.size() != base.size() && text[base.size()] != '/') return text;
    std::string shown = "~";
    shown.append(text, base.size());
    return shown;
}

fs::path untilde(std::string_view text) {
    if (text == "~" || text.starts_with("~/")) {
        // Dropping only the ~ keeps the slash: ~/x becomes /home/pat + /x. Another user's ~name/x
        // does not get here, and without a home folder the text is returned as it is.
        if (std::optional<fs::path> folder = home()) return fs::path(folder->native() + std::string(text.substr(1)));
    }
    return fs::path(text);
}

}  // namespace folders
