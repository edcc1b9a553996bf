// The thumbnail cache on disk: where it lives, what counts as a cache file,
// how requests use it, and the pruning at start.
#include "app/workers/thumbs/cache.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "app/workers_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace app::thumbs;
using testing_support::fresh_dir;
using testing_support::read_file;
using testing_support::write_file;

// parse_cache takes unsigned bytes, while read_file gives a string.
std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Points KAVRIK_CACHE_DIR somewhere fresh for one test.
class CacheDir : public ::testing::Test {
protected:
    // The old value is copied into a string before the variable is changed, because the pointer
    // from getenv need not stay valid after setenv.
    void SetUp() override {
        if (const char* old = std::getenv("KAVRIK_CACHE_DIR")) saved = old;
        root = fresh_dir("cache-root");
        ::setenv("KAVRIK_CACHE_DIR", root.c_str(), 1);
        photos = fresh_dir("photos");
    }
    void TearDown() override {
        if (saved) ::setenv("KAVRIK_CACHE_DIR", saved->c_str(), 1);
    }
    // Counts every entry in the folder, whatever its name. The folder need not exist before the
    // first write, and a directory_iterator on a missing one would throw.
    std::size_t files_in_cache() const {
        std::error_code ec;
        if (!fs::exists(root / "thumbs", ec)) return 0;
        return std::size_t(std::distance(fs::directory_iterator(root / "thumbs"), fs::directory_iterator()));
    }
    std::optional<std::string> saved;
    fs::path root, photos;
};

// A photo's thumb and mid files share one stem and differ in their extension. The stem comes from
// the photo's metadata as well as its path, so a changed photo stops matching its old files
// without anything being deleted.
TEST_F(CacheDir, TheFolderAndTheNamesOfAPhotosFiles) {
    EXPECT_EQ(cache_dir(), root / "thumbs");
    const fs::path photo = photos / "a.jpg";
    write_file(photo, "abc");
    auto thumb = cache_file(photo, "thumb");
    auto mid = cache_file(photo, "mid");
    ASSERT_TRUE(thumb && mid);
    EXPECT_EQ(thumb->parent_path(), root / "thumbs");
    EXPECT_EQ(thumb->stem(), mid->stem());
    EXPECT_EQ(thumb->extension(), ".thumb");
    const std::string hex = thumb->stem().string();
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The stem is a hexadecimal number written without leading zeros, so its length can vary.
    EXPECT_NE(hex.front(), '0');
    EXPECT_EQ(cache_file(photos / "missing.jpg", "thumb"), std::nullopt) << "no metadata, no cache file";

    // A new modification time makes new names.
    fs::last_write_time(photo, fs::last_write_time(photo) + std::chrono::seconds(1));
    EXPECT_NE(cache_file(photo, "thumb"), thumb);

    ::unsetenv("KAVRIK_CACHE_DIR");
    // XDG_CACHE_HOME must be set where the tests run, since a path cannot be built from a null
    // pointer.
    const fs::path usual = fs::path(std::getenv("XDG_CACHE_HOME")) / "Kavrik" / "thumbs";
    EXPECT_EQ(cache_dir(), usual);
    // Empty is unset: never a relative "thumbs" in the working folder, which
    // the start-up prune would sweep.
    ::setenv("KAVRIK_CACHE_DIR", "", 1);
    EXPECT_EQ(cache_dir(), usual);
}

TEST(ThumbFile, CountsOnlyAtItsExactLength) {
    // 4 × 2 pixels of three bytes make 24 bytes, which follow a header of 16.
    Small small{std::vector<std::uint8_t>(4 * 2 * 3, 7), 4, 2};
    const auto good = thumb_bytes({4000, 2000}, small);
    ASSERT_EQ(good.size(), 16u + 24u);
    auto parsed = parse_cache(good);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->first, (std::array<std::uint32_t, 2>{4000, 2000}));
    EXPECT_EQ(parsed->second, small);

    auto longer = good;
    longer.push_back(0);
    auto shorter = good;
    shorter.pop_back();
    std::vector<std::uint8_t> huge(16, 0xFF);  // w × h × 3 far beyond any file
    // The refused lengths are 15, too short for the header, then 41 and 39, one byte either side
    // of the right 40, and a bare header whose width and height are the largest possible. With
    // those, w × h × 3 does not even fit in 64 bits.
    const std::vector<std::vector<std::uint8_t>> refused = {
        std::vector<std::uint8_t>(good.begin(), good.begin() + 15), longer, shorter, huge};
    for (const auto& b : refused) EXPECT_FALSE(parse_cache(b)) << b.size() << " bytes";
}

