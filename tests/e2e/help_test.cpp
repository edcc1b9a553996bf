// Runs the built executable for the help text and the exit statuses.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace {

// The child's exit code, or -1 when it did not exit by itself, for example when a signal ended it.
// No exit code can be -1, so a crash cannot pass for an expected status.
struct Outcome {
    int status;
    std::string out, err;
};

// Reads blocks of up to 4096 bytes until read returns 0 or less. Each block is appended with its
// length, so zero bytes in the output are kept and compared too.
std::string slurp(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    return text;
}

// Runs kavrik with `args` (no shell), stdin closed; stdout and stderr kept.
Outcome run(std::vector<std::string> args) {
    // execv takes the path from argv[0], so the executable goes in front of the caller's
    // arguments.
    args.insert(args.begin(), KAVRIK_EXE);
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, so `args` must not be changed or resized
    // between this loop and execv.
    for (auto& a : args) argv.push_back(a.data());
    // execv finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    // The output goes to files and not to pipes, so the child can write any amount while the
    // parent just waits for its end.
    std::string out_path = (testing_support::fresh_dir("e2e") / "out").string();
    std::string err_path = out_path + ".err";
    pid_t pid = ::fork();
    if (pid == 0) {
        FILE* out = std::freopen(out_path.c_str(), "w", stdout);
        FILE* err = std::freopen(err_path.c_str(), "w", stderr);
        // 120 marks a failed redirection and 127 a failed exec, so neither looks like the statuses
        // 0, 1 and 2 the tests expect. _exit leaves without running the exit handlers and stdio
        // buffers copied from the test process.
        if (out == nullptr || err == nullptr) ::_exit(120);
        FILE* in = std::freopen("/dev/null", "r", stdin);
        (void)in;
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Outcome r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}, {}};
    FILE* out = std::fopen(out_path.c_str(), "r");
    FILE* err = std::fopen(err_path.c_str(), "r");
    r.out = slurp(::fileno(out));
    r.err = slurp(::fileno(err));
    std::fclose(out);
    std::fclose(err);
    return r;
}

// The text is compared whole, so the column spacing, the blank lines and the last newline all
// count. A change to the program's help has to be made here as well.
const std::string USAGE =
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

TEST(Help, PrintedByteForByteWithStatusZero) {
    const std::vector<std::vector<std::string>> cases = {
        {"--help"}, {"-h"}, {"photo.jpg", "-h"}, {"\u2013h"}, {"\u2014help"}, {"--render", "in.jpg", "out.jpg", "-h"},
    };
    for (const auto& args : cases) {
        Outcome r = run(args);
        EXPECT_EQ(r.status, 0) << args.front();
        EXPECT_EQ(r.out, USAGE) << args.front();
        EXPECT_EQ(r.err, "") << args.front();
    }
}

// Here -h comes after the `--` and is an operand, so the help must not appear. The status is left
// open, as this run is not a request for help.
TEST(Help, NotAfterADoubleDash) {
    Outcome r = run({"--", "-h"});
    EXPECT_EQ(r.out.find("Usage:"), std::string::npos);
}

TEST(Usage, AWrongUseOfAModeEndsWithStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    // The first argument of each row is the mode, which also labels a failure. Most rows give too
    // few arguments; --controls gives one too many.
    const Case cases[] = {
        {{"--render", "only-one.jpg"},
         "usage: kavrik --render <input> <output> [stock-slug] [--style <file.kvstyle>] [--quality <60-100>] "
         "[--long-side <px>] [--clean-exif] [--gpu] [key=value ...]\n"},
        {{"--batch", "photo.jpg"},
         "usage: kavrik --batch <photo or folder ...> --out <folder> [stock-slug] [--style <file or name>] "
         "[--file-format jpeg|tiff] [--quality <60-100>] [--long-side <px>] [--clean-exif] [--gpu] "
         "[key=value ...]\n"},
        {{"--lut"}, "usage: kavrik --lut <out.cube> [stock-slug] [key=value ...]\n"},
        {{"--bench"}, "usage: kavrik --bench <photo> [stock-slug ...]\n"},
        {{"--controls", "portra400", "gold200"}, "usage: kavrik --controls [stock-slug]\n"},
        {{"--gpu-check"}, "usage: kavrik --gpu-check <photo> [slug[:key=value,...] ...]\n"},
    };
    for (const Case& c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args.front();
        EXPECT_EQ(r.err, c.line) << c.args.front();
        EXPECT_EQ(r.out, "") << c.args.front();
    }
}

// The command line is well formed here and only the stock is unknown, which gives 1 and a "kavrik:
// " message where a wrong use gives 2 and a usage line.
TEST(Usage, AFailureEndsWithStatusOne) {
    Outcome r = run({"--controls", "no-such-stock"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("kavrik: ")) << r.err;
    EXPECT_TRUE(r.err.ends_with("\n")) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(BadInput, ArgumentsThatAreNotUtf8EndWithStatusTwo) {
    // In UTF-8 the byte E9 opens a three-byte sequence, and the dot after it cannot continue one.
    // Arguments are counted from 1 after the program name, so --render is 1 and this is 2. The
    // expected message shows the byte as the four characters \xe9, not raw.
    Outcome r = run({"--render", "caf\xE9.jpg", "out.jpg"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "kavrik: argument 2 is not valid UTF-8: caf\\xe9.jpg\n");
    EXPECT_EQ(r.out, "");
}

}  // namespace
