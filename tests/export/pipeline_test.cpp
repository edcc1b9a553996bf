/*
 * Drives the three-stage export pipeline with integer jobs and fake read, render and write
 * callbacks, and checks which outcome is reported for each job and in what order. A Script names
 * the jobs that fail or throw at a stage, and its hook runs as each stage begins, so a test can
 * slow a stage or raise the cancel flag at a chosen moment. Reports are gathered in a plain vector
 * that is read after run has ended, so it needs no lock. The tests for a throwing report or job
 * source call run directly instead of through run_jobs.
 */
#include "export/pipeline.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <map>
#include <stdexcept>

namespace {

using export_::pipeline::JobSource;
using export_::pipeline::Outcome;
using export_::pipeline::Stage;

using Result = util::Result<int, std::string>;

struct Report {
    int job;
    Outcome outcome;
};

// Fake stages over integer jobs: job n reads to n, renders to n * 10 and
// writes "out/<n>"; `fail` and `crash` pick a job and a stage.
struct Script {
    // A text here is returned by the stage as an error and should come back as Failed; one in
    // crash is thrown and should come back as Crashed.
    std::map<std::pair<int, Stage>, std::string> fail;
    std::map<std::pair<int, Stage>, std::string> crash;
    // Called on whichever thread runs the stage, so a hook that touches shared data has to lock
    // it, as the cancel test does.
    std::function<void(int, Stage)> on_stage = [](int, Stage) {};

    // The hook runs before the throw, so a stage that is about to crash is still seen by it.
    void hit(int job, Stage stage) {
        on_stage(job, stage);
        // find leaves the map unchanged, where operator[] would insert an entry while stages on
        // other threads look things up in the same map.
        if (auto it = crash.find({job, stage}); it != crash.end()) throw std::runtime_error(it->second);
    }
    std::optional<std::string> failure(int job, Stage stage) {
        auto it = fail.find({job, stage});
        return it == fail.end() ? std::nullopt : std::optional(it->second);
    }
};

std::vector<Report> run_jobs(std::vector<int> jobs, Script& s, std::atomic<bool>& cancel,
                             const export_::pipeline::Starter& starter = export_::pipeline::start_named) {
    auto source = JobSource<int>::of(std::move(jobs));
    std::vector<Report> reports;
    export_::pipeline::run<int, int>(
        source, cancel,
        [&](int& j) -> Result {
            // hit comes before failure in each stage, so a job listed in both maps crashes rather
            // than fails.
            s.hit(j, Stage::Reading);
            if (auto f = s.failure(j, Stage::Reading)) return util::fail(*f);
            return j;
        },
        [&](int& j, int r) -> Result {
            s.hit(j, Stage::Rendering);
            if (auto f = s.failure(j, Stage::Rendering)) return util::fail(*f);
            return r * 10;
        },
        [&](int& j, int d) -> util::Result<std::filesystem::path, std::string> {
            s.hit(j, Stage::Writing);
            if (auto f = s.failure(j, Stage::Writing)) return util::fail(*f);
            return std::filesystem::path("out") / std::to_string(d);
        },
        [&](int j, Outcome o) { reports.push_back({j, std::move(o)}); }, starter);
    return reports;
}

TEST(ExportPipeline, ReportsEveryJobInOrderWithFailuresAndCrashesConfined) {
    Script s;
    s.fail[{2, Stage::Reading}] = "cannot decode";
    s.crash[{3, Stage::Rendering}] = "render blew up";
    s.fail[{4, Stage::Writing}] = "disk full";
    s.crash[{5, Stage::Writing}] = "encoder blew up";
    // A slow first write lets later jobs get ahead; order must still hold.
    s.on_stage = [](int j, Stage st) {
        if (j == 1 && st == Stage::Writing) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    };
    std::atomic<bool> cancel{false};
    const auto reports = run_jobs({1, 2, 3, 4, 5, 6}, s, cancel);
    ASSERT_EQ(reports.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(reports[i].job, i + 1);
    using K = Outcome::Kind;
    EXPECT_EQ(reports[0].outcome.kind, K::Written);
    // Job 1 was rendered to 1 * 10, so the path shows that the value passed through all three
    // stages.
    EXPECT_EQ(reports[0].outcome.path, std::filesystem::path("out/10"));
    EXPECT_EQ(reports[1].outcome.kind, K::Failed);
    EXPECT_EQ(reports[1].outcome.stage, Stage::Reading);
    EXPECT_EQ(reports[1].outcome.text, "cannot decode");
    EXPECT_EQ(reports[2].outcome.kind, K::Crashed);
    EXPECT_EQ(reports[2].outcome.text, "render blew up");
    EXPECT_EQ(reports[3].outcome.kind, K::Failed);
    EXPECT_EQ(reports[3].outcome.stage, Stage::Writing);
    EXPECT_EQ(reports[4].outcome.kind, K::Crashed);
    EXPECT_EQ(reports[4].outcome.text, "encoder blew up");
    // The last job comes after two failures and two crashes and is written all the same.
    EXPECT_EQ(reports[5].outcome.kind, K::Written);
}

TEST(ExportPipeline, CancelWhileTheSecondOfFiveRendersStopsTheRest) {
    std::atomic<bool> cancel{false};
    std::vector<std::pair<int, Stage>> started;
    std::mutex m;
    std::condition_variable cv;
    Script s;
    s.on_stage = [&](int j, Stage st) {
        // The wait below gives this mutex up while it sleeps; otherwise the writing thread could
        // not enter the hook to record job 1, and the test would hang.
        std::unique_lock lock(m);
        started.emplace_back(j, st);
        cv.notify_all();
        if (j == 2 && st == Stage::Rendering) {
            // Job 1 is past its last cancel check once its write began.
            cv.wait(lock, [&] {
                return std::find(started.begin(), started.end(), std::pair{1, Stage::Writing}) != started.end();
            });
            // Job 2's render still returns its value after this. The flag has to be noticed
            // between its render and its write for it to end as Cancelled.
            cancel = true;
        }
    };
    const auto reports = run_jobs({1, 2, 3, 4, 5}, s, cancel);
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[0].outcome.kind, Outcome::Kind::Written);
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(reports[i].job, i + 1);
        EXPECT_EQ(reports[i].outcome.kind, Outcome::Kind::Cancelled) << "job " << i + 1;
    }
    // Nothing started a new stage after the flag: job 2 was never written,
    // and only job 3 may have been read while job 2 rendered.
    for (auto [j, st] : started) {
        EXPECT_FALSE(j == 2 && st == Stage::Writing);
        EXPECT_FALSE(j >= 3 && st != Stage::Reading) << j;
        EXPECT_LE(j, 3) << "job " << j << " started after the cancel";
    }
}

