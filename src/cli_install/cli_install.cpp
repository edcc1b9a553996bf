/*
 * Makes, replaces and recognises the symbolic link through which this program runs as a plain
 * command. The overloads without paths look up the link's place, the running executable and PATH,
 * then hand them to the overloads that take them as arguments. A PATH search comes before any
 * linking, so a program that is already the command gets no second entry. Errors travel back as
 * text in the result, and the one state shared between threads is the RUNNING flag, which admits a
 * single background installation at a time.
 */
#include "cli_install/cli_install.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "diag/diag.hpp"
#include "folders/folders.hpp"
#include "i18n/i18n.hpp"

namespace cli_install {

namespace fs = std::filesystem;

namespace {

// Component by component: "a//b/./c/" is "a/b/c".
fs::path normal(const fs::path& p) {
    fs::path n = p.lexically_normal();
    // lexically_normal keeps a trailing slash, which leaves the file name empty: "a/b/" becomes
    // "a/b" here, while the root stays as it is.
    if (!n.has_filename() && n != n.root_path()) n = n.parent_path();
    return n;
}

// Compares text and never looks at the disk, so callers resolve links first where these matter.
bool same_path(const fs::path& a, const fs::path& b) { return a == b || normal(a) == normal(b); }

// A link to `target` under a fresh hidden name in `folder`.
util::Result<fs::path, std::string> temporary_link(const fs::path& folder, const fs::path& target) {
    // The process id keeps two running programs apart and n steps over leftovers. symlink never
    // overwrites, so a returned name is one this call made.
    for (int n = 0; n < 1000; ++n) {
        fs::path candidate = folder / fmt::format(".kavrik-{}-{}.tmp", ::getpid(), n);
        if (::symlink(target.c_str(), candidate.c_str()) == 0) return candidate;
        // Any other error, such as a folder without write permission, would come back for the next
        // name too, so it ends the search.
        if (errno != EEXIST) return util::fail(fmt::format("{}: {}", candidate.string(), std::strerror(errno)));
    }
    return util::fail(fmt::format("{}: no free temporary name", folder.string()));
}

// PATH's entries in order; empty ones included.
std::vector<std::string_view> path_entries(std::string_view path_variable) {
    // The views point into the caller's string, which must outlive them. "/a::/b" gives "/a", ""
    // and "/b"; an empty variable gives one empty entry.
    std::vector<std::string_view> entries;
    while (true) {
        const auto colon = path_variable.find(':');
        entries.push_back(path_variable.substr(0, colon));
        if (colon == std::string_view::npos) return entries;
        path_variable.remove_prefix(colon + 1);
    }
}

std::string path_variable() {
    const char* path = std::getenv("PATH");
    return path != nullptr ? path : "";
}

}  // namespace

std::optional<fs::path> link_path() {
    auto home = folders::home();
    if (!home) return std::nullopt;
    return *home / ".local/bin/kavrik";
}

util::Result<fs::path, std::string> executable() {
    std::error_code ec;
    fs::path path = fs::canonical("/proc/self/exe", ec);
    if (ec) return util::fail(fmt::format("cannot find this program's own file: {}", ec.message()));
    return path;
}

bool is_installed(const fs::path& link, const fs::path& target) {
    std::error_code ec;
    // symlink_status does not follow the link, so a regular file at this place is refused even if
    // it is the program itself.
    if (!fs::is_symlink(fs::symlink_status(link, ec))) return false;
    fs::path resolved = fs::canonical(link, ec);
    if (ec) return false;  // a dangling link
    return same_path(resolved, target);
}

bool is_installed() {
    auto link = link_path();
    auto target = executable();
    return link && target && (is_installed(*link, *target) || installed_command(*link, *target, path_variable()));
}

util::Result<bool, std::string> install(const fs::path& link, const fs::path& target) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(link, ec);
    // Nothing at the link's place is the normal first case; with another error it is unknown what
    // is there, so nothing is touched.
    if (ec && ec != std::errc::no_such_file_or_directory) return util::fail(fmt::format("{}: {}", link.string(), ec.message()));
    // A dangling link counts as present, since the link itself is examined, and is replaced like a
    // working one.
    const bool absent = !fs::exists(status);
    if (!absent && !fs::is_symlink(status)) {
        return util::fail(fmt::format("{} exists and is not a link, so it was left alone", link.string()));
    }
    const fs::path folder = link.parent_path();
    fs::create_directories(folder, ec);
    if (ec) return util::fail(fmt::format("{}: {}", folder.string(), ec.message()));
    // Made in the link's own folder because a rename cannot cross file systems.
    auto temporary = temporary_link(folder, target);
    if (!temporary) return util::fail(temporary.error());
    // Into an empty place only without replacing (a file that appeared
    // meanwhile stays); over a link, replacing it in one step.
    const int moved = absent ? ::renameat2(AT_FDCWD, temporary->c_str(), AT_FDCWD, link.c_str(), RENAME_NOREPLACE)
                             : ::rename(temporary->c_str(), link.c_str());
    if (moved != 0) {
        // Saved first, because the unlink that clears away the temporary link may change errno.
        const int code = errno;
        ::unlink(temporary->c_str());
        if (code == EEXIST) return util::fail(fmt::format("{} exists and is not a link, so it was left alone", link.string()));
        return util::fail(fmt::format("{}: {}", link.string(), std::strerror(code)));
    }
    return false;
}