TEST_F(CacheDir, ACopyIsMadeOnceAndThenReadFromTheCache) {
    const fs::path photo = photos / "p.jpg";
    workers_test::write_jpeg(photo, 200, 100);
    auto first = copies(photo, false);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->size, (std::array<std::uint32_t, 2>{200, 100}));
    EXPECT_EQ(first->small->width, 200u) << "never enlarged";
    EXPECT_FALSE(first->mid);
    const auto thumb = *cache_file(photo, "thumb");
    // The header's 16 bytes plus 200 × 100 × 3 = 60000 bytes of pixels.
    EXPECT_EQ(fs::file_size(thumb), 16u + 60000u);

    // The cache alone now serves it, even once the photo is unreadable (same size and time).
    const auto time = fs::last_write_time(photo);
    // The photo is replaced by the same number of bytes and then given its old time back. Either
    // change would lead to another cache name, and the request would miss the cache and try to
    // decode the photo.
    const std::string original = read_file(photo);
    write_file(photo, std::string(original.size(), 'x'));
    fs::last_write_time(photo, time);
    auto cached = copies(photo, false);
    ASSERT_TRUE(cached);
    EXPECT_EQ(*cached->small, *first->small);

    // A thumb file of the wrong length is ignored: the photo is decoded (and fails) again.
    auto broken = bytes(read_file(thumb));
    broken.push_back(0);
    write_file(thumb, std::string(broken.begin(), broken.end()));
    // The extra byte makes parse_cache refuse the file, and the photo now holds only the letter x,
    // so decoding fails. The failure proves that the cache was not used.
    EXPECT_FALSE(copies(photo, false));
}

TEST_F(CacheDir, AMidCopyWithoutItsFileDecodesAgainAndRewritesBoth) {
    const fs::path photo = photos / "m.jpg";
    workers_test::write_jpeg(photo, 1600, 900);
    ASSERT_TRUE(copies(photo, false));
    const auto thumb = *cache_file(photo, "thumb");
    const auto mid_file = *cache_file(photo, "mid");
    EXPECT_FALSE(fs::exists(mid_file));
    // Moved three hours back so that a rewrite shows clearly even where file times are coarse. The
    // time is read back afterwards, since the file system may have rounded it.
    fs::last_write_time(thumb, fs::file_time_type::clock::now() - std::chrono::hours(3));
    const auto before = fs::last_write_time(thumb);

    // The thumb file exists but the mid file does not, so the cache cannot answer the whole
    // request. The photo is decoded once more, and its width of 1600 is reduced to 1024 for the
    // mid copy.
    auto with_mid = copies(photo, true);
    ASSERT_TRUE(with_mid);
    ASSERT_TRUE(with_mid->mid);
    EXPECT_EQ(with_mid->mid->image->width, 1024u);
    EXPECT_EQ(with_mid->mid->color.width, 1024u);
    EXPECT_TRUE(fs::exists(mid_file));
    EXPECT_GT(fs::last_write_time(thumb), before) << "the thumb file was written again";

    // The copy in memory is the one the cache gives back.
    auto again = copies(photo, true);
    ASSERT_TRUE(again && again->mid);
    EXPECT_EQ(*again->mid->image, *with_mid->mid->image);
    EXPECT_EQ(again->mid->color, with_mid->mid->color);
}

