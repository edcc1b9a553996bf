// kavrik --lut: the table written by the film engine, and the refusals.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_kavrik.hpp"
#include "support/sandbox.hpp"

namespace fs = std::filesystem;

namespace {

// Kept without "usage: kavrik " because the refusals wrap it in two ways: in brackets after a
// message, and alone on a line.
const std::string LUT_USAGE = "--lut <out.cube> [stock-slug] [key=value ...]";

// The upper-case .CUBE must be accepted, and --gpu, which has a meaning for --render, is unknown
// here: it is named in a message and the table is still written.
TEST(LutMode, WritesTheTableAndIgnoresRenderOptions) {
    auto dir = testing_support::fresh_dir("lut-write");
    auto out = dir / "look.CUBE";
    auto run = e2e::kavrik({"--lut", out.string(), "velvia50", "--gpu"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "ignoring unknown option --gpu\n");
    EXPECT_TRUE(run.out.empty());

    auto lines = e2e::lines(e2e::read_file(out));
    // Five header lines, then one line for each grid point: 33 * 33 * 33 = 35937, so 35942 in all.
    ASSERT_EQ(lines.size(), 5u + 33 * 33 * 33);
    // rfind with position 0 looks at the start alone, so this asks whether the line begins with
    // the text; what follows it is left open.
    EXPECT_EQ(lines[0].rfind("TITLE \"Kavrik ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[2], "LUT_3D_SIZE 33");
    EXPECT_EQ(lines[3], "DOMAIN_MIN 0.0 0.0 0.0");
    EXPECT_EQ(lines[4], "DOMAIN_MAX 1.0 1.0 1.0");
    // One entry in the folder means the table is there and no temporary was left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// Both runs use the same stock, so a difference between the tables can come from the two settings
// alone.
TEST(LutMode, SettingsChangeTheTable) {
    auto dir = testing_support::fresh_dir("lut-settings");
    auto plain = dir / "plain.cube";
    auto faded = dir / "faded.cube";
    ASSERT_EQ(e2e::kavrik({"--lut", plain.string(), "portra400"}).status, 0);
    auto run = e2e::kavrik({"--lut", faded.string(), "portra400", "film_color=0", "curve=0"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(e2e::read_file(plain), e2e::read_file(faded));
}

struct Refusal {
    const char* name;
    std::vector<std::string> args;  // {dir} stands for the scratch folder
    std::string expected;           // the whole standard error, {dir} as above
    int status;
};

// Test names show the case, not its bytes.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }


// Searches again from the start after each replacement, until no marker is left. The folder's own
// path must therefore not contain {dir}, or the loop would not end.
std::string with_dir(std::string text, const fs::path& dir) {
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir.string());
    return text;
}

class LutRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(LutRefusal, WritesNothing) {
    const Refusal& c = GetParam();
    // The case name becomes part of the folder name, so each case gets its own folder and the
    // check for emptiness sees nothing from another.
    auto dir = testing_support::fresh_dir(std::string("lut-") + c.name);
    std::vector<std::string> args;
    for (const auto& a : c.args) args.push_back(with_dir(a, dir));
    auto run = e2e::kavrik(args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, with_dir(c.expected, dir));
    // Covers temporaries too, not just a table under the requested name.
    EXPECT_TRUE(fs::is_empty(dir));
}

// A missing path is a wrong use and gives 2; the other cases have a path and fail on what was
// given, with 1. The names become test names, so they must be unique and hold just letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LutRefusal,
    testing::Values(
        Refusal{"not_a_cube", {"--lut", "{dir}/look.txt"}, "kavrik: output {dir}/look.txt: a LUT is a .cube file\n", 1},
        Refusal{"extra_slug",
                {"--lut", "{dir}/look.cube", "portra400", "velvia50"},
                "kavrik: unexpected argument \u201cvelvia50\u201d (usage: kavrik " + LUT_USAGE + ")\n",
                1},
        Refusal{"missing_folder",
                {"--lut", "{dir}/nowhere/look.cube"},
                "kavrik: output {dir}/nowhere/look.cube: the folder does not exist\n",
                1},
        Refusal{"no_path", {"--lut"}, "usage: kavrik " + LUT_USAGE + "\n", 2}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
