/*
 * Checks the rules applied to paths and numbers before any photo is developed: which inputs open,
 * which outputs may be written, how an output name is held until its file is ready, and how
 * quality and size are read. Refusals are compared word for word, label and path included, because
 * they are what the user gets to read. Tests work on real files, links and folders in a fresh
 * directory, since most rules depend on what is on the disk.
 */
#include "request/check.hpp"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace fs = std::filesystem;

namespace {

// The content does not matter to these checks, so one byte will do.
void touch(const fs::path& path, const std::string& bytes = "x") { std::ofstream(path, std::ios::binary) << bytes; }

// Ends in the dot of the refused extension, so a case adds "webp" after it, and a name without an
// extension leaves the dot bare.
const std::string OPENS = "Kavrik opens JPEG, TIFF, PNG or HEIC (.jpg, .jpeg, .tif, .tiff, .png, .heic, .heif, .hif), not .";

TEST(CheckInput, AcceptsPhotoExtensionsInAnyCase) {
    auto dir = testing_support::fresh_dir("check-input-ok");
    for (const char* name : {"PHOTO.JPG", "photo.JPEG", "a.tif", "b.png", "c.Heic", "d.hif"}) {
        touch(dir / name);
        EXPECT_TRUE(request::check_input(dir / name).ok()) << name;
    }
}

TEST(CheckInput, RefusalsNameTheInput) {
    auto dir = testing_support::fresh_dir("check-input-refused");
    // A folder whose name looks like a photo. It must be refused as if no file were there.
    fs::create_directory(dir / "folder.jpg");
    touch(dir / "photo.webp");
    touch(dir / "README");
    touch(dir / ".jpg");
    touch(dir / "photo.dng");
    // Two extensions: the last one decides, so this is refused as webp and not as a RAW.
    touch(dir / "photo.DNG.webp");
    struct Case {
        std::string name;
        std::string expected;  // after "input {path}: "
    } cases[] = {
        {"folder.jpg", "no such file"},
        {"missing.jpg", "no such file"},
        {"photo.webp", OPENS + "webp"},
        {"README", OPENS},
        {".jpg", OPENS},  // a dot that comes first starts no extension
        {"photo.DNG.webp", OPENS + "webp"},
        {"photo.dng",
         "this is a RAW. Kavrik works on developed photos: export it as a 16-bit TIFF or a JPEG from your developer "
         "and use that"},
    };
    for (const auto& c : cases) {
        auto r = request::check_input(dir / c.name);
        ASSERT_FALSE(r.ok()) << c.name;
        // The path is repeated in full, as it was given.
        EXPECT_EQ(r.error(), "input " + (dir / c.name).string() + ": " + c.expected);
    }
}

TEST(CheckOutput, FormatFromTheExtension) {
    auto dir = testing_support::fresh_dir("check-output-ok");
    touch(dir / "in.jpg");
    // The first argument is the label that opens a refusal, and the last tells whether the path
    // has to be absolute.
    auto jpeg = request::check_output("output", dir / "out.JPG", dir / "in.jpg", false);
    ASSERT_TRUE(jpeg.ok()) << jpeg.error();
    EXPECT_EQ(*jpeg, export_::ExportFormat::Jpeg);
    auto tiff = request::check_output("save_to", dir / "out.tiff", dir / "in.jpg", true);
    ASSERT_TRUE(tiff.ok()) << tiff.error();
    EXPECT_EQ(*tiff, export_::ExportFormat::Tiff16);
    // A bare name lives in the current folder.
    EXPECT_TRUE(request::check_output("output", "kavrik-unlikely-name-4711.jpg", dir / "in.jpg", false).ok());
}

TEST(CheckOutput, RefusalsInTheirOrder) {
    auto dir = testing_support::fresh_dir("check-output-refused");
    auto in = dir / "in.jpg";
    touch(in);
    touch(dir / "taken.jpg");
    // Another name for the input. Writing to it would overwrite the photo being read, so comparing
    // the texts of the two paths is not enough.
    fs::create_symlink(in, dir / "link.jpg");
    // fs::exists() follows links and says no here, yet the name is taken, so the check has to look
    // at the link itself.
    fs::create_symlink(dir / "nothing.jpg", dir / "dangling.jpg");
    struct Case {
        const char* what;
        std::string label;
        fs::path output;
        // When true a relative path is refused. The bare name accepted in the test above was
        // checked with false.
        bool absolute;
        std::string expected;
    } cases[] = {
        {"the input through a link", "output", dir / "link.jpg", false, "output must not be the input"},
        {"the input with ./", "output", dir / "." / "in.jpg", false, "output must not be the input"},
        // The input is checked first, even for a path that is wrong in other ways.
        {"the input, absolute required", "save_to", in, true, "save_to must not be the input"},
        {"png", "output", dir / "out.png", false,
         "output " + (dir / "out.png").string() + ": use a JPEG or TIFF extension (.jpg, .jpeg, .tif, .tiff)"},
        {"relative for an agent", "save_to", "out.jpg", true, "save_to out.jpg: must be an absolute path"},
        {"missing folder", "output", dir / "no" / "out.jpg", false,
         "output " + (dir / "no" / "out.jpg").string() + ": the folder does not exist"},
        {"existing file", "output", dir / "taken.jpg", false,
         "output " + (dir / "taken.jpg").string() + ": the file already exists, choose another name"},
        {"dangling link", "output", dir / "dangling.jpg", false,
         "output " + (dir / "dangling.jpg").string() + ": the file already exists, choose another name"},
    };
    for (const auto& c : cases) {
        auto r = request::check_output(c.label, c.output, in, c.absolute);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error(), c.expected) << c.what;
    }
}

