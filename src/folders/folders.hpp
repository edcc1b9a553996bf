#pragma once
// The program's per-user folders. On Linux the library kinds are the XDG
// folders, each with a "Kavrik" folder inside:
//   ApplicationSupport  $XDG_DATA_HOME   (else ~/.local/share)/Kavrik
//   Caches              $XDG_CACHE_HOME  (else ~/.cache)/Kavrik
//   Logs, State         $XDG_STATE_HOME  (else ~/.local/state)/Kavrik
//   Config              $XDG_CONFIG_HOME (else ~/.config)/Kavrik
// An XDG variable counts only when it holds an absolute path.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folders {

enum class Kind {
    ApplicationSupport,  // the user's data: styles
    Caches,              // thumbnail cache
    Logs,                // Kavrik.log
    State,               // what a run leaves for the next: session, window state, run marks (the Logs folder)
    Config,              // preferences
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

// Moves what earlier versions kept in the data folder to where it lives
// now: the preferences to the Config folder, the session, the window state
// and the run marks to the State folder. Runs before anything reads them,
// in every run; once moved, nothing is left to move. A file whose name
// exists at its new place stays where it is (the new one is kept); a folder
// (the run marks) moves entry by entry on the same rule and goes once
// emptied. Across file systems a file is copied before the old one goes.
// Returns the warnings "could not move {} to {}: {}" to print.
std::vector<std::string> move_out_of_data();

// The path as text (invalid UTF-8 replaced), with the home folder written
// "~" when the path lies in it: /home/pat/x -> ~/x, /home/patrick stays.
std::string tilde(const std::filesystem::path& path);

// "~" or "~/rest" with the home folder put back; anything else unchanged.
std::filesystem::path untilde(std::string_view text);

}  // namespace folders
