/*
 * Runs the file library against a real directory per test and checks what is left on disk: the
 * target's bytes, its mode and owner, and whether a temporary stayed behind. A typical test sets
 * the scene with put, makes one library call, then reads the result back and expects temporaries
 * to be empty. Failure cases also check that the previous file survived. Name reservations, path
 * comparison and whole-file reads are tested in the same style. Some checks depend on state shared
 * by the whole process, namely the current folder, the umask, the user id and the counter in
 * temporary names.
 */
#include "file/file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) { return testing_support::read_file(path); }

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file,
// so the text can be read back as soon as this returns. Embedded NUL bytes are written too,
// because the string carries its own length.
void put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Names left in `dir` that look like our temporaries.
std::vector<std::string> temporaries(const fs::path& dir) {
    // Looks only at direct entries of the folder, so a test that works in a subfolder has to ask
    // about that one separately. The prefix below must match the names the library gives its
    // temporaries; otherwise the "nothing left" checks would pass without seeing anything.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(".kavrik-")) names.push_back(name);
    }
    return names;
}

TEST(Write, ReplacesTheTargetAndLeavesNothingBehind) {
    fs::path dir = testing_support::fresh_dir("write");
    fs::path target = dir / "preferences.toml";
    put(target, "old");
    ASSERT_TRUE(file::write(target, std::string_view("new contents")));
    EXPECT_EQ(read(target), "new contents");
    // The same folder serves both writes, so the single check at the end covers leftovers of write
    // and write_cache alike.
    ASSERT_TRUE(file::write_cache(dir / "thumb.bin", std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(fs::file_size(dir / "thumb.bin"), 3u);
    EXPECT_TRUE(temporaries(dir).empty());
}

TEST(Write, AFileOfSeveralPiecesIsWholeAndInOrder) {
    // Written a megabyte at a time with each piece's writeback started early:
    // sizes on and around the piece boundaries.
    fs::path dir = testing_support::fresh_dir("write_pieces");
    // 1048576 bytes is exactly one piece, 1048577 adds a second piece of a single byte, and
    // 2621440 is two full pieces plus a half.
    for (std::size_t size : {std::size_t(1) << 20, (std::size_t(1) << 20) + 1, (std::size_t(5) << 20) / 2}) {
        std::string bytes(size, '\0');
        // A pattern that differs between pieces, so swapped or repeated pieces cannot compare
        // equal. Index 1 gives 0x9E and index 2 gives 0x3C; moving one megabyte ahead shifts the
        // byte by 0x9B, or 0x9C with a carry, so no byte matches its counterpart in the next
        // piece.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = char((i * 2654435761u) >> 24);
        const fs::path target = dir / fmt::format("big-{}.jpg", size);
        ASSERT_TRUE(file::write(target, std::string_view(bytes)));
        EXPECT_EQ(read(target), bytes) << size;
    }
    EXPECT_TRUE(temporaries(dir).empty());
}

TEST(Write, ALinkAtTheTargetIsReplacedByTheFile) {
    fs::path dir = testing_support::fresh_dir("write");
    put(dir / "real", "real");
    fs::create_symlink(dir / "real", dir / "link");
    // write acts on the name itself: the link gives way to a regular file and the file it pointed
    // to keeps its text. swap_in, tested further down, follows the link instead.
    ASSERT_TRUE(file::write(dir / "link", std::string_view("new")));
    EXPECT_FALSE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(read(dir / "link"), "new");
    EXPECT_EQ(read(dir / "real"), "real");
}

TEST(Write, FailuresKeepTheTargetAndRemoveTheTemporary) {
    fs::path dir = testing_support::fresh_dir("write");
    fs::path target = dir / "look.cube";
    put(target, "old");
    struct Case {
        const char* name;
        file::Fill fill;
    };
    // Both fills first put some bytes into the temporary, so the cleanup is tested on a partly
    // written file and not just an empty one. One then reports an error by return value, the other
    // by exception.
    const Case cases[] = {
        {"fill fails half-way",
         [](int fd) -> file::IoResult<void> {
             (void)file::write_all(fd, std::string_view("half"));
             return util::fail(file::IoError::other("encoder failed"));
         }},
        {"fill throws",
         [](int fd) -> file::IoResult<void> {
             (void)file::write_all(fd, std::string_view("half"));
             throw std::runtime_error("boom");
         }},
    };
    for (const Case& c : cases) {
        try {
            // A returned error must carry the fill's own message unchanged. An exception from the
            // fill is expected to pass through write_with into the catch, after which both cases
            // meet the same checks on the target and the folder.
            auto written = file::write_with(target, c.fill);
            ASSERT_FALSE(written) << c.name;
            EXPECT_EQ(written.error().message, "encoder failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(read(target), "old") << c.name;
        EXPECT_TRUE(temporaries(dir).empty()) << c.name;
    }
    // A rename that cannot happen: the target is a non-empty folder.
    fs::create_directories(dir / "busy" / "inside");
    EXPECT_FALSE(file::write(dir / "busy", std::string_view("x")));
    EXPECT_TRUE(temporaries(dir).empty());
}

TEST(Write, AMissingFolderFailsAtTheTemporaryAndCreatesNothing) {
    fs::path dir = testing_support::fresh_dir("write");
    auto written = file::write(dir / "nowhere" / "x.jpg", std::string_view("x"));
    ASSERT_FALSE(written);
    // The failure arises when the temporary is opened, since it lives beside the target and that
    // folder does not exist. The message is the system's text for that error.
    EXPECT_EQ(written.error().kind, file::ErrorKind::NotFound);
    EXPECT_EQ(written.error().message, "No such file or directory");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST(TempBeside, BareNameUsesTheCurrentFolder) {
    fs::path dir = testing_support::fresh_dir("bare");
    fs::path before = fs::current_path();
    fs::current_path(dir);
    auto temp = file::temp_beside("bare.txt");
    // The current folder belongs to the whole process, so it is restored before the first ASSERT,
    // which would return from the test and leave later tests in the wrong place.
    fs::current_path(before);
    ASSERT_TRUE(temp);
    ::close(temp->fd);
    EXPECT_EQ(temp->path.parent_path(), fs::path("."));
    // The returned path is relative to the folder that was current during the call. Now that this
    // has been restored, the file has to be looked up through dir.
    EXPECT_TRUE(fs::exists(dir / temp->path.filename()));
    struct stat st {};
    ASSERT_EQ(::stat((dir / temp->path.filename()).c_str(), &st), 0);
    // umask can only be read by setting it, so it is set to 0 and put straight back.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // The temporary gets the permissions of an ordinary new file, not the private 0600 that
    // mkstemp would give. With a mask of 022 this is 0644. It matters because the temporary
    // becomes the target by rename.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(TempBeside, GivesUpAfterAThousandTakenNames) {
    fs::path dir = testing_support::fresh_dir("taken");
    // Learn where the counter is, then take the next 1000 names.
    auto probe = file::temp_beside(dir / "t");
    ASSERT_TRUE(probe);
    ::close(probe->fd);
    std::string name = probe->path.filename().string();
    // Takes the number after the last dash; stoul stops at the dot of ".tmp". If the probe was
    // number 7, next is 8 and the loop below occupies 8 to 1007, exactly the names the following
    // write will try. This needs the same process id and a counter that moves by one per attempt.
    unsigned next = std::stoul(name.substr(name.rfind('-') + 1)) + 1;
    for (unsigned i = 0; i < 1000; ++i) put(dir / fmt::format(".kavrik-{}-{}.tmp", ::getpid(), next + i), "");
    auto written = file::write(dir / "t", std::string_view("x"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, file::ErrorKind::NoFreeName);
    EXPECT_EQ(written.error().message, fmt::format("{}: no free temporary name", dir.string()));
    EXPECT_FALSE(fs::exists(dir / "t"));
}

TEST(Replace, RetiresTheOlderFileToTheTrash) {
    fs::path dir = testing_support::fresh_dir("replace");
    put(dir / "old name.kvstyle", "style");
    std::vector<fs::path> noted;
    // The target does not exist yet, so this is a rename with new contents: the new name receives
    // the bytes and the older name disappears.
    auto done = file::replace(dir / "new name.kvstyle", std::string_view("renamed style"), true,
                              dir / "old name.kvstyle", [&](const fs::path& p) { noted.push_back(p); });
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_EQ(read(dir / "new name.kvstyle"), "renamed style");
    EXPECT_FALSE(fs::exists(dir / "old name.kvstyle"));
    // Must stop the test when nothing was noted, because back() on an empty vector is undefined.
    ASSERT_FALSE(noted.empty());
    EXPECT_EQ(noted.back(), dir / "new name.kvstyle");
    EXPECT_TRUE(temporaries(dir).empty());
}

TEST(Replace, ATrashFailureChangesNothing) {
    fs::path dir = testing_support::fresh_dir("replace");
    put(dir / "target", "target");
    // The older file is missing, so retiring it fails. That the target still holds its old text
    // shows the new contents are not put in place before this step has succeeded.
    auto done = file::replace(dir / "target", std::string_view("new"), false, dir / "missing older");
    ASSERT_FALSE(done);
    EXPECT_FALSE(done.error().message.empty());
    EXPECT_EQ(read(dir / "target"), "target");
    EXPECT_TRUE(temporaries(dir).empty());
}

TEST(Replace, AFailedRenameAfterTheTrashPutsTheOlderFileBack) {
    fs::path dir = testing_support::fresh_dir("replace");
    put(dir / "old.kvstyle", "older style");
    fs::create_directories(dir / "busy" / "inside");  // no file can be renamed over it
    std::vector<fs::path> noted;
    auto done = file::replace(dir / "busy", std::string_view("new style"), true, dir / "old.kvstyle",
                              [&](const fs::path& p) { noted.push_back(p); });
    ASSERT_FALSE(done);
    // The older file had already left its name when the rename failed, so finding it here with its
    // text means it was brought back.
    EXPECT_EQ(read(dir / "old.kvstyle"), "older style");
    EXPECT_TRUE(fs::is_directory(dir / "busy" / "inside"));
    EXPECT_TRUE(temporaries(dir).empty());
    ASSERT_FALSE(noted.empty());
    EXPECT_EQ(noted.back(), dir / "busy");  // the failing step concerns the target
}

TEST(SwapIn, KeepsTheOwnerWhereAllowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    fs::path dir = testing_support::fresh_dir("swap");
    fs::path photo = dir / "theirs.jpg";
    put(photo, "original");
    // Without a step that copies ownership, a file created by root would belong to user 0, so a
    // foreign owner makes the difference visible.
    ASSERT_EQ(::chown(photo.c_str(), 4321, 4322), 0);
    ASSERT_TRUE(file::swap_in(photo, [](int fd) { return file::write_all(fd, std::string_view("developed")); }));
    struct stat st {};
    ASSERT_EQ(::stat(photo.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(read(photo), "developed");
}

TEST(SwapIn, KeepsModeAndReplacesTheFileBehindALink) {
    fs::path dir = testing_support::fresh_dir("swap");
    fs::create_directories(dir / "photos");
    fs::path photo = dir / "photos" / "a.tif";
    put(photo, "original");
    ::chmod(photo.c_str(), 0640);
    fs::create_symlink(photo, dir / "link.tif");
    mode_t while_filling = 0;
    auto done = file::swap_in(dir / "link.tif", [&](int fd) {
        struct stat st {};
        ::fstat(fd, &st);
        // Sampled inside the fill, before a byte is written, to show that the mode is set on the
        // temporary up front and not after the contents. The mask 07777 also covers the setuid,
        // setgid and sticky bits.
        while_filling = st.st_mode & 07777;
        return file::write_all(fd, std::string_view("developed"));
    });
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_EQ(while_filling, 0640u);  // never readable by others, not even half-written
    EXPECT_TRUE(fs::is_symlink(dir / "link.tif"));
    EXPECT_EQ(read(photo), "developed");
    struct stat st {};
    ASSERT_EQ(::stat(photo.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(temporaries(dir).empty());
    // The real file sits in another folder than the link, so a leftover could be in either place
    // and both are searched.
    EXPECT_TRUE(temporaries(dir / "photos").empty());

    // A second swap on the same photo, this time failing: the result of the first one has to
    // survive.
    auto failed = file::swap_in(photo, [](int) -> file::IoResult<void> {
        return util::fail(file::IoError::other("cannot encode"));
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "cannot encode");
    EXPECT_EQ(read(photo), "developed");
    EXPECT_TRUE(temporaries(dir / "photos").empty());
    // The fill would succeed, so the refusal comes from the absent file: swap_in replaces an
    // existing file and does not create one.
    EXPECT_FALSE(file::swap_in(dir / "photos" / "missing.tif", [](int) { return file::IoResult<void>{}; }));
}

TEST(SameFile, PathsAndFiles) {
    fs::path dir = testing_support::fresh_dir("same");
    put(dir / "a", "a");
    put(dir / "b", "a");
    fs::create_hard_link(dir / "a", dir / "hard");
    fs::create_symlink(dir / "a", dir / "soft");
    struct Case {
        fs::path a, b;
        bool same;
    };
    // Spelling differences are settled on the path alone; otherwise identity is what counts. The
    // hard link and the symlink reach the same file as "a", while "b" has equal contents but is a
    // different file. Two missing files with different names are not the same.
    const Case cases[] = {
        {"/no/such//dir/x", "/no/such/dir/x", true},  // decided without the disk
        {"/no/such/./dir/x/", "/no/such/dir/x", true},
        {"rel/x", "/rel/x", false},
        {dir / "a", dir / "hard", true},
        {dir / "a", dir / "soft", true},
        {dir / "a", dir / "b", false},
        {dir / "missing1", dir / "missing2", false},
    };
    for (const Case& c : cases) EXPECT_EQ(file::same_file(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

TEST(SamePath, ComponentsWithoutTheDisk) {
    struct Case {
        const char* a;
        const char* b;
        int order;  // sign of compare_paths(a, b)
    };
    // A path sorts before its own descendants, and a relative path before a rooted one. Bytes
    // compare as unsigned: 'B' (0x42) comes before 'b' (0x62), and 0xff (255) after 'z' (122),
    // where a signed char would be -1 and sort first.
    const Case cases[] = {
        {"/a//b/", "/a/./b", 0},
        {"/a/b", "/a/b/c", -1},
        {"/a/B", "/a/b", -1},  // bytes, not case
        {"rel", "/rel", -1},
        {"/a/\xff", "/a/z", 1},
    };
    for (const Case& c : cases) {
        const auto order = file::compare_paths(c.a, c.b);
        // Reduces the result to -1, 0 or 1 so it can be held against the table. same_path must
        // agree with a zero here, or ordered and equality lookups would differ.
        const int sign = order < 0 ? -1 : order > 0 ? 1 : 0;
        EXPECT_EQ(sign, c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(file::same_path(c.a, c.b), c.order == 0) << c.a << " vs " << c.b;
    }
}

TEST(Read, WholeRegularFilesOnly) {
    fs::path dir = testing_support::fresh_dir("read");
    // The explicit length 7 keeps the NUL in the middle; built from the bare literal, the string
    // would end after "one".
    put(dir / "a.txt", std::string("one\0two", 7));
    auto whole = file::read(dir / "a.txt");
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, std::string("one\0two", 7));

    auto missing = file::read(dir / "none.txt");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, file::ErrorKind::NotFound);

    auto folder = file::read(dir);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message, "not a regular file");

    // Opening a pipe for reading normally waits for a writer, and none exists here, so a plain
    // blocking open would hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(file::read(dir / "pipe")) << "a pipe is refused without blocking";
}

TEST(Reserved, HoldsTheNameWithoutCreatingItAndLandsOnlyWhereNothingIs) {
    fs::path dir = testing_support::fresh_dir("reserve");
    const fs::path out = dir / "out.jpg";
    {
        auto r = file::Reserved::exact(out);
        ASSERT_TRUE(r);
        // symlink_status does not follow links, so even a dangling link used as a placeholder
        // would be noticed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(out))) << "nothing a killed run could leave behind";
        auto again = file::Reserved::exact(out);
        ASSERT_FALSE(again) << "held by this process";
        EXPECT_EQ(again.error().kind, file::ErrorKind::AlreadyExists);
        ASSERT_TRUE(file::write(out, std::string_view("photo")));
        // Ownership of the reservation moves to the new object, and keep consumes it and hands
        // back the path. The written photo must outlive both objects when the scope ends.
        file::Reserved moved = std::move(*r);
        EXPECT_EQ(std::move(moved).keep(), out);
    }
    EXPECT_EQ(read(out), "photo");

    // A name given up unused is free again, and nothing is left under it.
    { ASSERT_TRUE(file::Reserved::exact(dir / "later.jpg")); }
    EXPECT_FALSE(fs::exists(dir / "later.jpg"));
    // The reservation in the line above the previous check was a temporary, released at the end of
    // its statement, so the same name can be taken again.
    EXPECT_TRUE(file::Reserved::exact(dir / "later.jpg"));

    // What another program put under a reserved name meanwhile (a file, a
    // dangling link) is never replaced: the write fails, nothing is left.
    put(dir / "elsewhere", "");
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> arrive;
        std::function<file::IoResult<void>(const fs::path&)> write;
    } cases[] = {
        {"raced.jpg", [](const fs::path& p) { put(p, "theirs"); },
         [](const fs::path& p) { return file::write(p, std::string_view("ours")); }},
        {"raced.tif", [](const fs::path& p) { put(p, "theirs"); },
         [](const fs::path& p) {
             return file::write_with(p, [](int fd) { return file::write_all(fd, std::string_view("ours")); });
         }},
        {"linked.jpg", [&](const fs::path& p) { fs::create_symlink(dir / "nowhere", p); },
         [](const fs::path& p) { return file::write_cache(p, std::string_view("ours")); }},
    };
    for (const Case& c : cases) {
        auto r = file::Reserved::exact(dir / c.name);
        ASSERT_TRUE(r) << c.name;
        // The order matters: the foreign entry has to arrive after the reservation, since exact
        // would refuse a name already in use. The reservation is also what makes these writes
        // refuse; without one, write replaces whatever file or link is there.
        c.arrive(dir / c.name);
        auto written = c.write(dir / c.name);
        ASSERT_FALSE(written) << c.name;
        EXPECT_EQ(written.error().kind, file::ErrorKind::AlreadyExists) << c.name;
    }
    EXPECT_EQ(read(dir / "raced.jpg"), "theirs");
    EXPECT_EQ(read(dir / "raced.tif"), "theirs");
    EXPECT_TRUE(fs::is_symlink(dir / "linked.jpg"));
    EXPECT_TRUE(temporaries(dir).empty());
}

TEST(Reserved, AnExistingNameOrAFolderThatTakesNoFileIsRefused) {
    fs::path dir = testing_support::fresh_dir("reserve");
    put(dir / "there.jpg", "");
    fs::create_symlink(dir / "nowhere", dir / "dangling.jpg");
    // The dangling link counts as taken although fs::exists would follow it and answer false: the
    // name is what is occupied, not the file behind it.
    for (const char* name : {"there.jpg", "dangling.jpg"}) {
        auto r = file::Reserved::exact(dir / name);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error().kind, file::ErrorKind::AlreadyExists);
    }
    EXPECT_TRUE(fs::exists(dir / "there.jpg"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.jpg"));

    auto missing = file::Reserved::exact(dir / "no" / "out.jpg");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, file::ErrorKind::NotFound);
    EXPECT_FALSE(file::can_create_in(dir / "no"));

    // Placed after the checks that hold for root as well, so those still run before the skip
    // returns from the test.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
    fs::create_directory(dir / "closed");
    // Read and execute let the owner list and enter the folder but not add entries to it.
    fs::permissions(dir / "closed", fs::perms::owner_read | fs::perms::owner_exec);
    auto closed = file::Reserved::exact(dir / "closed" / "out.jpg");
    // Write access comes back before the ASSERT, so an early return does not leave behind a folder
    // whose contents cannot be changed.
    fs::permissions(dir / "closed", fs::perms::owner_all);
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().kind, file::ErrorKind::PermissionDenied);
}

}  // namespace
