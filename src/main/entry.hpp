#pragma once
// The one entry of every run: repaired arguments, the move of the former
// folders, the help text, then one command-line mode or the window.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace entry {

// A command-line mode. It receives the whole argument vector (repaired
// UTF-8; [0] the executable, [1] the mode's own flag, its arguments from [2]
// on) and returns the exit status: 0 when done, args::fail() (1) for a
// failure, args::usage() (2) for a wrong use. Messages are English already.
using ModeFn = int (*)(const std::vector<std::string>& argv);

struct Mode {
    std::string_view flag;  // the exact first argument that selects it
    ModeFn run;             // null while the mode is not part of this build
};

// Runs the process: returns the exit status for main().
int run(int argc, char** argv);

// The same on an already built argument vector (tests call this).
int dispatch(const std::vector<std::string>& argv);

// Whether the arguments ask for help: "-h" or "--help" anywhere before the
// first "--" (argv[0] is not looked at).
bool wants_help(const std::vector<std::string>& argv);

// The table entry of the mode argv[1] names exactly, or null (the window).
const Mode* mode_of(const std::vector<std::string>& argv);

// The usage text printed by -h and --help, byte for byte.
extern const std::string_view USAGE;

}  // namespace entry