TEST(CheckCube, NameAndFolder) {
    auto dir = testing_support::fresh_dir("check-cube");
    touch(dir / "old.cube");
    // The extension counts in any case. Unlike a photo, a LUT may take the place of an existing
    // file.
    EXPECT_TRUE(request::check_cube(dir / "look.CUBE").ok());
    EXPECT_TRUE(request::check_cube(dir / "old.cube").ok());  // replaced, not refused
    EXPECT_EQ(request::check_cube(dir / "look.txt").error(),
              "output " + (dir / "look.txt").string() + ": a LUT is a .cube file");
    EXPECT_EQ(request::check_cube(dir / "no" / "look.cube").error(),
              "output " + (dir / "no" / "look.cube").string() + ": the folder does not exist");
}

TEST(ReserveOutput, TakesTheNameOnceAndGivesItUpUnused) {
    auto dir = testing_support::fresh_dir("reserve");
    auto path = dir / "out.jpg";
    {
        // Holds the name until the end of this block. The second attempt fails while it does,
        // though no file can be seen under the name.
        auto first = request::reserve_output("output", path);
        ASSERT_TRUE(first.ok()) << first.error();
        EXPECT_FALSE(fs::exists(path)) << "nothing under the name before the file is whole";
        auto second = request::reserve_output("output", path);
        ASSERT_FALSE(second.ok());
        EXPECT_EQ(second.error(), "output " + path.string() + ": the file already exists, choose another name");
    }
    // The reservation was never used, so leaving the block gives the name up without a file left
    // behind.
    EXPECT_FALSE(fs::exists(path));
    // This reservation succeeds only because the first one is gone, and it ends with the
    // statement.
    EXPECT_TRUE(request::reserve_output("output", path).ok());

    auto missing = request::reserve_output("save_to", dir / "no" / "out.jpg");
    ASSERT_FALSE(missing.ok());
    // Only the start is compared, since the rest is the reason for the failed write.
    EXPECT_EQ(missing.error().rfind("save_to " + (dir / "no" / "out.jpg").string() + ": cannot write: ", 0), 0u)
        << missing.error();
}

// Both limits belong to the range: 60 is accepted and 59 is not, 8192 is accepted and 8193 is not.
// A sign and leading zeros are read as part of the number, so "-0080" is reported as -80. Spaces,
// fractions and exponents are refused as no whole number, and so are twenty nines, which do not
// fit in 64 bits.
TEST(FileOptions, WholeNumbersInRange) {
    struct Case {
        std::optional<std::string> quality;
        std::optional<std::string> long_side;
        std::optional<int> want_quality;
        std::optional<int> want_long_side;
        std::string error;  // empty: accepted
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""},
        {"+80", "8192", 80, 8192, ""},
        {"60", "256", 60, 256, ""},
        {"59", std::nullopt, {}, {}, "quality: 59 is out of range (60 to 100)"},
        {"101", std::nullopt, {}, {}, "quality: 101 is out of range (60 to 100)"},
        {"-0080", std::nullopt, {}, {}, "quality: -80 is out of range (60 to 100)"},
        {"80.0", std::nullopt, {}, {}, "quality: expected a whole number, got \"80.0\""},
        {"", std::nullopt, {}, {}, "quality: expected a whole number, got \"\""},
        {"+", std::nullopt, {}, {}, "quality: expected a whole number, got \"+\""},
        {" 80", std::nullopt, {}, {}, "quality: expected a whole number, got \" 80\""},
        {"1e2", std::nullopt, {}, {}, "quality: expected a whole number, got \"1e2\""},
        {"99999999999999999999", std::nullopt, {}, {},
         "quality: expected a whole number, got \"99999999999999999999\""},
        {std::nullopt, "8193", {}, {}, "long_side: 8193 is out of range (256 to 8192)"},
        // Quality is looked at first.
        {"x", "1", {}, {}, "quality: expected a whole number, got \"x\""},
    };
    for (const auto& c : cases) {
        auto r = request::file_options(c.quality, c.long_side);
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok()) << r.error();
            // A value that was not given must stay empty, so it is compared as an optional and not
            // replaced by a default.
            EXPECT_EQ(r->quality ? std::optional<int>(*r->quality) : std::nullopt, c.want_quality);
            EXPECT_EQ(r->long_side ? std::optional<int>(*r->long_side) : std::nullopt, c.want_long_side);
        } else {
            ASSERT_FALSE(r.ok()) << c.error;
            EXPECT_EQ(r.error(), c.error);
        }
    }
    // The lowest 64-bit number has no positive counterpart, so reading the digits first and
    // negating them afterwards would overflow.
    EXPECT_EQ(*request::whole("n", "-9223372036854775808"), INT64_MIN);
}

TEST(QualityNote, OnlyForATiffWithAQuality) {
    // Only a note: the quality is ignored for a TIFF, not refused.
    EXPECT_EQ(request::quality_note(export_::ExportFormat::Tiff16, true), "quality has no effect on a TIFF");
    EXPECT_FALSE(request::quality_note(export_::ExportFormat::Tiff16, false));
    EXPECT_FALSE(request::quality_note(export_::ExportFormat::Jpeg, true));
}

TEST(Shown, ReplacesBytesThatAreNotUtf8) {
    // The literals are split because b is a hex digit and would otherwise be read as part of the
    // escape before it. The single bad byte becomes the three bytes of the replacement character.
    EXPECT_EQ(request::shown(fs::path("a\xff" "b.jpg")), "a\xEF\xBF\xBD" "b.jpg");
    // Valid UTF-8 passes through unchanged.
    EXPECT_EQ(request::shown(fs::path("caf\xC3\xA9.jpg")), "caf\xC3\xA9.jpg");
}

}  // namespace
