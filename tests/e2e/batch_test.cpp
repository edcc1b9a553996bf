// kavrik --batch: a folder with a broken photo, de-duplication, the progress
// lines and the failure count.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/image_probe.hpp"
#include "e2e/run_kavrik.hpp"
#include "support/sandbox.hpp"
#include "support/stuck_pipe.hpp"

namespace fs = std::filesystem;

namespace {

// Shared by the refusals, which show it after "usage: kavrik " or inside parentheses.
const std::string BATCH_USAGE =
    "--batch <photo or folder ...> --out <folder> [stock-slug] [--style <file or name>] [--file-format jpeg|tiff] "
    "[--quality <60-100>] [--long-side <px>] [--clean-exif] [--gpu] [key=value ...]";

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // A directory is listed in no particular order; sorting lets the tests pick files by index.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(BatchMode, BrokenPhotoFailsAloneAndTheRunReportsIt) {
    auto root = testing_support::fresh_dir("batch-broken");
    auto photos = root / "photos";
    auto out = root / "out";
    fs::create_directories(photos / "nested");
    fs::create_directories(out);
    // Created out of order on purpose: the progress lines below must still come as a, b, c.
    fs::copy_file(e2e::sample_photo(), photos / "c.jpg");
    fs::copy_file(e2e::sample_photo(), photos / "a.jpg");
    // The ending gets it past the choice by file name, so it fails only when it is decoded.
    e2e::write_file(photos / "b.jpg", "not a photo at all");
    fs::copy_file(e2e::sample_photo(), photos / "nested" / "d.jpg");

    // a.jpg is given again directly: it is developed once.
    auto run = e2e::kavrik({"--batch", photos.string(), (photos / "a.jpg").string(), "--out", out.string(),
                            "portra400", "--long-side", "256"});
    // One failure is enough for status 1, although the other two photos are written.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.empty());
    auto lines = e2e::lines(run.err);
    // One warning, three photos and the closing count. The repeated a.jpg would make it six.
    ASSERT_EQ(lines.size(), 5u) << run.err;
    EXPECT_EQ(lines[0], "warning: input " + photos.string() +
                            ": left out subfolders: 1, files that are no JPEG, TIFF, PNG or HEIC: 0");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[1], m, std::regex(R"(\[1/3\] (.*) -> (.*))"))) << lines[1];
    EXPECT_EQ(m[1], (photos / "a.jpg").string());
    // The file name ends in a number the test does not know in advance, so only the folder is
    // compared here.
    EXPECT_EQ(fs::path(m[2].str()).parent_path(), out);
    // A failed photo keeps its place in the numbering, so c.jpg is still 3 of 3.
    EXPECT_EQ(lines[2].rfind("[2/3] input " + (photos / "b.jpg").string() + ": cannot read the image: ", 0), 0u)
        << lines[2];
    EXPECT_EQ(lines[3].rfind("[3/3] " + (photos / "c.jpg").string() + " -> ", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4], "kavrik: 1 of 3 photos failed");

    auto written = names_in(out);
    ASSERT_EQ(written.size(), 2u);
    // The name is made of the photo's stem, the stock and a number.
    EXPECT_TRUE(std::regex_match(written[0], std::regex(R"(a_portra400_\d+\.jpg)"))) << written[0];
    EXPECT_TRUE(std::regex_match(written[1], std::regex(R"(c_portra400_\d+\.jpg)"))) << written[1];
    auto probe = e2e::probe_jpeg(e2e::read_file(out / written[0]));
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->width, 256u);
    // The short side follows the proportions of the photo: for 3:2, 256 * 2 / 3 is 170.7, rounded
    // to 171.
    EXPECT_EQ(probe->height, 171u);
}

// A pipe named like a photo beside a good one: the walk leaves it out with
// one line, the good photo is developed, and nothing waits on the pipe.
TEST(BatchMode, APipeInTheFolderIsLeftOutAndTheRunEnds) {
    auto root = testing_support::fresh_dir("batch-pipe");
    auto photos = root / "photos";
    auto out = root / "out";
    fs::create_directories(photos);
    fs::create_directories(out);
    ASSERT_TRUE(testing_support::make_stuck_pipe(photos / "a.jpg"));
    fs::copy_file(e2e::sample_photo(), photos / "b.jpg");
    e2e::RunOptions options;
    // If something did wait on the pipe, this limit would end the run instead of stalling the
    // whole suite.
    options.timeout = std::chrono::seconds(30);
    auto run = e2e::kavrik({"--batch", photos.string(), "--out", out.string(), "--long-side", "256"}, options);
    // A file left out by the walk is not a failed photo, so the status stays 0.
    ASSERT_EQ(run.status, 0) << run.err;
    auto lines = e2e::lines(run.err);
    ASSERT_EQ(lines.size(), 2u) << run.err;
    // The pipe is counted with the files of other kinds, despite its .jpg ending.
    EXPECT_EQ(lines[0], "warning: input " + photos.string() +
                            ": left out subfolders: 0, files that are no JPEG, TIFF, PNG or HEIC: 1");
    // The total is 1, so the pipe was dropped before the photos were numbered.
    EXPECT_EQ(lines[1].rfind("[1/1] " + (photos / "b.jpg").string() + " -> ", 0), 0u) << lines[1];
    auto written = names_in(out);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written[0].starts_with("b_")) << written[0];
}

