#pragma once
// Command-line arguments: the repaired argument vector, the sorting of a
// mode's arguments, and the three ways a mode reports on standard error.
//
// A mode function returns its exit status, so it ends with one of
//   return args::fail("cannot read x.jpg: ...");   // "kavrik: {}"        -> 1
//   return args::usage(args::usage_line::render);  // "usage: kavrik {}"  -> 2
// and prints warnings with args::warn ("warning: {}"). Returning instead of
// exiting lets destructors run, so an unkept file::Reserved is released.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace args {

// The process arguments as UTF-8 strings, the executable's path first, each
// passed through restore_hyphens() up to the first exact "--" (which and
// everything after it are kept unchanged). An argument that is not valid
// UTF-8 fails with "argument {n} is not valid UTF-8: {escaped text}" (n
// counts from 1 after the executable, whose own path is taken as it is).
util::Result<std::vector<std::string>, std::string> arguments(int argc, char** argv);

// An en dash (U+2013) or em dash (U+2014) followed by exactly one of the
// known option names ("render", "gpu-check", ...) becomes "--" and the name;
// followed by exactly "h" it becomes "-h". Anything else is unchanged.
std::string restore_hyphens(std::string_view argument);

// A mode's arguments sorted (see sort_arguments). Texts are copies.
struct Arguments {
    std::vector<std::string> paths;   // the first positionals, at most the count asked for
    std::vector<std::string> others;  // later positionals without '=' (a slug, extras)
    std::vector<std::string> pairs;   // later positionals with '=' (key=value settings)
    std::optional<std::string> style;      // --style <value>
    std::optional<std::string> quality;    // --quality <value>
    std::optional<std::string> long_side;  // --long-side <value>
    bool clean_exif = false;  // --clean-exif
    bool gpu = false;         // --gpu
};

// Sorts a mode's own arguments (the third process argument on) into paths,
// others and pairs and, when `options_allowed`, the five shared options.
// Unknown options ("-x" before any "--") are dropped with "ignoring unknown
// option {}"; a value option without a usable value prints "--style needs a
// file; ignoring it" or "{} needs a value; ignoring it". All on stderr.
Arguments sort_arguments(std::span<const std::string> arguments, std::size_t path_count, bool options_allowed);

// The arguments that are not options, for the modes that take none: "-x"
// before the first "--" is dropped with "ignoring unknown option {}"; the
// first "--" is dropped; order is kept.
std::vector<std::string> without_options(std::span<const std::string> arguments);

// Prints "kavrik: {message}\n" on standard error; returns 1.
int fail(std::string_view message);
// Prints "usage: kavrik {line}\n" on standard error; returns 2.
int usage(std::string_view line);
// Prints "warning: {message}\n" on standard error.
void warn(std::string_view message);
// Prints "ignoring unknown option {argument}\n" on standard error.
void ignore_unknown(std::string_view argument);

// The text of a surplus positional: "unexpected argument “{arg}” (usage:
// kavrik {line})", for args::fail.
std::string unexpected(std::string_view argument, std::string_view line);

// The usage line of each mode, printed after "usage: kavrik ".
namespace usage_line {
inline constexpr std::string_view render =
    "--render <input> <output> [stock-slug] [--style <file.kvstyle>] [--quality <60-100>] [--long-side <px>] "
    "[--clean-exif] [--gpu] [key=value ...]";
inline constexpr std::string_view batch =
    "--batch <photo or folder ...> --out <folder> [stock-slug] [--style <file or name>] [--file-format jpeg|tiff] "
    "[--quality <60-100>] [--long-side <px>] [--clean-exif] [--gpu] [key=value ...]";
inline constexpr std::string_view lut = "--lut <out.cube> [stock-slug] [key=value ...]";
inline constexpr std::string_view bench = "--bench <photo> [stock-slug ...]";
inline constexpr std::string_view controls = "--controls [stock-slug]";
inline constexpr std::string_view gpu_check = "--gpu-check <photo> [slug[:key=value,...] ...]";
}  // namespace usage_line

}  // namespace args
