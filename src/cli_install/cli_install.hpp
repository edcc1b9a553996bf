#pragma once
// The command-line link: ~/.local/bin/kavrik, a symbolic link to this
// executable, so the same program runs as a plain command. Made without
// any privilege: the link is made under a temporary name beside the final
// one and renamed into place, and only when nothing is there yet or a link
// is; any other file there is left alone. Asked for from the window; the
// work runs on a "cli install" thread.
//
//   cli_install::install_in_background([tx](cli_install::Outcome o) { tx.send(...); });
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "util/result.hpp"

namespace cli_install {

// True while an installation runs (one at a time per process).
inline std::atomic<bool> RUNNING{false};

// ~/.local/bin/kavrik; none without a home folder.
std::optional<std::filesystem::path> link_path();

// The running executable with every link resolved.
util::Result<std::filesystem::path, std::string> executable();

// Whether `link` is a symbolic link that leads to `target`.
bool is_installed(const std::filesystem::path& link, const std::filesystem::path& target);
// is_installed for link_path() and executable(); also true when this
// program is already the command (installed_command()).
bool is_installed();

// Makes `link` point at `target`, making its folder when missing. The value
// is whether the user cancelled a prompt, which this platform never shows:
// always false. Fails with "{link} exists and is not a link, so it was left
// alone" when a file or folder is in the way, else with the system's text.
util::Result<bool, std::string> install(const std::filesystem::path& link, const std::filesystem::path& target);
// install for link_path() and executable(), unless installed_command()
// finds this program on PATH already: then nothing is made and the value is
// false, as for a made link.
util::Result<bool, std::string> install();

// Whether `folder` is one of the entries of `path_variable` (PATH's value).
bool on_path(const std::filesystem::path& folder, const std::string& path_variable);

// The command a shell finds for "kavrik" in `path_variable` (PATH's value),
// when it is `target` itself and not `link`: the first executable file named
// kavrik in an absolute entry, resolved. None when there is none, when it is
// `link` (whatever it leads to) or when it is another program.
std::optional<std::filesystem::path> installed_command(const std::filesystem::path& link,
                                                       const std::filesystem::path& target,
                                                       const std::string& path_variable);
// installed_command for link_path(), executable() and PATH.
std::optional<std::filesystem::path> installed_command();

// The window's sentence after a request: when this program is already the
// command, that no link was added ("cli_install.packaged" filled with the
// command); when the link's folder is not on PATH, that it is not
// ("cli_install.not_on_path" filled with the folder); otherwise none.
std::optional<std::string> path_note();

using Outcome = util::Result<bool, std::string>;

// install() on a detached "cli install" thread, handing the outcome to
// `deliver` there. A request while one runs is dropped; when the thread
// cannot start, `deliver` gets that error on the calling thread.
void install_in_background(std::function<void(Outcome)> deliver);

}  // namespace cli_install
