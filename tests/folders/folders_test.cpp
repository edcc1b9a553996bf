/*
 * Checks where the program's folders lie and how files at former places are moved to the present
 * ones. The locations follow from HOME and the XDG variables, which belong to the whole process,
 * so tests set them through Env, which puts the old values back when its scope ends. The moving
 * tests build a small tree, run the move and look at both ends: a moved entry is gone from the old
 * place, one already at the new place is kept, and a failure gives a warning and leaves the source
 * where it was.
 */
#include "folders/folders.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope.
class Env {
public:
    // A null value unsets the variable, which is not the same as setting it to an empty string.
    Env(const char* name, const char* value) : m_name(name) {
        // The old text is copied, since the setenv below may invalidate the pointer. A variable
        // that was unset leaves m_old empty, and the destructor then unsets it again.
        if (const char* old = std::getenv(name)) m_old = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~Env() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

private:
    // Just the pointer is kept, so the name must outlive the object; string literals do.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(Library, XdgFoldersWithFallbacksUnderHome) {
    Env home("HOME", "/home/pat");
    Env data("XDG_DATA_HOME", "/data");
    Env cache("XDG_CACHE_HOME", "relative/cache");  // not absolute: ignored
    Env state("XDG_STATE_HOME", nullptr);
    Env config("XDG_CONFIG_HOME", "/etc-of-pat");
    EXPECT_EQ(folders::library(folders::Kind::ApplicationSupport), fs::path("/data/Kavrik"));
    EXPECT_EQ(folders::library(folders::Kind::Caches), fs::path("/home/pat/.cache/Kavrik"));
    EXPECT_EQ(folders::library(folders::Kind::Logs), fs::path("/home/pat/.local/state/Kavrik"));
    // State shares its folder with the logs, so their file names must not clash.
    EXPECT_EQ(folders::library(folders::Kind::State), fs::path("/home/pat/.local/state/Kavrik"));
    EXPECT_EQ(folders::library(folders::Kind::Config), fs::path("/etc-of-pat/Kavrik"));
    // A second guard on the same variable. Locals are destroyed in reverse order, so this one puts
    // back "/etc-of-pat" first and `config` then restores the value from before the test.
    Env no_config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(folders::library(folders::Kind::Config), fs::path("/home/pat/.config/Kavrik"));
}

TEST(Home, AnEmptyHomeFallsBackToTheAccount) {
    std::optional<fs::path> unset;
    {
        // Scoped so that the variable is restored before it is set to an empty string below; the
        // result is kept outside for the comparison.
        Env home("HOME", nullptr);
        unset = folders::home();
    }
    Env home("HOME", "");
    ASSERT_TRUE(unset);
    EXPECT_FALSE(unset->empty());
    EXPECT_EQ(folders::home(), unset);
}

TEST(Tilde, OnlyWholeHomeComponents) {
    Env home("HOME", "/Users/pat");
    EXPECT_EQ(folders::tilde("/Users/pat/Pictures"), "~/Pictures");
    EXPECT_EQ(folders::tilde("/Users/pat"), "~");
    // The text "/Users/pat" also begins this path, but it ends in the middle of a component, so
    // nothing is shortened.
    EXPECT_EQ(folders::tilde("/Users/patrick/Pictures"), "/Users/patrick/Pictures");
    // A lone E9 byte is not valid UTF-8 and becomes U+FFFD, the bytes EF BF BD. Such a text cannot
    // be turned back into the path it came from.
    EXPECT_EQ(folders::tilde("/Users/pat/caf\xE9"), "~/caf\xEF\xBF\xBD");
    EXPECT_EQ(folders::untilde("~/x"), fs::path("/Users/pat/x"));
    EXPECT_EQ(folders::untilde("~"), fs::path("/Users/pat"));
    // A tilde stands for home when it is the whole first component: "~x" and a tilde further in
    // are left as they are.
    EXPECT_EQ(folders::untilde("~x"), fs::path("~x"));
    EXPECT_EQ(folders::untilde("/a/~/b"), fs::path("/a/~/b"));
    // A slash at the end of HOME must change nothing, neither for paths inside it nor for the
    // longer name beside it.
    Env slash("HOME", "/Users/pat/");
    EXPECT_EQ(folders::tilde("/Users/pat/Pictures"), "~/Pictures");
    EXPECT_EQ(folders::tilde("/Users/patrick"), "/Users/patrick");
}

TEST(MoveFormer, OutsideABundleNothingMoves) {
    fs::path support = *folders::library(folders::Kind::ApplicationSupport);
    fs::path former = support.parent_path() / "tolme";
    fs::create_directories(former);
    // The temporary stream closes at the end of the statement, so the content is written before
    // the move looks at it.
    std::ofstream(former / "preferences.toml") << "x";
    EXPECT_TRUE(folders::move_former().empty());
    EXPECT_TRUE(fs::exists(former / "preferences.toml"));
    fs::remove_all(former);
}

TEST(MoveFormerIn, OneRenameWhenNothingIsThere) {
    fs::path root = testing_support::fresh_dir("logs");
    fs::create_directories(root / "tolme");
    std::ofstream(root / "tolme" / "Kavrik.log") << "old log";
    // The argument is the new folder; the former one is looked for beside it. nullopt means there
    // is nothing to warn about.
    EXPECT_EQ(folders::move_former_in(root / "Kavrik"), std::nullopt);
    EXPECT_FALSE(fs::exists(root / "tolme"));
    EXPECT_TRUE(fs::exists(root / "Kavrik" / "Kavrik.log"));
}

TEST(MoveFormerIn, EntriesMoveExceptThoseAlreadyThere) {
    fs::path root = testing_support::fresh_dir("support");
    fs::create_directories(root / "tolme" / "Styles");
    fs::create_directories(root / "Kavrik");
    std::ofstream(root / "tolme" / "session.toml") << "former";
    std::ofstream(root / "Kavrik" / "session.toml") << "current";
    // The new folder exists, so its entries are handled one by one: Styles moves, while
    // session.toml is at both places and the current one wins.
    EXPECT_EQ(folders::move_former_in(root / "Kavrik"), std::nullopt);
    EXPECT_TRUE(fs::is_directory(root / "Kavrik" / "Styles"));
    EXPECT_TRUE(fs::exists(root / "tolme" / "session.toml"));  // stays, and so does its folder
    std::ifstream current(root / "Kavrik" / "session.toml");
    std::string text;
    current >> text;
    EXPECT_EQ(text, "current");

    // With the clash removed, the next run can move what is left, and the former folder ends up
    // empty.
    fs::remove(root / "tolme" / "session.toml");
    std::ofstream(root / "tolme" / "other") << "x";
    EXPECT_EQ(folders::move_former_in(root / "Kavrik"), std::nullopt);
    EXPECT_FALSE(fs::exists(root / "tolme"));  // emptied, then removed
}

TEST(MoveFormerIn, AFormerFileIsLeftAloneAndFailuresWarn) {
    fs::path root = testing_support::fresh_dir("caches");
    std::ofstream(root / "tolme") << "a file";
    EXPECT_EQ(folders::move_former_in(root / "Kavrik"), std::nullopt);
    EXPECT_TRUE(fs::is_regular_file(root / "tolme"));

    fs::path other = testing_support::fresh_dir("caches");
    fs::create_directories(other / "tolme");
    // A file stands where the new folder should be, so nothing can be placed under it. The warning
    // names that folder as the destination, not the path the entry would have had there.
    std::ofstream(other / "Kavrik") << "a file in the way";
    std::ofstream(other / "tolme" / "thumb") << "x";
    auto warning = folders::move_former_in(other / "Kavrik");
    ASSERT_TRUE(warning);
    EXPECT_EQ(*warning, "could not move " + (other / "tolme" / "thumb").string() + " to " + (other / "Kavrik").string() +
                            ": Not a directory");
    EXPECT_TRUE(fs::exists(other / "tolme" / "thumb"));
}

// A user whose XDG folders lie in a fresh folder: data, state and config.
struct XdgUser {
    // The members keep their declared order, so the guards are set after `root` and undone in
    // reverse. Passing c_str() of a temporary works because setenv copies the value before the
    // temporary goes.
    explicit XdgUser(const fs::path& root, const fs::path& config_root = {})
        : root(root),
          home("HOME", root.c_str()),
          data_env("XDG_DATA_HOME", (root / "data").c_str()),
          state_env("XDG_STATE_HOME", (root / "state").c_str()),
          config_env("XDG_CONFIG_HOME", (config_root.empty() ? root / "config" : config_root).c_str()) {}
    fs::path data() const { return root / "data" / "Kavrik"; }
    fs::path state() const { return root / "state" / "Kavrik"; }
    // Asked of the library, not built from `root`, since a test can place the configuration under
    // another root.
    fs::path config() const { return *folders::library(folders::Kind::Config); }