TEST(ExportPipeline, EmptyListReportsNothing) {
    Script s;
    std::atomic<bool> cancel{false};
    EXPECT_TRUE(run_jobs({}, s, cancel).empty());
}

TEST(ExportPipeline, WithoutThreadsRunsOneByOneWithTheSameOutcomes) {
    // A starting failure whose text is empty must still count as one.
    struct Silent : std::exception {
        const char* what() const noexcept override { return ""; }
    };
    for (int attempt = 0; attempt < 4; ++attempt) {
        // The four attempts pair each thread with each kind of error: 0 and 1 fail the first and
        // the second thread with a text, 2 and 3 do the same with an empty text.
        const int failing_thread = attempt % 2;
        const bool silent = attempt >= 2;
        Script s;
        s.fail[{2, Stage::Rendering}] = "no";
        s.crash[{3, Stage::Reading}] = "boom";
        std::atomic<bool> cancel{false};
        int started = 0;
        auto starter = [&](const char* name, std::function<void()> body) {
            // Calls are counted from zero. When the second thread is the one that fails, the first
            // is already running, and still no job may be lost or reported twice.
            if (started++ == failing_thread) {
                if (silent) throw Silent();
                // The same error std::thread throws when the system has no thread to give.
                throw std::system_error(EAGAIN, std::generic_category(), "no threads");
            }
            return export_::pipeline::start_named(name, std::move(body));
        };
        const auto reports = run_jobs({1, 2, 3, 4}, s, cancel, starter);
        ASSERT_EQ(reports.size(), 4u);
        EXPECT_EQ(reports[0].outcome.kind, Outcome::Kind::Written);
        EXPECT_EQ(reports[1].outcome.kind, Outcome::Kind::Failed);
        EXPECT_EQ(reports[1].outcome.stage, Stage::Rendering);
        EXPECT_EQ(reports[2].outcome.kind, Outcome::Kind::Crashed);
        EXPECT_EQ(reports[3].outcome.kind, Outcome::Kind::Written);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(reports[i].job, i + 1);
    }
}

TEST(ExportPipeline, AReportThatThrowsDoesNotHangTheRun) {
    Script s;
    std::atomic<bool> cancel{false};
    auto source = JobSource<int>::of({1, 2, 3, 4, 5});
    auto ok = [](int& j) -> Result { return j; };
    auto render = [](int&, int r) -> Result { return r; };
    auto write = [](int&, int) -> util::Result<std::filesystem::path, std::string> { return std::filesystem::path("x"); };
    auto dying_report = [](int, Outcome) { throw std::runtime_error("report died"); };
    // The extra parentheses keep the comma in run<int, int> from splitting the macro's arguments.
    EXPECT_THROW((export_::pipeline::run<int, int>(source, cancel, ok, render, write, dying_report)),
                 std::runtime_error);
}

}  // namespace

namespace {

// The job source itself dying outside every stage guard: the jobs already
// taken are still reported, the run ends and rethrows instead of waiting.
TEST(ExportPipeline, ASourceThatDiesEndsTheRunWithoutHanging) {
    int taken = 0;
    JobSource<int> source([&]() -> std::optional<int> {
        // Tested before the increment, so jobs 1 and 2 are handed out and the third request
        // throws.
        if (taken == 2) throw std::runtime_error("queue broke");
        return ++taken;
    });
    std::atomic<bool> cancel{false};
    std::vector<int> reported;
    auto read = [](int& j) -> Result { return j; };
    auto render = [](int&, int r) -> Result { return r; };
    auto write = [](int&, int) -> util::Result<std::filesystem::path, std::string> { return std::filesystem::path("x"); };
    auto report = [&](int j, Outcome o) {
        EXPECT_EQ(o.kind, Outcome::Kind::Written);
        reported.push_back(j);
    };
    EXPECT_THROW((export_::pipeline::run<int, int>(source, cancel, read, render, write, report)), std::runtime_error);
    // Read after the throw has reached the test: both jobs taken earlier went through every stage
    // and were reported before run gave up.
    EXPECT_EQ(reported, (std::vector<int>{1, 2}));
}

}  // namespace
