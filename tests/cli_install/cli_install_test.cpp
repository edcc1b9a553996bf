/*
 * Exercises putting a `kavrik` link into the user's bin folder. Most tests pass their own link and
 * target inside a fresh sandbox folder; the later ones use the default link below the home folder
 * and the running test program as target. They check that a link is created or replaced, that a
 * file or folder in its place survives, and that a command already found on PATH makes a link
 * needless. Several change PATH, the language or RUNNING, which are shared by the whole process,
 * and set them back.
 */
#include "cli_install/cli_install.hpp"

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include <gtest/gtest.h>

#include "folders/folders.hpp"
#include "i18n/i18n.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::fresh_dir;

// The paths of one sandbox: `link` lies in `bin`, while `target` and `older` are two separate
// programs it may point to.
struct Place {
    fs::path bin, link, target, older;
};

// A fake executable and an older copy, and a bin folder that may not exist.
Place place(const std::string& name) {
    fs::path root = fresh_dir(name);
    testing_support::write_file(root / "app/kavrik", "#!/bin/sh\n");
    testing_support::write_file(root / "old/kavrik", "#!/bin/sh\n");
    // Nothing below home is created here, so a test that needs the bin folder to exist must make
    // it first.
    return {root / "home/.local/bin", root / "home/.local/bin/kavrik", root / "app/kavrik", root / "old/kavrik"};
}

// Lists entries whose names start with ".kavrik-", which must not remain after an installation,
// whether it worked or was refused. The folder must exist, or the iterator throws.
std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder)) {
        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test; the finished link "kavrik" has no leading dot and is not counted.
        if (e.path().filename().string().rfind(".kavrik-", 0) == 0) names.push_back(e.path().filename());
    }
    return names;
}

TEST(CliInstall, MakesTheLinkWhereNoFolderWasYet) {
    Place p = place("cli-fresh");
    ASSERT_FALSE(fs::exists(p.bin));
    EXPECT_FALSE(cli_install::is_installed(p.link, p.target));
    auto made = cli_install::install(p.link, p.target);
    ASSERT_TRUE(made) << made.error();
    // Two layers: `made` tells whether the call succeeded, and the bool inside it whether the user
    // cancelled a prompt.
    EXPECT_FALSE(*made) << "no prompt to cancel";
    EXPECT_TRUE(fs::is_symlink(p.link));
    // Compares the path stored in the link, not the file it leads to.
    EXPECT_EQ(fs::read_symlink(p.link), p.target);
    EXPECT_TRUE(cli_install::is_installed(p.link, p.target));
    EXPECT_TRUE(leftovers(p.bin).empty());
}

TEST(CliInstall, ALinkIsReplacedInOneStep) {
    Place p = place("cli-linked");
    fs::create_directories(p.bin);
    // A working link to the wrong program: being a link that resolves is not enough to count as
    // installed.
    fs::create_symlink(p.older, p.link);
    EXPECT_FALSE(cli_install::is_installed(p.link, p.target));
    ASSERT_TRUE(cli_install::install(p.link, p.target));
    EXPECT_TRUE(cli_install::is_installed(p.link, p.target));
    // Again, over the link that is already right.
    ASSERT_TRUE(cli_install::install(p.link, p.target));
    EXPECT_TRUE(cli_install::is_installed(p.link, p.target));
    // A dangling link counts as not installed and is replaced as well.
    fs::remove(p.link);
    // Nothing is ever created at bin/gone. The remove above took away the link itself and left the
    // target in place.
    fs::create_symlink(p.bin / "gone", p.link);
    EXPECT_FALSE(cli_install::is_installed(p.link, p.target));
    ASSERT_TRUE(cli_install::install(p.link, p.target));
    EXPECT_TRUE(cli_install::is_installed(p.link, p.target));
    EXPECT_TRUE(leftovers(p.bin).empty());
}

TEST(CliInstall, AFileInTheWayIsLeftAlone) {
    Place p = place("cli-file");
    testing_support::write_file(p.link, "my own script");
    auto made = cli_install::install(p.link, p.target);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), p.link.string() + " exists and is not a link, so it was left alone");
    EXPECT_EQ(testing_support::read_file(p.link), "my own script");
    EXPECT_FALSE(cli_install::is_installed(p.link, p.target));
    EXPECT_TRUE(leftovers(p.bin).empty());

    // The same place is now taken by a folder, which must be refused too and still be a folder
    // afterwards.
    fs::remove(p.link);
    fs::create_directories(p.link);  // a folder, too
    EXPECT_FALSE(cli_install::install(p.link, p.target));
    EXPECT_TRUE(fs::is_directory(p.link));
}

