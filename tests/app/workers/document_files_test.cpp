// File stamps, real paths and names, the file check and saving over a
// photo's own file.
#include "app/workers/document_files.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>

#include "app/workers_support.hpp"
#include "decode/decode.hpp"
#include "film/params.hpp"

namespace {

namespace fs = std::filesystem;
using app::document::FileStamp;
using testing_support::fresh_dir;
using testing_support::read_file;
using testing_support::write_file;
using workers_test::LogCapture;

void set_mtime(const fs::path& path, fs::file_time_type when) { fs::last_write_time(path, when); }

// A stamp is a record of the file at one moment, and still() compares it with what is on the disk
// now. Each part of the test changes one thing and leaves the others equal.
TEST(FileStamp, StillOnlyWhileSizeInodeAndTimeAllMatch) {
    const auto dir = fresh_dir("stamp");
    const fs::path photo = dir / "a.jpg";
    write_file(photo, "12345");
    auto stamp = FileStamp::of(photo);
    ASSERT_TRUE(stamp);
    EXPECT_TRUE(stamp->still(photo));

    // Rewritten in place with the same length: only the time tells.
    set_mtime(photo, fs::last_write_time(photo) + std::chrono::seconds(5));
    EXPECT_FALSE(stamp->still(photo));

    // Replaced by another file of the same size and time: a new inode.
    auto now = FileStamp::of(photo);
    ASSERT_TRUE(now);
    const auto time = fs::last_write_time(photo);
    // Written while a.jpg still exists, so the two files cannot share an inode. It has the same
    // five bytes of length, and the rename below carries its inode and its time over to the old
    // name.
    write_file(dir / "b.jpg", "54321");
    set_mtime(dir / "b.jpg", time);
    fs::rename(dir / "b.jpg", photo);
    auto replaced = FileStamp::of(photo);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->size, now->size);
    EXPECT_EQ(replaced->modified, now->modified);
    EXPECT_FALSE(now->still(photo));

    fs::remove(photo);
    EXPECT_FALSE(replaced->still(photo)) << "a missing file is never still the file";
    EXPECT_FALSE(FileStamp::of(photo));
}

// The first two fields are equal, so the time alone decides. An unknown time must not pass for a
// known one, but two unknown times do not make a difference.
TEST(FileStamp, AnAbsentTimeEqualsOnlyAnAbsentTime) {
    FileStamp a{5, 7, std::nullopt}, b{5, 7, app::document::Time{1, 2}};
    EXPECT_NE(a, b);
    EXPECT_EQ(a, (FileStamp{5, 7, std::nullopt}));
}

TEST(DocumentPaths, CanonicalAndFileName) {
    const auto dir = fresh_dir("canonical");
    write_file(dir / "real.jpg", "x");
    fs::create_symlink(dir / "real.jpg", dir / "link.jpg");
    // The target is made canonical too, because the temporary folder may itself lie behind a link.
    EXPECT_EQ(app::document::canonical(dir / "link.jpg"), fs::canonical(dir / "real.jpg"));
    // A path that cannot be resolved comes back as it was given, so callers get a path to work
    // with in either case.
    EXPECT_EQ(app::document::canonical(dir / "missing.jpg"), dir / "missing.jpg");
    // The length of 8 keeps the zero byte and the b after it; without it the string would end at
    // /tmp/a.
    const fs::path with_nul(std::string("/tmp/a\0b", 8));
    EXPECT_EQ(app::document::canonical(with_nul), with_nul);

    EXPECT_EQ(app::document::file_name("/photos/caf\xC3\xA9.jpg"), "caf\xC3\xA9.jpg");
    // The byte FF cannot occur in UTF-8, so it is shown as the replacement character, EF BF BD.
    // The valid two-byte letter above passes through unchanged.
    EXPECT_EQ(app::document::file_name("/photos/bad\xFF.jpg"), "bad\xEF\xBF\xBD.jpg");
    EXPECT_EQ(app::document::file_name("/"), "");
}

