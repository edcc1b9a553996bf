/*
 * Checks how a start learns that an earlier run was killed: a run keeps a mark, a file named after
 * its pid, and the next begin_in() on the same folder examines the marks it finds. Forked children
 * hold real marks and are killed or left running while this process begins a run of its own. What
 * is logged about a dead run or a failed mark is checked as well.
 */
#include "report/run_mark.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "diag/diag.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;

// A child process that makes its mark in `folder`, says so through a pipe
// and waits to be killed.
pid_t window_with_mark(const fs::path& folder) {
    // The parent's read() blocks until the child has tried to make its mark, so callers can look
    // for the file without a race.
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        auto begun = report::RunMark::begin_in(folder);
        char ok = begun.mark ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        // Never returns, so the child keeps its mark and does not go on to run the parent's tests.
        for (;;) ::pause();
    }
    ::close(ready[1]);
    // With the parent's write end closed, read() returns 0 if the child dies early instead of
    // waiting for ever.
    char ok = 0;
    EXPECT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(ok, '1');
    return pid;
}

void kill_hard(pid_t pid) {
    ::kill(pid, SIGKILL);
    // An unreaped child still occupies its pid, so the wait must finish before the next
    // begin_in().
    int status = 0;
    ::waitpid(pid, &status, 0);
}

struct RunMarks : ::testing::Test {
    fs::path folder = testing_support::fresh_dir("runs-parent") / "runs";
    fs::path log = testing_support::fresh_dir("runs-log") / "Kavrik.log";
    void SetUp() override { diag::open_log(log); }
    void TearDown() override { diag::close_log(); }
};

TEST_F(RunMarks, AKilledRunIsFoundAtTheNextStart) {
    pid_t dead = window_with_mark(folder);
    const fs::path its_mark = folder / std::to_string(dead);
    ASSERT_TRUE(fs::exists(its_mark));
    kill_hard(dead);

    auto begun = report::RunMark::begin_in(folder);
    EXPECT_TRUE(begun.earlier_run_ended);
    EXPECT_EQ(begun.ended, std::vector<std::string>{std::to_string(dead)});
    ASSERT_TRUE(begun.mark);
    EXPECT_FALSE(fs::exists(its_mark));
    EXPECT_EQ(begun.mark->path(), folder / std::to_string(::getpid()));
    EXPECT_NE(testing_support::read_file(log).find("the run " + its_mark.string() + " ended without quitting"),
              std::string::npos);

    // end() is called on an rvalue: the mark is used up by it.
    std::move(*begun.mark).end();
    EXPECT_FALSE(fs::exists(folder / std::to_string(::getpid())));
    auto again = report::RunMark::begin_in(folder);
    EXPECT_FALSE(again.earlier_run_ended) << "a run that ended its mark quit cleanly";
    std::move(*again.mark).end();
}

TEST_F(RunMarks, ARunningWindowKeepsItsMark) {
    pid_t alive = window_with_mark(folder);
    testing_support::write_file(folder / "notes.txt", "");
    // Starts with digits but is no pid as a whole, so it must be left alone like notes.txt.
    testing_support::write_file(folder / "12ab", "");
    auto begun = report::RunMark::begin_in(folder);
    EXPECT_FALSE(begun.earlier_run_ended);
    EXPECT_TRUE(fs::exists(folder / std::to_string(alive)));
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    EXPECT_TRUE(fs::exists(folder / "12ab"));
    kill_hard(alive);
    if (begun.mark) std::move(*begun.mark).end();
}

TEST_F(RunMarks, AFolderThatCannotBeMadeLosesOnlyTheMark) {
    fs::path file = testing_support::fresh_dir("runs-blocked") / "runs";
    testing_support::write_file(file, "in the way");
    // A plain file stands where the parent folder should be, so the folder cannot be created.
    auto begun = report::RunMark::begin_in(file / "inner");
    EXPECT_FALSE(begun.mark);
    EXPECT_FALSE(begun.earlier_run_ended);
    EXPECT_NE(testing_support::read_file(log).find("run mark: " + (file / "inner").string() + ": "), std::string::npos);
}

TEST(RunMarksFolder, LivesInTheDataFolder) {
    ASSERT_TRUE(report::runs_folder());
    EXPECT_EQ(report::runs_folder()->filename(), "runs");
    EXPECT_EQ(report::runs_folder()->parent_path().filename(), "Kavrik");
}

}  // namespace