// Also: --gpu without a device renders on the processor.
TEST(BatchMode, TiffFolderRunSucceeds) {
    auto root = testing_support::fresh_dir("batch-tiff");
    auto out = root / "out";
    fs::create_directories(out);
    // Quality is passed only to draw the warning, and no stock is named, so the portra400 in the
    // output name is the default.
    auto run = e2e::kavrik({"--batch", e2e::sample_photo().string(), "--out", out.string(), "--file-format", "tiff",
                            "--long-side", "300", "--quality", "90", "--gpu"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto lines = e2e::lines(run.err);
    // The warning and one progress line: the missing device adds no line of its own.
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines[0], "warning: quality has no effect on a TIFF");
    EXPECT_EQ(lines[1].rfind("[1/1] " + e2e::sample_photo().string() + " -> " + out.string() + "/storm_portra400_", 0),
              0u)
        << lines[1];
    auto written = names_in(out);
    ASSERT_EQ(written.size(), 1u);
    auto probe = e2e::probe_tiff(e2e::read_file(out / written[0]));
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->bits, 16u);
    EXPECT_EQ(probe->width, 300u);
}

// One refused command line and the exact answer expected to it. The name also becomes part of the
// scratch folder and of the test name, so it must be unique and made of letters, digits and
// underscores.
struct Refusal {
    const char* name;
    std::vector<std::string> args;  // {dir} stands for the scratch folder, {photo} for the sample
    std::string expected;           // the whole standard error, with the same stand-ins
    int status;
};

// Test names show the case, not its bytes.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }


std::string fill(std::string text, const fs::path& dir) {
    for (auto [key, value] : {std::pair{std::string("{dir}"), dir.string()},
                              {std::string("{photo}"), e2e::sample_photo().string()}}) {
        // Searches from the start after each replacement until the key is gone, so both a repeated
        // key and several keys in one text are filled. A value that contained its own key would
        // keep this going for ever.
        for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    }
    return text;
}

class BatchRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(BatchRefusal, WritesNothing) {
    const Refusal& c = GetParam();
    auto dir = testing_support::fresh_dir(std::string("batch-") + c.name);
    // Both folders exist in each case, so a refusal is due to the arguments and not to a missing
    // folder, unless the case names one.
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "empty");
    // The folder called "empty" holds one file of a kind that is not opened, which must be refused
    // like a folder with no photos.
    e2e::write_file(dir / "empty" / "raw.nef", "raw");
    std::vector<std::string> args;
    for (const auto& a : c.args) args.push_back(fill(a, dir));
    auto run = e2e::kavrik(args);
    EXPECT_EQ(run.status, c.status);
    // Compares the whole output, so an extra line before or after the message fails too.
    EXPECT_EQ(run.err, fill(c.expected, dir));
    // A refusal has to come before the first photo is written.
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

// Status 2 goes with a bare usage line, status 1 with a message that names the problem. In
// style_without_value the lone --style is only ignored with a notice; the run ends with usage
// because --out is missing as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchRefusal,
    testing::Values(
        Refusal{"no_out", {"--batch", "{photo}"}, "usage: kavrik " + BATCH_USAGE + "\n", 2},
        // A misspelt name is an input, refused by name, not taken for a slug.
        Refusal{"misspelt_photo",
                {"--batch", "{dir}/phot.jpg", "--out", "{dir}/out"},
                "kavrik: input {dir}/phot.jpg: no such file\n",
                1},
        Refusal{"two_slugs",
                {"--batch", "{photo}", "--out", "{dir}/out", "portra400", "velvia50"},
                "kavrik: unexpected argument \u201cvelvia50\u201d (usage: kavrik " + BATCH_USAGE + ")\n",
                1},
        Refusal{"only_raw_files",
                {"--batch", "{dir}/empty", "--out", "{dir}/out"},
                "kavrik: input {dir}/empty: no photos right inside this folder (subfolders are not opened)\n",
                1},
        Refusal{"out_not_a_folder",
                {"--batch", "{photo}", "--out", "{dir}/nowhere"},
                "kavrik: output {dir}/nowhere: not an existing folder\n",
                1},
        Refusal{"file_format",
                {"--batch", "{photo}", "--out", "{dir}/out", "--file-format", "JPG"},
                "kavrik: file format \"JPG\": use jpeg or tiff\n",
                1},
        // After a "--" an option text is a photo name.
        Refusal{"option_after_dashes",
                {"--batch", "--out", "{dir}/out", "--", "--gpu"},
                "kavrik: input --gpu: no such file\n",
                1},
        Refusal{"style_without_value",
                {"--batch", "{photo}", "--style"},
                "--style needs a value; ignoring it\nusage: kavrik " + BATCH_USAGE + "\n",
                2}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(BatchMode, WhatExistsOnDiskIsAnInput) {
    auto dir = testing_support::fresh_dir("batch-disk-first");
    fs::create_directories(dir / "out");
    // Ends in "not ." because the message closes with the file's ending, and neither name below
    // has one.
    const std::string opens =
        "Kavrik opens JPEG, TIFF, PNG or HEIC (.jpg, .jpeg, .tif, .tiff, .png, .heic, .heif, .hif), not .";
    // A file named like a slug, and one named like a setting, are photos to check.
    for (const std::string name : {"portra400", "grain=40"}) {
        e2e::write_file(dir / name, "x");
        // Run inside the folder, so the bare name fits both a file there and a stock or setting.
        // The complaint about the file type proves that the file won.
        auto run = e2e::kavrik({"--batch", name, "--out", "out"}, {.cwd = dir, .env = {}});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "kavrik: input " + name + ": " + opens + "\n");
    }
}

}  // namespace