    fs::path root;
    Env home, data_env, state_env, config_env;
};

std::string text_of(const fs::path& path) { return testing_support::read_file(path); }

TEST(MoveOutOfData, EachFileMovesOnceToItsPlace) {
    XdgUser user(testing_support::fresh_dir("xdg-move"));
    testing_support::write_file(user.data() / "preferences.toml", "accent = 2\n");
    testing_support::write_file(user.data() / "session.toml", "[[photo]]\n");
    testing_support::write_file(user.data() / "app.state", "app");
    testing_support::write_file(user.data() / "runs" / "4242", "");
    testing_support::write_file(user.data() / "Styles" / "Warm.kvstyle", "style");

    // Preferences go to the config folder; the session, app.state and the whole runs folder go to
    // the state folder.
    EXPECT_TRUE(folders::move_out_of_data().empty());
    EXPECT_EQ(text_of(user.config() / "preferences.toml"), "accent = 2\n");
    EXPECT_EQ(text_of(user.state() / "session.toml"), "[[photo]]\n");
    EXPECT_EQ(text_of(user.state() / "app.state"), "app");
    EXPECT_TRUE(fs::exists(user.state() / "runs" / "4242"));
    for (const char* gone : {"preferences.toml", "session.toml", "app.state", "runs"})
        EXPECT_FALSE(fs::exists(user.data() / gone)) << gone;
    EXPECT_EQ(text_of(user.data() / "Styles" / "Warm.kvstyle"), "style") << "styles stay with the data";

    // Once moved, a second run finds nothing, and changes nothing.
    testing_support::write_file(user.config() / "preferences.toml", "accent = 3\n");
    // The preferences were just changed to 3, so a run that moved or copied anything over them
    // again would show in the next line.
    EXPECT_TRUE(folders::move_out_of_data().empty());
    EXPECT_EQ(text_of(user.config() / "preferences.toml"), "accent = 3\n");
}

TEST(MoveOutOfData, WhatIsAlreadyThereIsKeptAndTheOldStays) {
    XdgUser user(testing_support::fresh_dir("xdg-both"));
    testing_support::write_file(user.data() / "preferences.toml", "old");
    testing_support::write_file(user.config() / "preferences.toml", "new");
    // Marks merge: 1 moves, 2 exists at both places and stays, so the old folder does too.
    testing_support::write_file(user.data() / "runs" / "1", "");
    // The two copies differ in content, so the checks can tell a kept file from an overwritten
    // one.
    testing_support::write_file(user.data() / "runs" / "2", "old");
    testing_support::write_file(user.state() / "runs" / "2", "new");

    EXPECT_TRUE(folders::move_out_of_data().empty());
    EXPECT_EQ(text_of(user.config() / "preferences.toml"), "new");
    EXPECT_EQ(text_of(user.data() / "preferences.toml"), "old");
    EXPECT_TRUE(fs::exists(user.state() / "runs" / "1"));
    EXPECT_FALSE(fs::exists(user.data() / "runs" / "1"));
    EXPECT_EQ(text_of(user.state() / "runs" / "2"), "new");
    EXPECT_EQ(text_of(user.data() / "runs" / "2"), "old");
}

TEST(MoveOutOfData, AFailureWarnsAndLosesNothing) {
    XdgUser user(testing_support::fresh_dir("xdg-fail"));
    testing_support::write_file(user.data() / "session.toml", "session");
    // A file where the state folder's parent should be.
    testing_support::write_file(user.root / "state", "in the way");
    // The state folder cannot be created under a plain file, so the move fails before the session
    // is touched.
    const std::vector<std::string> warnings = folders::move_out_of_data();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "could not move " + (user.data() / "session.toml").string() + " to " +
                               user.state().string() + ": Not a directory");
    EXPECT_EQ(text_of(user.data() / "session.toml"), "session");
}

