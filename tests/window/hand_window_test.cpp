// A hand on the live window: the built kavrik under Xvfb, driven with real
// X pointer and key events (xdotool) as a user drives it, one window for
// every row. Each row finds its control by role and name in the window's
// accessibility record (written to a file by KAVRIK_ACCESS_FILE), acts on
// it and reads the result back from the record or the window link's state.
// After every row a click must still land: a control that keeps the
// pointer to itself fails every row after it. Rows whose fault is known and
// not mended yet carry the reason and are skipped with it.
//
// The parent test starts this same binary under a virtual X server; the
// children start kavrik and drive it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/child.hpp"
#include "window/hand.hpp"

namespace hand {

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

namespace {

const std::vector<Row>& rows() {
    static const std::vector<Row> table = [] {
        std::vector<Row> all = panel_rows();
        for (Row& row : window_rows()) all.push_back(row);
        return all;
    }();
    return table;
}

// One window for every row, started by the first row.
class HandRow : public testing::TestWithParam<Row> {
public:
    static void SetUpTestSuite() {
        if (!under_x()) return;
        s_hand = new Hand;
        s_hand->start();
    }
    static void TearDownTestSuite() {
        if (s_hand == nullptr) return;
        s_hand->stop();
        delete s_hand;
        s_hand = nullptr;
    }
    static Hand* s_hand;
};
Hand* HandRow::s_hand = nullptr;

TEST_P(HandRow, Acts) {
    if (!under_x()) GTEST_SKIP() << "runs under Xvfb, started by HandOnTheWindow.EveryKindOfControl";
    Hand& h = *s_hand;
    ASSERT_FALSE(h.window.empty()) << "the window never showed: " << testing_support::never_shown(*h.child);
    ASSERT_FALSE(h.child->ends_within(0ms)) << "the window has ended";
    const Row& row = GetParam();
    Outcome outcome = row.run(h);
    h.leave();
    // Whatever the row did, the next one needs a pointer that works and the
    // develop tab: a row that leaves the pointer caught has failed.
    if (const Outcome pointer = pointer_still_works(h)) {
        outcome = (outcome ? *outcome + "; " : std::string()) + "after this row: " + *pointer + " (active widget " +
                  std::to_string(h.record().active) + ")";
    }
    if (row.known_fault != nullptr) {
        if (outcome) GTEST_SKIP() << "known fault, not mended yet: " << row.known_fault << ": " << *outcome;
        ADD_FAILURE() << "passes now: clear its known fault (" << row.known_fault << ")";
    } else if (outcome) {
        ADD_FAILURE() << *outcome;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, HandRow, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// The parent: this binary's rows under a virtual X server of their own.
TEST(HandOnTheWindow, EveryKindOfControl) {
    testing_support::ChildOptions options;
    options.env = {{"KAVRIK_TEST_HAND", "1"}};
    options.timeout = std::chrono::seconds(480);
    const auto started = Clock::now();
    const testing_support::ChildRun run = testing_support::run_under_x(
        {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=Rows/HandRow.*"}, options, "1600x1200");
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // The rows' output with gtest's skip mark reworded: ctest takes that mark
    // in a test's output for a skip of the whole test, even of a failed one.
    auto reworded = [](std::string text) {
        const std::string mark = "[  SKIPPED ]";
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
            text.replace(at, mark.size(), "[  skipped ]");
        return text;
    };
    // The rows skipped for a known fault, with their reasons, for the log.
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) {
        if (line.find("known fault, not mended yet") != std::string::npos) std::cout << line << "\n";
    }
    std::cout << "rows ran in " << seconds << " s\n";
    ASSERT_EQ(run.status, 0) << reworded(run.out) << reworded(run.err);
}

}  // namespace

}  // namespace hand
