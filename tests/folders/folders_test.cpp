#include "folders/folders.hpp"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope.
class Env {
public:
    Env(const char* name, const char* value) : m_name(name) {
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
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(Library, XdgFoldersWithFallbacksUnderHome) {
    Env home("HOME", "/home/pat");
    Env data("XDG_DATA_HOME", "/data");
    Env cache("XDG_CACHE_HOME", "relative/cache");  // not absolute: ignored
    Env state("XDG_STATE_HOME", nullptr);
    EXPECT_EQ(folders::library(folders::Kind::ApplicationSupport), fs::path("/data/Kavrik"));
    EXPECT_EQ(folders::library(folders::Kind::Caches), fs::path("/home/pat/.cache/Kavrik"));
    EXPECT_EQ(folders::library(folders::Kind::Logs), fs::path("/home/pat/.local/state/Kavrik"));
}

TEST(Home, AnEmptyHomeFallsBackToTheAccount) {
    std::optional<fs::path> unset;
    {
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
    EXPECT_EQ(folders::tilde("/Users/patrick/Pictures"), "/Users/patrick/Pictures");
    EXPECT_EQ(folders::tilde("/Users/pat/caf\xE9"), "~/caf\xEF\xBF\xBD");
    EXPECT_EQ(folders::untilde("~/x"), fs::path("/Users/pat/x"));
    EXPECT_EQ(folders::untilde("~"), fs::path("/Users/pat"));
    EXPECT_EQ(folders::untilde("~x"), fs::path("~x"));
    EXPECT_EQ(folders::untilde("/a/~/b"), fs::path("/a/~/b"));
    Env slash("HOME", "/Users/pat/");
    EXPECT_EQ(folders::tilde("/Users/pat/Pictures"), "~/Pictures");
    EXPECT_EQ(folders::tilde("/Users/patrick"), "/Users/patrick");
}

TEST(MoveFormer, OutsideABundleNothingMoves) {
    fs::path support = *folders::library(folders::Kind::ApplicationSupport);
    fs::path former = support.parent_path() / "tolme";
    fs::create_directories(former);
    std::ofstream(former / "preferences.toml") << "x";
    EXPECT_TRUE(folders::move_former().empty());
    EXPECT_TRUE(fs::exists(former / "preferences.toml"));
    fs::remove_all(former);
}

TEST(MoveFormerIn, OneRenameWhenNothingIsThere) {
    fs::path root = testing_support::fresh_dir("logs");
    fs::create_directories(root / "tolme");
    std::ofstream(root / "tolme" / "Kavrik.log") << "old log";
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
    EXPECT_EQ(folders::move_former_in(root / "Kavrik"), std::nullopt);
    EXPECT_TRUE(fs::is_directory(root / "Kavrik" / "Styles"));
    EXPECT_TRUE(fs::exists(root / "tolme" / "session.toml"));  // stays, and so does its folder
    std::ifstream current(root / "Kavrik" / "session.toml");
    std::string text;
    current >> text;
    EXPECT_EQ(text, "current");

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
    std::ofstream(other / "Kavrik") << "a file in the way";
    std::ofstream(other / "tolme" / "thumb") << "x";
    auto warning = folders::move_former_in(other / "Kavrik");
    ASSERT_TRUE(warning);
    EXPECT_EQ(*warning, "could not move " + (other / "tolme" / "thumb").string() + " to " + (other / "Kavrik").string() +
                            ": Not a directory");
    EXPECT_TRUE(fs::exists(other / "tolme" / "thumb"));
}

}  // namespace