TEST(MoveOutOfData, AcrossFileSystemsTheFileIsCopiedFirst) {
    // /dev/shm is a memory file system on most systems; where it is not
    // another one, there is nothing to check.
    const fs::path other = fs::path("/dev/shm") / ("kavrik-test-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::create_directories(other, ec);
    const fs::path here = testing_support::fresh_dir("xdg-across");
    struct stat a {};
    struct stat b {};
    // A rename works within one file system and fails between two. With equal device numbers the
    // copying would not be reached, so the test is skipped.
    if (ec || ::stat(other.c_str(), &a) != 0 || ::stat(here.c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system";
    {
        // The configuration alone lies on the other file system; the data stays under `here`, so
        // the preferences have to cross.
        XdgUser user(here, other);
        testing_support::write_file(user.data() / "preferences.toml", "accent = 1\n");
        EXPECT_TRUE(folders::move_out_of_data().empty());
        EXPECT_EQ(text_of(user.config() / "preferences.toml"), "accent = 1\n");
        EXPECT_FALSE(fs::exists(user.data() / "preferences.toml"));
        // One entry means the preferences alone; a temporary file left over from the copying would
        // make it two.
        EXPECT_EQ(std::distance(fs::directory_iterator(user.config()), fs::directory_iterator()), 1)
            << "no copy left beside it";
    }
    // This folder lies outside the sandbox, so the test removes it itself. The error code form
    // keeps a failed removal from throwing.
    fs::remove_all(other, ec);
}

}  // namespace
