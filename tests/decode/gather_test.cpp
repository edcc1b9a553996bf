// Gathering dropped paths into photos, RAW files and other files.
#include "decode/gather.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the one-byte file is complete before
// the next step. The parent folder must already exist.
void touch(const fs::path& p) { std::ofstream(p) << "x"; }

TEST(Gather, OneFolderLevelSortedByExtension) {
    const fs::path dir = testing_support::fresh_dir("gather");
    // One name for each outcome: an upper-case photo extension, a RAW file, another file, and a
    // hidden photo that must appear in no list or count.
    for (const char* name : {"a.JPG", "b.cr3", "c.txt", ".d.jpg"}) touch(dir / name);
    fs::create_directory(dir / "sub");
    touch(dir / "sub" / "inner.jpg");
    decode::Gathered g = decode::gather({dir});
    EXPECT_EQ(g.photos, std::vector<fs::path>{dir / "a.JPG"});
    EXPECT_EQ(g.first_raw, dir / "b.cr3");
    EXPECT_EQ(g.first_other, dir / "c.txt");
    EXPECT_EQ(g.raw_files, 1u);
    EXPECT_EQ(g.other_files, 1u);
    // Counts the nested folder, not the dropped one. Its inner.jpg is missing from photos because
    // gathering stops at one level.
    EXPECT_EQ(g.folders, 1u);
}

// Only regular files inside a folder can be photos: a pipe named like one
// would block whoever opens it. Links are followed; a dangling one is left
// for the decoder to report.
TEST(Gather, InsideAFolderOnlyRegularFilesArePhotos) {
    const fs::path dir = testing_support::fresh_dir("gather");
    ASSERT_EQ(::mkfifo((dir / "a.jpg").c_str(), 0600), 0);
    touch(dir / "b.jpg");
    fs::create_symlink(dir / "b.jpg", dir / "c.jpg");
    // A link is judged by its target, so this one counts as a pipe despite its photo name.
    fs::create_symlink(dir / "a.jpg", dir / "d.jpg");
    fs::create_symlink(dir / "gone.jpg", dir / "e.jpg");
    decode::Gathered g = decode::gather({dir});
    // Directory order is unspecified, so the photos are sorted before comparing, and first_other
    // below may be either the pipe or its link.
    std::sort(g.photos.begin(), g.photos.end());
    EXPECT_EQ(g.photos, (std::vector<fs::path>{dir / "b.jpg", dir / "c.jpg", dir / "e.jpg"}));
    EXPECT_EQ(g.other_files, 2u);  // the pipe and the link to it
    ASSERT_TRUE(g.first_other);
    EXPECT_TRUE(*g.first_other == dir / "a.jpg" || *g.first_other == dir / "d.jpg");
    EXPECT_EQ(g.folders, 0u);
}

TEST(Gather, RepeatsAreListedOnceAndMissingPhotosKept) {
    const fs::path dir = testing_support::fresh_dir("gather");
    touch(dir / "p.png");
    // p.png arrives three times, twice by name and once through its folder, and keeps its first
    // position. The ghost, x.raw and y.RAW are never created, so directly dropped paths are
    // classed by name alone.
    decode::Gathered g = decode::gather({dir / "p.png", dir, dir / "p.png", dir / "ghost.png", dir / "x.raw",
                                         dir / "y.RAW"});
    EXPECT_EQ(g.photos, (std::vector<fs::path>{dir / "p.png", dir / "ghost.png"}));
    EXPECT_EQ(g.raw_files, 2u);  // repeats counted
    EXPECT_EQ(g.first_raw, dir / "x.raw");
}

TEST(Gather, ExtensionRules) {
    struct Case {
        const char* name;
        int kind;  // 0 photo, 1 RAW, 2 other
    };
    // The last names have no usable extension: no dot at all, nothing before the dot, or nothing
    // after it.
    const std::vector<Case> cases = {
        {"photo.JPEG", 0}, {"photo.Tif", 0}, {"photo.HIF", 0}, {"a.heic", 0}, {"photo.DNG", 1},
        {"x.3fr", 1},      {"x.X3F", 1},     {"photo.webp", 2}, {"photo.gif", 2}, {"tiff", 2},
        {".heic", 2},      {"..", 2},        {"photo.", 2},
    };
    for (const Case& c : cases) {
        // A fresh result for each name, so the kind can be read from whichever list or counter was
        // filled; neither photo nor RAW means other.
        decode::Gathered g;
        g.file(c.name);
        const int kind = !g.photos.empty() ? 0 : g.raw_files ? 1 : 2;
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(decode::is_raw(c.name), c.kind == 1) << c.name;
    }
    // These bytes cannot occur in valid UTF-8, and such an extension is reported as none.
    EXPECT_FALSE(decode::extension_of("bad.\xff\xfe"));
}

}  // namespace

namespace {

// Every camera RAW extension, in either case, and names that only look like one.
TEST(Gather, TheTwentySixRawExtensions) {
    const std::vector<std::string> raw = {"3fr", "arw", "cr2", "cr3", "crw", "dcr", "dng", "erf", "fff",
                                          "iiq", "kdc", "mef", "mos", "mrw", "nef", "nrw", "orf", "pef",
                                          "raf", "raw", "rw2", "rwl", "sr2", "srf", "srw", "x3f"};
    // The total of 52 below relies on this: 26 extensions, each in two spellings.
    ASSERT_EQ(raw.size(), 26u);
    decode::Gathered g;
    for (const std::string& ext : raw) {
        std::string upper = ext;
        // The cast matters because toupper is undefined for negative char values. Digits pass
        // through, so 3fr becomes 3FR.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (const std::string& name : {"shot." + ext, "Shot." + upper}) {
            EXPECT_TRUE(decode::is_raw(name)) << name;
            g.file(name);
        }
    }
    EXPECT_EQ(g.raw_files, 52u);
    EXPECT_EQ(g.first_raw, std::filesystem::path("shot.3fr"));
    EXPECT_TRUE(g.photos.empty());
    EXPECT_EQ(g.other_files, 0u);
    // The whole last extension must match, so cr, nef2 and dng.txt fail. A bare dng, a hidden .nef
    // and an extension on the folder do not count either.
    for (const char* name : {"shot.cr", "shot.nef2", "shot.dng.txt", "dng", ".nef", "folder.raw/shot"})
        EXPECT_FALSE(decode::is_raw(name)) << name;
}

}  // namespace
