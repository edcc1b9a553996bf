/*
 * Checks that Storage keeps text values by key and writes them as `<key>.state` files in its
 * folder. A value set is readable at once but reaches the disk through flush(), which the tests
 * call and then inspect the folder directly. They also cover unchanged text, a failed write
 * followed by a retry, and unusable keys and paths.
 */
#include "window/storage.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace window {
namespace {

TEST(Storage, KeepsTextsAcrossRunsInAPrivateFolder) {
    // The test never makes this subfolder itself, so the 0700 mode checked below is one that
    // Storage gave it.
    auto folder = testing_support::fresh_dir("storage") / "window";
    {
        Storage s(folder);
        EXPECT_FALSE(s.get_string("app"));
        s.set_string("app", "(recent: [\"/photos/a.jpg\"])");
        s.set_string("imgui", "[Window][Debug]\n");
        EXPECT_EQ(s.get_string("app"), "(recent: [\"/photos/a.jpg\"])") << "read back before the flush";
        ASSERT_TRUE(s.flush());
    }
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(testing_support::read_file(folder / "app.state"), "(recent: [\"/photos/a.jpg\"])");
    // A second instance holds nothing in memory, so what it returns must come from the files.
    Storage again(folder);
    EXPECT_EQ(again.get_string("imgui"), "[Window][Debug]\n");
    EXPECT_EQ(again.path_of("app"), folder / "app.state");
}

TEST(Storage, WritesOnlyWhatChanged) {
    auto folder = testing_support::fresh_dir("storage-dirty");
    Storage s(folder);
    s.set_string("app", "one");
    ASSERT_TRUE(s.flush());
    ::unlink((folder / "app.state").c_str());
    s.set_string("app", "one");  // the same text: nothing to write
    ASSERT_TRUE(s.flush());
    // The file was unlinked after the first flush, so it would be back if setting equal text
    // counted as a change.
    EXPECT_FALSE(std::filesystem::exists(folder / "app.state"));
    s.set_string("app", "two");
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(testing_support::read_file(folder / "app.state"), "two");
}

TEST(Storage, AFailedWriteIsReportedAndTriedAgain) {
    auto base = testing_support::fresh_dir("storage-blocked");
    auto folder = base / "window";
    // A regular file under the folder's name blocks the write even for root, which a permission
    // bit would not.
    testing_support::write_file(folder, "a file where the folder should be");
    Storage s(folder);
    s.set_string("app", "text");
    auto failed = s.flush();
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("window"), std::string::npos) << failed.error();
    std::filesystem::remove(folder);
    // No set_string comes between the two flushes, so the text can only come from the change still
    // pending.
    ASSERT_TRUE(s.flush()) << "the change was kept";
    EXPECT_EQ(testing_support::read_file(folder / "app.state"), "text");
}

TEST(Storage, KeysAreOurOwnNames) {
    // A key becomes part of a file name, so separators and dots are refused.
    for (const char* good : {"app", "imgui", "a_b-1"}) EXPECT_TRUE(Storage::valid_key(good)) << good;
    for (const char* bad : {"", "../x", "App", "a b", "a/b"}) EXPECT_FALSE(Storage::valid_key(bad)) << bad;
}

TEST(Storage, AFolderInPlaceOfAValueReadsAsNone) {
    auto folder = testing_support::fresh_dir("storage-odd");
    std::filesystem::create_directories(folder / "app.state");
    Storage s(folder);
    EXPECT_FALSE(s.get_string("app"));
}

}  // namespace
}  // namespace window
