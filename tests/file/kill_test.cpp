// The durable writers under SIGKILL: a child rewrites one file over and over
// (two versions in turn) and is killed at random moments. After every kill
// the file is one version or the other, whole; what is left beside it is
// only our hidden temporaries, and the next run removes those once stale.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file/file.hpp"
#include "support/kill_loop.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
namespace kill = testing_support::kill;

// Two versions of different sizes, each ending in a line that says it is
// whole; a torn or truncated file matches neither.
std::string version(int which) {
    std::string text = "version " + std::to_string(which) + "\n";
    text.append(which == 0 ? 96 * 1024 : 320 * 1024, which == 0 ? 'a' : 'b');
    text += "\nend " + std::to_string(which) + "\n";
    return text;
}

// Writes in small pieces, so a kill can land between them.
file::Fill pieces(const std::string& text) {
    return [&text](int fd) -> file::IoResult<void> {
        for (std::size_t at = 0; at < text.size(); at += 4096) {
            auto written = file::write_all(fd, std::string_view(text).substr(at, 4096));
            if (!written) return written;
        }
        return {};
    };
}

file::IoResult<void> write_once(const std::string& how, const fs::path& target, const std::string& text) {
    if (how == "write") return file::write(target, text);
    if (how == "write_with") return file::write_with(target, pieces(text));
    return file::swap_in(target, pieces(text));
}

// args: how (write, write_with, swap_in), target, and "once" for a single write.
KAVRIK_KILL_CHILD(durable_writes) {
    const std::string& how = args.at(0);
    const fs::path target = args.at(1);
    const std::string texts[2] = {version(0), version(1)};
    if (args.size() > 2) return write_once(how, target, texts[1]) ? 0 : 1;
    kill::ready();
    for (int i = 1;; ++i) {
        if (!write_once(how, target, texts[i % 2])) return 1;
    }
}

constexpr auto STALE = file::STALE_AFTER + std::chrono::minutes(1);

class DurableUnderKill : public ::testing::TestWithParam<const char*> {};

TEST_P(DurableUnderKill, TheFileIsAlwaysOneVersionWhole) {
    const std::string how = GetParam();
    const fs::path dir = testing_support::fresh_dir("kill-" + how);
    const fs::path target = dir / "look.bin";
    const std::string texts[2] = {version(0), version(1)};
    testing_support::write_file(target, texts[0]);

    kill::Loop loop;
    loop.command = kill::child_command("durable_writes", {how, target.string()});
    loop.kills = 40;
    loop.wait_ready = true;
    loop.longest_delay = std::chrono::milliseconds(15);
    const kill::Tally tally = kill::run(loop, [&](int) {
        const std::string now = testing_support::read_file(target);
        ASSERT_TRUE(now == texts[0] || now == texts[1]) << "a torn file of " << now.size() << " bytes";
        for (const fs::path& other : kill::beside(dir, target)) ASSERT_TRUE(kill::is_temporary(other)) << other;
    });
    EXPECT_EQ(tally.exited, 0) << "the child stopped on its own: a write failed";
    EXPECT_GT(tally.killed, 0);

    // The leftovers are dead processes' temporaries; once stale, the next
    // write into the folder removes every one of them.
    for (const fs::path& other : kill::beside(dir, target)) kill::backdate(other, STALE);
    ASSERT_EQ(kill::run_to_end(kill::child_command("durable_writes", {how, target.string(), "once"})), 0);
    EXPECT_EQ(testing_support::read_file(target), texts[1]);
    EXPECT_TRUE(kill::beside(dir, target).empty());
}

INSTANTIATE_TEST_SUITE_P(Writers, DurableUnderKill, ::testing::Values("write", "write_with", "swap_in"));

TEST(Recover, FinishesReplacementsAndRemovesOnlyOldTemporariesOfProcessesThatAreGone) {
    const fs::path dir = testing_support::fresh_dir("recover");
    // No process has this id (above any pid_max).
    const std::string gone = "2147483647";
    const std::string mine = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool old;
        bool removed;
    };
    const std::vector<Case> cases = {
        {".kavrik-" + gone + "-0.tmp", true, true},
        {".kavrik-" + gone + "-1.tmp", false, false},  // maybe still being written
        {".kavrik-" + mine + "-7.tmp", true, false},   // ours
        {".kavrik-1-7.tmp", true, false},              // a process that runs
        {".kavrik-" + gone + ".tmp", true, false},
        {".kavrik-" + gone + "-x.tmp", true, false},
        {"kavrik-" + gone + "-0.tmp", true, false},
        {".kavrik-" + gone + "-0.tmp.kvstyle", true, false},
        {".Cold.kvstyle.kavrik-new", false, true},     // its target is there
        {".kavrik-new", false, false},
    };
    for (const Case& c : cases) {
        testing_support::write_file(dir / c.name, "partial");
        if (c.old) kill::backdate(dir / c.name, STALE);
    }
    testing_support::write_file(dir / "Cold.kvstyle", "cold");
    testing_support::write_file(dir / ".Warm.kvstyle.kavrik-new", "warm, new");  // its target is in the Trash
    fs::create_directory(dir / (".kavrik-" + gone + "-2.tmp"));
    kill::backdate(dir / (".kavrik-" + gone + "-2.tmp"), STALE);

    EXPECT_EQ(file::recover(dir), 3u);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
    EXPECT_EQ(testing_support::read_file(dir / "Cold.kvstyle"), "cold");
    EXPECT_EQ(testing_support::read_file(dir / "Warm.kvstyle"), "warm, new");
    EXPECT_FALSE(fs::exists(dir / ".Warm.kvstyle.kavrik-new"));
    EXPECT_TRUE(fs::is_directory(dir / (".kavrik-" + gone + "-2.tmp")));
    EXPECT_EQ(file::recover(dir / "missing"), 0u);
}

}  // namespace