TEST(FileCheck, OnePairPerPhotoInOrder) {
    const auto dir = fresh_dir("check");
    write_file(dir / "here.jpg", "x");
    // The link itself exists but its target does not. The check follows links, so this counts as
    // missing.
    fs::create_symlink(dir / "gone.jpg", dir / "dangling.jpg");
    auto mail = app::Mailbox::open();
    // The ids are out of order on purpose: the answer must keep the order of the list, not sort
    // it. The check runs on this thread and still answers through the mailbox.
    app::document::files_checked({{3, dir / "here.jpg"}, {1, dir / "gone.jpg"}, {2, dir / "dangling.jpg"}},
                                 mail.outbox);
    auto checked = workers_test::expect_message<app::message::FilesChecked>(mail.inbox);
    EXPECT_EQ(checked.files, (std::vector<std::pair<app::session::PhotoId, bool>>{{3, true}, {1, false}, {2, false}}));
}

class SaveOver : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fresh_dir("save");
        photo = dir / "hand-over.jpg";
        workers_test::write_jpeg(photo, 48, 32);
        ::chmod(photo.c_str(), 0640);
        auto full = decode::load(photo);
        ASSERT_TRUE(full);
        job.path = photo;
        job.full = image_buf::share(std::move(*full));
        job.params = film::params::FilmParams::defaults_for(film::stock::Stock::Portra400);
        job.seed = 7;
        job.params.grain_seed = film::params::GrainSeed::of_number(7);
        // Taken last, when the file has its final content, so a job that is not tampered with
        // passes the check for changes.
        auto stamp = FileStamp::of(photo);
        ASSERT_TRUE(stamp);
        job.stamp = *stamp;
    }

    // An activation that counts its calls and then fails. It keeps the pointer, so the caller's
    // counter must outlive the save.
    app::document::Activate refusing(int* calls) {
        return [calls](const fs::path&) -> util::Result<void, std::string> {
            ++*calls;
            return util::fail(std::string("it has quit"));
        };
    }

    fs::path dir, photo;
    app::document::SaveJob job;
    app::Mailbox mail = app::Mailbox::open();
};

TEST_F(SaveOver, AFileTouchedSinceItWasReadIsLeftByteForByte) {
    const std::string before = read_file(photo);
    set_mtime(photo, fs::last_write_time(photo) + std::chrono::seconds(2));
    int calls = 0;
    app::document::save_over(job, mail.outbox, refusing(&calls));
    // A changed file has a message of its own and is not reported as a failed save, so the
    // receiver can tell the two apart.
    auto changed = workers_test::expect_message<app::message::ChangedOnDisk>(mail.inbox);
    EXPECT_EQ(changed.path, photo);
    EXPECT_EQ(read_file(photo), before);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary left";
}

TEST_F(SaveOver, WritesTheRenderOverTheFileKeepingItsModeAndLogsAHostThatWillNotCome) {
    LogCapture log;
    const std::string before = read_file(photo);
    int calls = 0;
    // With a host set, the save tries to bring it to the front once the file is written. Its
    // refusal goes to the log and the save still counts as done.
    job.host = fs::path("/opt/Editor");
    app::document::save_over(job, mail.outbox, refusing(&calls));
    auto saved = workers_test::expect_message<app::message::Saved>(mail.inbox);
    EXPECT_TRUE(saved.result) << saved.result.error();
    EXPECT_NE(read_file(photo), before);
    struct stat st {};
    ASSERT_EQ(::stat(photo.c_str(), &st), 0);
    // The mode was set to 0640 in SetUp; the file must not fall back to the default mode when its
    // content is replaced.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    auto decoded = decode::load(photo);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 48u);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.has("cannot bring /opt/Editor to the front: it has quit"));
}

TEST_F(SaveOver, AWriteThatFailsIsReportedAndLeavesTheFile) {
    const fs::path png = dir / "copy.png";
    fs::copy_file(photo, png);  // JPEG bytes under a name no export format has
    job.path = png;
    // The stamp has to be that of the copy. With the one from SetUp the save would stop at the
    // check for changes and never get to the write that should fail.
    auto stamp = FileStamp::of(png);
    ASSERT_TRUE(stamp);
    job.stamp = *stamp;
    const std::string before = read_file(png);
    int calls = 0;
    app::document::save_over(job, mail.outbox, refusing(&calls));
    auto saved = workers_test::expect_message<app::message::Saved>(mail.inbox);
    EXPECT_FALSE(saved.result);
    EXPECT_EQ(read_file(png), before);
    EXPECT_EQ(calls, 0);
}

}  // namespace