util::Result<bool, std::string> install() {
    auto target = executable();
    if (!target) return util::fail(target.error());
    auto link = link_path();
    if (!link) return util::fail(std::string("there is no home folder to put the link in"));
    // A second command beside the package's would only shadow it or be shadowed.
    if (installed_command(*link, *target, path_variable())) return false;
    return install(*link, *target);
}

bool on_path(const fs::path& folder, const std::string& path_variable) {
    for (std::string_view entry : path_entries(path_variable)) {
        // A shell reads an empty entry as the current folder, so it says nothing about this one. A
        // trailing slash in an entry does not matter.
        if (!entry.empty() && same_path(fs::path(entry), folder)) return true;
    }
    return false;
}

std::optional<fs::path> installed_command(const fs::path& link, const fs::path& target, const std::string& path_variable) {
    for (std::string_view entry : path_entries(path_variable)) {
        // A shell would also look in relative entries, but what they name
        // depends on the folder it runs in, not on what is installed.
        if (entry.empty() || entry.front() != '/') continue;
        const fs::path candidate = fs::path(entry) / "kavrik";
        std::error_code ec;
        // status follows links, so a link to an executable file qualifies. Anything else is passed
        // over and the search goes on, as a shell's would.
        if (!fs::is_regular_file(fs::status(candidate, ec)) || ::access(candidate.c_str(), X_OK) != 0) continue;
        // The first one found is the command; only this program counts.
        if (same_path(candidate, link)) return std::nullopt;
        // Resolved only after the comparison with `link`, which would otherwise lead to the target
        // and pass for a separate command.
        const fs::path resolved = fs::canonical(candidate, ec);
        if (ec || !same_path(resolved, target)) return std::nullopt;
        return candidate;
    }
    return std::nullopt;
}

std::optional<fs::path> installed_command() {
    auto link = link_path();
    auto target = executable();
    if (!link || !target) return std::nullopt;
    return installed_command(*link, *target, path_variable());
}

std::optional<std::string> path_note() {
    auto link = link_path();
    if (!link) return std::nullopt;
    // Asked before the folder check: when the command already works, a link folder missing from
    // PATH is no concern.
    if (auto command = installed_command()) {
        return i18n::fill(i18n::text("cli_install.packaged"), {{"command", command->string()}});
    }
    if (on_path(link->parent_path(), path_variable())) return std::nullopt;
    return i18n::fill(i18n::text("cli_install.not_on_path"), {{"folder", folders::tilde(link->parent_path())}});
}

void install_in_background(std::function<void(Outcome)> deliver) {
    // Setting and reading the flag is one atomic step, so two callers at once cannot both see it
    // clear.
    if (RUNNING.exchange(true)) return;
    try {
        std::thread([deliver] {
            diag::name_this_thread("cli install");
            Outcome outcome = install();
            // Cleared before the delivery, so that `deliver` may itself ask for another
            // installation.
            RUNNING.store(false, std::memory_order_release);
            deliver(std::move(outcome));
        }).detach();
    } catch (const std::system_error& e) {
        // No thread exists to clear the flag in this case; left set, it would block later requests
        // for the life of the process.
        RUNNING.store(false, std::memory_order_release);
        deliver(util::fail(fmt::format("the link could not be made: {}", e.what())));
    }
}

}  // namespace cli_install
