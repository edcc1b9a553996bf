/*
 * Turns the raw argv into UTF-8 strings, then splits a mode's arguments into options and
 * positionals. The vector built from argv still holds the "--" marker, so that the later sorting
 * pass can see where options end and drop the marker itself. Dashes are mended in the first pass,
 * which lets the sorting compare plain "--name" texts. Problems with single options are noted on
 * standard error and skipped, while text that is not UTF-8 fails the whole call.
 */
#include "args/args.hpp"

#include <array>
#include <cstdio>

#include <fmt/format.h>

#include "util/text.hpp"

namespace args {

namespace {

// Both dashes take three bytes in UTF-8, so the name after one is cut off by the dash's size, not
// by one character.
constexpr std::string_view EN_DASH = "\u2013";
constexpr std::string_view EM_DASH = "\u2014";

// The option names a dash typed by a text editor may stand in front of.
constexpr std::array<std::string_view, 17> REPAIRED = {
    "out",    "gpu",    "lut",     "mcp",      "help",      "batch",     "bench",      "style",       "render",
    "stocks", "styles", "quality", "controls", "long-side", "gpu-check", "clean-exif", "file-format",
};

// A lone "-" and a negative number such as "-5" count as options too; an empty argument does not.
bool is_option(std::string_view argument) { return !argument.empty() && argument.front() == '-'; }

void note(std::string_view line) { fmt::print(stderr, "{}\n", line); }

}  // namespace

// A dropped argument may be a file name a shell glob brought in: shown with
// its control characters escaped, so it cannot drive the terminal.
void ignore_unknown(std::string_view argument) {
    note(fmt::format("ignoring unknown option {}", util::text::escape_controls(argument)));
}

util::Result<std::vector<std::string>, std::string> arguments(int argc, char** argv) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(argc));
    bool repairing = true;
    for (int i = 0; i < argc; ++i) {
        // A string_view must not be built from a null pointer, so a null entry is read as empty
        // text.
        std::string_view argument = argv[i] != nullptr ? argv[i] : "";
        if (i == 0) {
            // The executable's own path is only a label.
            out.push_back(restore_hyphens(util::text::lossy_utf8(argument)));
            continue;
        }
        if (!util::text::valid_utf8(argument)) {
            return util::fail(
                fmt::format("argument {} is not valid UTF-8: {}", i, util::text::escape_controls(argument)));
        }
        // Cleared before the push below, so "--" itself and what follows are copied as typed: a
        // file whose name starts with an en dash keeps it.
        if (argument == "--") repairing = false;
        out.push_back(repairing ? restore_hyphens(argument) : std::string(argument));
    }
    return out;
}

std::string restore_hyphens(std::string_view argument) {
    for (std::string_view dash : {EN_DASH, EM_DASH}) {
        // The whole rest must match: an en dash with "quality" is repaired, with "quality=90" it
        // is not.
        if (!argument.starts_with(dash)) continue;
        std::string_view rest = argument.substr(dash.size());
        if (rest == "h") return "-h";
        for (std::string_view name : REPAIRED) {
            if (rest == name) return fmt::format("--{}", name);
        }
    }
    return std::string(argument);
}

Arguments sort_arguments(std::span<const std::string> arguments, std::size_t path_count, bool options_allowed) {
    Arguments out;
    bool after_dashes = false;
    std::size_t i = 0;
    while (i < arguments.size()) {
        const std::string& argument = arguments[i];
        // Advanced before the argument is handled, so from here on arguments[i] is the one after
        // it, the possible value of an option.
        ++i;
        // A second "--" is not a marker any more and ends up among the positionals.
        if (argument == "--" && !after_dashes) {
            after_dashes = true;
            continue;
        }
        // When options are not allowed, even "--gpu" falls through to the check below and is
        // dropped with a note.
        if (options_allowed && !after_dashes) {
            if (argument == "--gpu") {
                out.gpu = true;
                continue;
            }
            if (argument == "--clean-exif") {
                out.clean_exif = true;
                continue;
            }
            // The slot points into the result, so a repeated option overwrites its earlier value
            // and the last one wins.
            std::optional<std::string>* slot = argument == "--style"       ? &out.style
                                               : argument == "--quality"   ? &out.quality
                                               : argument == "--long-side" ? &out.long_side
                                                                           : nullptr;
            if (slot != nullptr) {
                auto complain = [&] {
                    note(argument == "--style" ? std::string("--style needs a file; ignoring it")
                                               : fmt::format("{} needs a value; ignoring it", argument));
                };
                if (i == arguments.size()) {
                    complain();
                    break;
                }
                // In "--quality --gpu" the first gets the complaint and the second still takes
                // effect, because i has not moved past it.
                if (is_option(arguments[i])) {
                    complain();  // the next argument is looked at in its own right
                    continue;
                }
                *slot = arguments[i];
                ++i;
                continue;
            }
        }
        if (!after_dashes && is_option(argument)) {
            ignore_unknown(argument);
            continue;
        }
        // The count is checked before the '=': with a path_count of 2, "a.jpg b=1.jpg x=2" gives
        // two paths and one pair.
        if (out.paths.size() < path_count) {
            out.paths.push_back(argument);
        } else if (argument.find('=') != std::string::npos) {
            out.pairs.push_back(argument);
        } else {
            out.others.push_back(argument);
        }
    }
    return out;
}

std::vector<std::string> without_options(std::span<const std::string> arguments) {
    std::vector<std::string> out;
    bool after_dashes = false;
    for (const std::string& argument : arguments) {
        if (!after_dashes && argument == "--") {
            after_dashes = true;
            continue;
        }
        if (!after_dashes && is_option(argument)) {
            ignore_unknown(argument);
            continue;
        }
        out.push_back(argument);
    }
    return out;
}

int fail(std::string_view message) {
    fmt::print(stderr, "kavrik: {}\n", message);
    std::fflush(stderr);
    return 1;
}

int usage(std::string_view line) {
    fmt::print(stderr, "usage: kavrik {}\n", line);
    std::fflush(stderr);
    return 2;
}

void warn(std::string_view message) { fmt::print(stderr, "warning: {}\n", message); }

std::string unexpected(std::string_view argument, std::string_view line) {
    return fmt::format("unexpected argument \u201c{}\u201d (usage: kavrik {})", argument, line);
}

}  // namespace args