TEST(CliInstall, AnUnwritableFolderGivesTheSystemsText) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
    Place p = place("cli-readonly");
    fs::create_directories(p.bin);
    // Without the write bit the folder can still be listed and entered, but no entry can be added
    // to it.
    fs::permissions(p.bin, fs::perms::owner_read | fs::perms::owner_exec);
    auto made = cli_install::install(p.link, p.target);
    // The rights come back before the first assertion, since a failed ASSERT returns at once and
    // would leave a read-only folder behind.
    fs::permissions(p.bin, fs::perms::owner_all);
    ASSERT_FALSE(made);
    EXPECT_NE(made.error().find("Permission denied"), std::string::npos) << made.error();
}

TEST(CliInstall, AFolderThatCannotBeMadeGivesTheSystemsText) {
    Place p = place("cli-no-folder");
    // The file takes the place of .local, the parent of bin, so the system cannot create bin below
    // it.
    testing_support::write_file(p.bin.parent_path(), "a file where the folder should be");
    auto made = cli_install::install(p.link, p.target);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), p.link.string() + ": Not a directory");
    EXPECT_EQ(testing_support::read_file(p.bin.parent_path()), "a file where the folder should be");
}

TEST(CliInstall, TheDefaultPlaceIsInTheHomeFolder) {
    EXPECT_EQ(cli_install::link_path(), *folders::home() / ".local/bin/kavrik");
    auto exe = cli_install::executable();
    ASSERT_TRUE(exe);
    // On Linux /proc/self/exe is a link to the running program; canonical resolves it to the real
    // path.
    EXPECT_EQ(*exe, fs::canonical("/proc/self/exe"));
}

TEST(CliInstall, SaysWhenTheFolderIsNotOnPath) {
    struct Case {
        std::string path;
        bool on;
    };
    // Entries are compared as whole, normalised paths: a trailing slash or "../bin" still matches,
    // while "binary" does not match merely because it begins with "bin". An empty entry matches
    // nothing.
    const Case cases[] = {
        {"/usr/bin:/home/pat/.local/bin:/bin", true},
        {"/home/pat/.local/bin/", true},
        {"/home/pat/.local/bin/../bin", true},
        {"/usr/bin::/bin", false},
        {"", false},
        {"/home/pat/.local/binary", false},
    };
    for (const Case& c : cases) EXPECT_EQ(cli_install::on_path("/home/pat/.local/bin", c.path), c.on) << c.path;

    const char* saved = std::getenv("PATH");
    // Copied, because the setenv calls below may invalidate the pointer getenv returned.
    std::string kept = saved != nullptr ? saved : "";
    ::setenv("PATH", "/usr/bin", 1);
    auto note = cli_install::path_note();
    ::setenv("PATH", (folders::home()->string() + "/.local/bin:/usr/bin").c_str(), 1);
    auto none = cli_install::path_note();
    ::setenv("PATH", kept.c_str(), 1);
    // Both notes are judged only after PATH is restored, so a failing ASSERT cannot leave the
    // changed value to later tests.
    ASSERT_TRUE(note);
    EXPECT_NE(note->find("~/.local/bin"), std::string::npos) << *note;
    EXPECT_FALSE(none);
}