TEST_F(CacheDir, APreviewWritesTheThumbFileOnlyWhenMissingAndNoMidFile) {
    const fs::path photo = photos / "v.jpg";
    // The content need not be an image: of_preview takes its pixels from the view, and the file
    // only supplies the metadata for the cache name.
    write_file(photo, "stand-in");
    image_buf::RgbImage view(640, 320);
    for (auto& v : view.data) v = 0.25f;
    auto made = Copies::of_preview(photo, {6400, 3200}, view);
    // The small copy is reduced from 640 to 320, while the mid copy keeps 640 because it is
    // already below 1024. The recorded size is the photo's own 6400 × 3200, not the preview's.
    EXPECT_EQ(made.small->width, 320u);
    ASSERT_TRUE(made.mid);
    EXPECT_EQ(made.mid->image->width, 640u);
    EXPECT_EQ(made.size, (std::array<std::uint32_t, 2>{6400, 3200}));
    const auto thumb = *cache_file(photo, "thumb");
    auto parsed = parse_cache(bytes(read_file(thumb)));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->first, made.size);
    EXPECT_FALSE(fs::exists(*cache_file(photo, "mid")));
    EXPECT_EQ(files_in_cache(), 1u);
}

class CachePrune : public ::testing::Test {
protected:
    void SetUp() override { dir = fresh_dir("prune"); }
    // The stream is a temporary and closes at the end of its statement, so the data is written
    // before the time is set. A later write would replace that time with the current one.
    void file(const char* name, std::size_t size, std::chrono::minutes age) {
        std::ofstream(dir / name, std::ios::binary) << std::string(size, 'x');
        fs::last_write_time(dir / name, now - age);
    }
    bool has(const char* name) const { return fs::exists(dir / name); }
    fs::path dir;
    // Must be declared before cutoff, which is computed from it. File ages and the one-hour limit
    // then share one fixed moment, however long the test takes.
    const fs::file_time_type now = fs::file_time_type::clock::now();
    const fs::file_time_type cutoff = now - std::chrono::hours(1);
};

TEST_F(CachePrune, OldestFirstDownToTheBudgetSparingTheLastHour) {
    using std::chrono::minutes;
    file("a.thumb", 100, minutes(300));
    file("b.mid", 100, minutes(200));
    file("c.thumb", 100, minutes(120));
    file("d.mid", 100, minutes(30));   // recent: never deleted
    file("e.thumb", 100, minutes(10));
    file("notes.txt", 5000, minutes(900));
    fs::create_directory(dir / "sub.thumb");
    fs::create_symlink(dir / "a.thumb", dir / "link.thumb");
    // The five cache files take 500 bytes. Removing a leaves 400, b 300 and c 200, which is within
    // 250, so it stops after freeing 300 bytes.
    EXPECT_EQ(prune_cache(dir, 250, cutoff), 300u);
    EXPECT_FALSE(has("a.thumb") || has("b.mid") || has("c.thumb"));
    EXPECT_TRUE(has("d.mid") && has("e.thumb") && has("notes.txt") && has("sub.thumb"));
    // has() follows links, and this one's target has just been deleted, so the link itself is
    // examined.
    EXPECT_TRUE(fs::is_symlink(dir / "link.thumb"));
}

TEST_F(CachePrune, EverythingRecentStaysEvenOverBudget) {
    using std::chrono::minutes;
    file("a.thumb", 1000, minutes(50));
    file("b.mid", 1000, minutes(5));
    // Both files are newer than the cutoff, so the budget of 10 bytes is exceeded and nothing is
    // freed.
    EXPECT_EQ(prune_cache(dir, 10, cutoff), 0u);
    EXPECT_TRUE(has("a.thumb") && has("b.mid"));
}

TEST_F(CachePrune, TemporariesGoOnceAnHourOld) {
    using std::chrono::minutes;
    file(".kavrik-1-1.tmp", 40, minutes(120));
    file(".kavrik-1-2.tmp", 40, minutes(10));
    file("old.txt", 40, minutes(120));
    // The budget is far above the 120 bytes present, so size plays no part here: the old temporary
    // goes by its age alone. old.txt is just as old but has no temporary's name.
    EXPECT_EQ(prune_cache(dir, 1u << 30, cutoff), 40u);
    EXPECT_FALSE(has(".kavrik-1-1.tmp"));
    EXPECT_TRUE(has(".kavrik-1-2.tmp") && has("old.txt"));
    // A missing folder counts as nothing to prune and gives 0 instead of an error.
    EXPECT_EQ(prune_cache(dir / "missing", 0, cutoff), 0u);
}

}  // namespace
