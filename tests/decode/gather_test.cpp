// Gathering dropped paths into photos, RAW files and other files.
#include "decode/gather.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;

void touch(const fs::path& p) { std::ofstream(p) << "x"; }

TEST(Gather, OneFolderLevelSortedByExtension) {
    const fs::path dir = testing_support::fresh_dir("gather");
    for (const char* name : {"a.JPG", "b.cr3", "c.txt", ".d.jpg"}) touch(dir / name);
    fs::create_directory(dir / "sub");
    touch(dir / "sub" / "inner.jpg");
    decode::Gathered g = decode::gather({dir});
    EXPECT_EQ(g.photos, std::vector<fs::path>{dir / "a.JPG"});
    EXPECT_EQ(g.first_raw, dir / "b.cr3");
    EXPECT_EQ(g.first_other, dir / "c.txt");
    EXPECT_EQ(g.raw_files, 1u);
    EXPECT_EQ(g.other_files, 1u);
    EXPECT_EQ(g.folders, 1u);
}

TEST(Gather, RepeatsAreListedOnceAndMissingPhotosKept) {
    const fs::path dir = testing_support::fresh_dir("gather");
    touch(dir / "p.png");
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
    const std::vector<Case> cases = {
        {"photo.JPEG", 0}, {"photo.Tif", 0}, {"photo.HIF", 0}, {"a.heic", 0}, {"photo.DNG", 1},
        {"x.3fr", 1},      {"x.X3F", 1},     {"photo.webp", 2}, {"photo.gif", 2}, {"tiff", 2},
        {".heic", 2},      {"..", 2},        {"photo.", 2},
    };
    for (const Case& c : cases) {
        decode::Gathered g;
        g.file(c.name);
        const int kind = !g.photos.empty() ? 0 : g.raw_files ? 1 : 2;
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(decode::is_raw(c.name), c.kind == 1) << c.name;
    }
    EXPECT_FALSE(decode::extension_of("bad.\xff\xfe"));
}

}  // namespace