TEST(CliInstall, FindsThisProgramWhenItIsAlreadyTheCommand) {
    const fs::path root = fresh_dir("cli-command");
    const fs::path target = root / "app/kavrik";
    const fs::path link = root / "home/.local/bin/kavrik";
    auto program = [](const fs::path& path, fs::perms perms) {
        testing_support::write_file(path, "#!/bin/sh\n");
        fs::permissions(path, perms);
    };
    program(target, fs::perms::owner_all);
    program(root / "other/kavrik", fs::perms::owner_all);           // another program
    program(root / "noexec/kavrik", fs::perms::owner_read);         // not a command
    fs::create_directories(root / "empty");
    fs::create_directories(root / "dangling");
    fs::create_symlink(root / "gone", root / "dangling/kavrik");
    fs::create_directories(root / "pkg");
    fs::create_symlink(target, root / "pkg/kavrik");                // as a package's command may be
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);

    // Builds a PATH value: relative names are placed under the sandbox root, absolute ones kept,
    // with a colon between entries. {"empty", "pkg"} gives root/empty:root/pkg. Entries must not
    // be empty, since front() is read.
    auto path_of = [&](std::initializer_list<std::string> entries) {
        std::string joined;
        for (const std::string& e : entries) joined += (joined.empty() ? "" : ":") + (e.front() == '/' ? e : (root / e).string());
        return joined;
    };
    struct Case {
        std::string name, path;
        std::optional<fs::path> found;
    };
    // The first runnable `kavrik` on PATH decides. Folders with none, with a file that cannot be
    // executed or with a dangling link are passed over. If that first one is another program or
    // our own link, the result is empty even though pkg would match later. The path is returned as
    // found on PATH, so pkg/kavrik is not resolved to its target.
    const Case cases[] = {
        {"its own folder", path_of({"app"}), target},
        {"a link to it", path_of({"pkg"}), root / "pkg/kavrik"},
        {"after folders without a command", path_of({"empty", "noexec", "dangling", "pkg"}), root / "pkg/kavrik"},
        {"another program comes first", path_of({"other", "pkg"}), std::nullopt},
        {"our own link comes first", path_of({"home/.local/bin", "pkg"}), std::nullopt},
        {"our own link comes later", path_of({"pkg", "home/.local/bin"}), root / "pkg/kavrik"},
        {"relative entries", "app:pkg", std::nullopt},
        {"no PATH", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(cli_install::installed_command(link, target, c.path), c.found) << c.name;
}

TEST(CliInstall, APackagedCommandGetsNoSecondLink) {
    auto exe = cli_install::executable();
    ASSERT_TRUE(exe);
    const fs::path bin = fresh_dir("cli-packaged") / "usr/bin";
    fs::create_directories(bin);
    fs::create_symlink(*exe, bin / "kavrik");
    const fs::path link = *cli_install::link_path();
    // An earlier test may have installed the default link; it has to go, so that its absence below
    // means something.
    fs::remove(link);

    const char* saved = std::getenv("PATH");
    std::string kept = saved != nullptr ? saved : "";
    ::setenv("PATH", (link.parent_path().string() + ":" + bin.string()).c_str(), 1);
    // The link's own folder stands first on PATH but holds no command, so the search goes on to
    // the packaged one in usr/bin.
    auto made = cli_install::install();
    const bool installed = cli_install::is_installed();
    // The note is compared word for word below, so the language is fixed before it is made.
    i18n::set_language(i18n::Lang::English);
    auto note = cli_install::path_note();
    ::setenv("PATH", kept.c_str(), 1);

    ASSERT_TRUE(made) << made.error();
    EXPECT_FALSE(*made);
    // symlink_status looks at the link itself, so even a dangling link would be noticed here.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << "no second link";
    EXPECT_TRUE(installed);
    ASSERT_TRUE(note);
    EXPECT_EQ(*note, "Kavrik is already installed as the command " + (bin / "kavrik").string() + ", so no link was added.");
}

TEST(CliInstall, OneInstallationAtATime) {
    // Setting the flag by hand imitates a running installation without the timing of a real one;
    // the call must then turn away the request and not run its callback.
    cli_install::RUNNING = true;  // one is under way
    bool delivered = false;
    cli_install::install_in_background([&](cli_install::Outcome) { delivered = true; });
    EXPECT_FALSE(delivered);
    // No real run will clear the flag, and while it is set the next call would be turned away as
    // well.
    cli_install::RUNNING = false;

    std::mutex mutex;
    std::condition_variable done;
    std::optional<cli_install::Outcome> outcome;
    cli_install::install_in_background([&](cli_install::Outcome o) {
        // The outcome is written under the mutex and the wait below tests it as its condition, so
        // a callback that finishes before the wait begins is not missed.
        std::lock_guard lock(mutex);
        outcome = std::move(o);
        done.notify_one();
    });
    std::unique_lock lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(20), [&] { return outcome.has_value(); }));
    // The flag must already be down when the outcome is seen, so that whoever receives it can
    // start another installation.
    EXPECT_FALSE(cli_install::RUNNING.load());
    ASSERT_TRUE(*outcome) << outcome->error();
    EXPECT_TRUE(cli_install::is_installed());
}

TEST(CliInstall, ItsTextsAreInBothCatalogs) {
    for (auto lang : {i18n::Lang::Spanish, i18n::Lang::English}) {
        i18n::set_language(lang);
        EXPECT_TRUE(i18n::lookup("cli_install.not_on_path"));
        EXPECT_TRUE(i18n::lookup("cli_install.packaged"));
        EXPECT_TRUE(i18n::lookup("app.error.install_cli"));
    }
    // The language is shared by the process, so the loop's last choice is not relied upon for the
    // tests that follow.
    i18n::set_language(i18n::Lang::English);
}

}  // namespace
