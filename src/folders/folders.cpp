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
        case Kind::Logs: return {"XDG_STATE_HOME", ".local/state"};
    }
    return {"XDG_DATA_HOME", ".local/share"};
}

std::string warning(const fs::path& what, const fs::path& to, const std::error_code& error) {
    // An entry's name is outside data on its way to a terminal: escaped.
    return fmt::format("could not move {} to {}: {}", util::text::escape_controls(what.native()),
                       util::text::escape_controls(to.native()), error.message());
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
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    passwd record{};
    passwd* account = nullptr;
    while (::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &account) == ERANGE &&
           buffer.size() < (std::size_t{1} << 20)) {
        buffer.resize(buffer.size() * 2);
    }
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
    return *folder / k.fallback / PROGRAM;
}

std::vector<std::string> move_former() {
    std::vector<std::string> warnings;
    std::error_code error;
    fs::path executable = fs::canonical("/proc/self/exe", error);
    if (error || !in_bundle(executable)) return warnings;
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
        if (fs::exists(fs::symlink_status(destination, missing))) continue;
        fs::rename(entry, destination, error);
        if (error) return warning(entry, current, error);
    }
    if (error) return warning(former, current, error);
    bool empty = fs::is_empty(former, error);
    if (error) return warning(former, current, error);
    if (empty) {
        fs::remove(former, error);
        if (error) return warning(former, current, error);
    }
    return std::nullopt;
}

std::string tilde(const fs::path& path) {
    std::string text = util::text::lossy_utf8(path.native());
    std::optional<fs::path> folder = home();
    if (!folder) return text;
    // HOME=/home/pat/ is the same home as /home/pat.
    std::string_view base = folder->native();
    while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
    if (base.empty() || text.compare(0, base.size(), base) != 0) return text;
    if (text.size() != base.size() && text[base.size()] != '/') return text;
    std::string shown = "~";
    shown.append(text, base.size());
    return shown;
}

fs::path untilde(std::string_view text) {
    if (text == "~" || text.starts_with("~/")) {
        if (std::optional<fs::path> folder = home()) return fs::path(folder->native() + std::string(text.substr(1)));
    }
    return fs::path(text);
}

}  // namespace folders
