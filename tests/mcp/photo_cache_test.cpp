/*
 * Checks that the photo cache hands out one decoded image for as long as the file on disk stays
 * the same. The tests share one cache, so each clears it before writing its own images into a
 * fresh folder. They then load a path several times and compare the image handles: equal handles
 * mean the cached entry was used, different ones mean a new decode. Reduced decodes follow the
 * same scheme, with the original size reported beside the smaller image.
 */
#include "mcp/photo_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
namespace cache = mcp::photo_cache;

// Sets the file's modification time to a whole second plus `nanoseconds`.
void set_mtime(const fs::path& path, long seconds, long nanoseconds) {
    // utimensat takes the access time first and the modification time second; both get the same
    // value here.
    struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(PhotoCache, TheSameUnchangedFileIsDecodedOnce) {
    cache::clear();
    const fs::path dir = testing_support::fresh_dir("cache-same");
    mcp_fixtures::write_jpeg(dir / "a.jpg", 64, 48);
    auto first = cache::load(dir / "a.jpg");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->width, 64u);
    EXPECT_EQ(first->height, 48u);
    EXPECT_FALSE(first->reduced());
    auto again = cache::load(dir / "a.jpg");
    EXPECT_EQ(again->image, first->image) << "the entry's photo, not a new decode";
    auto spelled = cache::load(dir.string() + "//a.jpg");
    EXPECT_EQ(spelled->image, first->image) << "paths compare element by element";

    // A new modification time, even only in its nanoseconds, or a new size.
    set_mtime(dir / "a.jpg", 1'700'000'000, 5);
    auto touched = cache::load(dir / "a.jpg");
    EXPECT_NE(touched->image, first->image);
    // Only the nanoseconds move, from 5 to 6, so a comparison of whole seconds would miss this
    // change.
    set_mtime(dir / "a.jpg", 1'700'000'000, 6);
    auto retouched = cache::load(dir / "a.jpg");
    EXPECT_NE(retouched->image, touched->image);
    mcp_fixtures::write_jpeg(dir / "a.jpg", 80, 48);
    // Rewriting moved the modification time; putting the old one back leaves the size as the only
    // difference.
    set_mtime(dir / "a.jpg", 1'700'000'000, 6);
    auto rewritten = cache::load(dir / "a.jpg");
    EXPECT_EQ(rewritten->width, 80u) << "same time, other size: read again";
}

TEST(PhotoCache, AFailedDecodeLeavesTheEntry) {
    cache::clear();
    const fs::path dir = testing_support::fresh_dir("cache-failed");
    mcp_fixtures::write_jpeg(dir / "good.jpg", 32, 32);
    testing_support::write_file(dir / "bad.jpg", "no JPEG here");
    auto good = cache::load(dir / "good.jpg");
    ASSERT_TRUE(good);
    auto bad = cache::load(dir / "bad.jpg");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().starts_with("input " + (dir / "bad.jpg").string() + ": cannot read the image: ")) << bad.error();
    // The same handle after a failed load shows that the failure did not push out the good entry.
    EXPECT_EQ(cache::load(dir / "good.jpg")->image, good->image);
    EXPECT_EQ(cache::load(dir / "missing.jpg").error(), "input " + (dir / "missing.jpg").string() + ": no such file");
}

TEST(PhotoCache, APreviewDecodesReducedAndAFullLoadReplacesIt) {
    cache::clear();
    const fs::path dir = testing_support::fresh_dir("cache-reduced");
    mcp_fixtures::write_jpeg(dir / "big.jpg", 1600, 1000);
    auto small = cache::load_at_least(dir / "big.jpg", 300);
    ASSERT_TRUE(small) << small.error();
    EXPECT_TRUE(small->reduced());
    EXPECT_EQ(small->width, 1600u);
    EXPECT_EQ(small->height, 1000u);
    // 1600 / 4 = 400 covers 300, while 1600 / 8 = 200 would fall short.
    EXPECT_EQ(small->image->width, 400u) << "the DCT scale 1/4, the smallest still >= 300";
    EXPECT_EQ(small->image->height, 250u);
    EXPECT_EQ(cache::load_at_least(dir / "big.jpg", 400)->image, small->image);

    auto larger = cache::load_at_least(dir / "big.jpg", 500);  // more than the entry holds
    // The held 400 is below 500, so the file is decoded again at 1600 / 2 = 800.
    EXPECT_EQ(larger->image->width, 800u);
    auto full = cache::load(dir / "big.jpg");
    ASSERT_TRUE(full);
    EXPECT_FALSE(full->reduced());
    EXPECT_EQ(cache::load_at_least(dir / "big.jpg", 300)->image, full->image) << "a full entry serves previews too";

    // Asking for at least the photo's size decodes it whole.
    cache::clear();
    EXPECT_FALSE(cache::load_at_least(dir / "big.jpg", 1600)->reduced());
}

}  // namespace
