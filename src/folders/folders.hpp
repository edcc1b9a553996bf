#pragma once
// The program's per-user folders. On Linux the three library kinds are the
// XDG folders, each with a "Kavrik" folder inside:
//   ApplicationSupport  $XDG_DATA_HOME  (else ~/.local/share)/Kavrik
//   Caches              $XDG_CACHE_HOME (else ~/.cache)/Kavrik
//   Logs                $XDG_STATE_HOME (else ~/.local/state)/Kavrik
// An XDG variable counts only when it holds an absolute path.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folders {

enum class Kind {
    ApplicationSupport,  // preferences, session, styles, run marks, socket
    Caches,              // thumbnail cache
    Logs,                // Kavrik.log
};

// The user's home folder: HOME when set and not empty, else the account
// record's; none when neither gives one.
std::optional<std::filesystem::path> home();

// The program's folder of `kind`; none without a home folder (and no XDG
// variable for it). Does not create it.
std::optional<std::filesystem::path> library(Kind kind);

// Moves the folders of the former name into the program's ones. This only
// happens when the executable runs from an application bundle, so on Linux
// it finds nothing to move. Returns the warnings to print.
std::vector<std::string> move_former();

// The move of one kind: the folder "tolme" beside `current` is renamed to
// `current` when nothing is there, else its entries move one by one into it
// (an entry whose name exists there stays) and it is removed when emptied.
// Returns the warning "could not move {} to {}: {}", or none.
std::optional<std::string> move_former_in(const std::filesystem::path& current);

// The path as text (invalid UTF-8 replaced), with the home folder written
// "~" when the path lies in it: /home/pat/x -> ~/x, /home/patrick stays.
std::string tilde(const std::filesystem::path& path);

// "~" or "~/rest" with the home folder put back; anything else unchanged.
std::filesystem::path untilde(std::string_view text);

}  // namespace folders
