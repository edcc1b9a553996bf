/*
 * Checks how a run's last words are found in the log: lines are matched by the process id in
 * brackets, and a crash line is preferred to the run's last ordinary line. The record holds the
 * time stamp, the message and whether it was a crash.
 */
#include "report/crash_record.hpp"

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace {

using report::CrashRecord;
using report::crash_record;

const std::vector<std::string> PIDS = {"4242"};

TEST(CrashRecord, TheRunsCrashLineElseItsLastLine) {
    // Two runs share the log. The last line belongs to 777, so the answer is the export line of
    // 4242.
    const std::string killed =
        "2026-01-31T11:00:00Z [4242] start Kavrik 0.8.0\n"
        "2026-01-31T11:00:05Z [777] start Kavrik 0.8.0\n"
        "2026-01-31T11:00:09Z [4242] exported 3 photos\n"
        "2026-01-31T11:01:00Z [777] quit\n";
    EXPECT_EQ(crash_record(killed, PIDS), (CrashRecord{"2026-01-31T11:00:09Z", "exported 3 photos", false}));

    // The run has two crash lines, and the later FATAL is reported, not the PANIC. The stack lines
    // carry no stamp or id.
    const std::string crashed =
        "2026-01-31T11:00:00Z [4242] start Kavrik 0.8.0\n"
        "2026-01-31T11:00:07Z [4242] PANIC in thread 'render' at a.cpp:3: out of range\n"
        "  0: kavrik(+0x1234) [0x55]\n"
        "2026-01-31T11:00:08Z [4242] render thread ended\n"
        "2026-01-31T11:00:09Z [4242] FATAL signal 11 (SIGSEGV)\n"
        "kavrik(+0x99)[0x55]\n";
    EXPECT_EQ(crash_record(crashed, PIDS), (CrashRecord{"2026-01-31T11:00:09Z", "FATAL signal 11 (SIGSEGV)", true}));
}

TEST(CrashRecord, NothingWithoutALineOfTheRun) {
    EXPECT_FALSE(crash_record("", PIDS));
    EXPECT_FALSE(crash_record("2026-01-31T11:00:00Z [42] start Kavrik 0.8.0\n", PIDS));  // 42 is not 4242
    EXPECT_FALSE(crash_record("no stamp [4242] here", {}));
    EXPECT_FALSE(report::crash_record_in(std::nullopt, PIDS));
}

TEST(CrashRecord, ReadsTheLogFileAndItsOlderGeneration) {
    const auto dir = testing_support::fresh_dir("crash-record");
    testing_support::write_file(dir / "Kavrik.log.1", "2026-01-31T10:00:00Z [4242] opened storm.jpg\n");
    testing_support::write_file(dir / "Kavrik.log", "2026-01-31T10:30:00Z [9] start Kavrik 0.8.0\n");
    // The current log holds only run 9, so the record has to come from the .1 file beside it.
    auto record = report::crash_record_in(dir / "Kavrik.log", PIDS);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->message, "opened storm.jpg");
}

}  // namespace
