// Start of every run: arguments, the folder move, help, then a mode or the
// window (see modes.cpp for the table).
#include "main/entry.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "args/args.hpp"
#include "folders/folders.hpp"
#include "i18n/i18n.hpp"
#include "main/modes.hpp"

namespace entry {

const std::string_view USAGE =
    "Kavrik: the color and grain of a film stock on a developed photo (JPEG, TIFF, PNG, HEIC)\n"
    "\n"
    "Usage:\n"
    "  kavrik [photo or folder ...]                             open the app, with these in the list\n"
    "  kavrik --render <in> <out.jpg|.tif> [slug] [--style <file or name>] [--quality <60-100>]\n"
    "         [--long-side <px>] [--clean-exif] [--gpu] [key=value ...]\n"
    "  kavrik --batch <photo or folder ...> --out <folder> [slug] [--style <file or name>]\n"
    "         [--file-format jpeg|tiff] [--quality <60-100>] [--long-side <px>] [--clean-exif]\n"
    "         [--gpu] [key=value ...]                           several photos with one look\n"
    "  kavrik --lut <out.cube> [slug] [key=value ...]           3D LUT, color only\n"
    "  kavrik --bench <photo> [slug ...]                        timings\n"
    "  kavrik --gpu-check <photo> [slug[:key=value,...] ...]    GPU against CPU\n"
    "  kavrik --stocks                                          the stocks and their slugs (JSON)\n"
    "  kavrik --controls [slug]                                 the key=value settings and their defaults (JSON)\n"
    "  kavrik --styles                                          the saved styles (JSON)\n"
    "  kavrik --mcp                                             MCP server over stdio\n"
    "  kavrik --help\n"
    "\n"
    "The slug is portra400 unless given. Arguments are checked before the photo is loaded.\n"
    "\n"
    "An option Kavrik does not know is ignored; after a `--` nothing is an option, so\n"
    "`kavrik -- -x.jpg` opens a photo called -x.jpg. More: docs/technical/mcp-cli.md\n";

// Stopping at "--" keeps a photo called -h openable: `kavrik -- -h` gives false, while `kavrik
// --render in.jpg -h` gives true.
bool wants_help(const std::vector<std::string>& argv) {
    for (std::size_t i = 1; i < argv.size() && argv[i] != "--"; ++i) {
        if (argv[i] == "--help" || argv[i] == "-h") return true;
    }
    return false;
}

// Looks at argv[1] alone, so `kavrik a.jpg --render` matches no mode and goes on to the window.
// The pointer leads into the static table and must not be freed.
const Mode* mode_of(const std::vector<std::string>& argv) {
    if (argv.size() < 2) return nullptr;
    for (const Mode& mode : MODES) {
        if (argv[1] == mode.flag) return &mode;
    }
    return nullptr;
}

int dispatch(const std::vector<std::string>& argv) {
    // Both moves come before the help test, so even `--help` performs them. A warning does not
    // stop the run.
    for (const std::string& warning : folders::move_former()) args::warn(warning);
    for (const std::string& warning : folders::move_out_of_data()) args::warn(warning);

    // Help wins over a mode: `--render --help` prints the text and returns 0 without calling the
    // mode.
    if (wants_help(argv)) {
        std::fwrite(USAGE.data(), 1, USAGE.size(), stdout);
        std::fflush(stdout);
        return 0;
    }

    if (const Mode* mode = mode_of(argv)) {
        // Set before the mode runs, so that its messages come out in English; the window path
        // leaves the choice to i18n::init in run_app.
        i18n::set_language(i18n::Lang::English);
        if (mode->run == nullptr) return args::fail(fmt::format("{} is not available in this build", mode->flag));
        return mode->run(argv);
    }

    // An unknown option in first place also ends up here: `kavrik --foo` names no mode, so the
    // window starts and launch_paths drops `--foo`.
    if (WINDOW == nullptr) return args::fail("the window is not part of this build yet");
    return WINDOW(argv);
}

int run(int argc, char** argv) {
    auto arguments = args::arguments(argc, argv);
    // An error here ends the run before dispatch, so no folder is moved; 2 is the status of a
    // wrong use.
    if (!arguments) {
        fmt::print(stderr, "kavrik: {}\n", arguments.error());
        return 2;
    }
    int status = dispatch(*arguments);
    // Pushes out what a mode left in stdout's buffer before the status goes back to main.
    std::fflush(stdout);
    return status;
}

}  // namespace entry
