/*
 * Checks how paths become file addresses and how a failed opening is reported: as a line in the
 * log and through the callback, with the same reason. The log is closed before it is read, and
 * `told` is read right after the call, so these failures have to be reported before the call
 * returns.
 */
#include "finder/finder.hpp"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diag/diag.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;

TEST(OpenPath, FileAddressesAreEscaped) {
    // Left as it is, the # would start a fragment and the address would end at "/tmp/a b".
    EXPECT_EQ(finder::open_path("/tmp/a b#c").uri, "file:///tmp/a%20b%23c");
}

TEST(Run, ACommandThatCannotStartIsLoggedAndTheCallerIsTold) {
    fs::path log = testing_support::fresh_dir("finder") / "Kavrik.log";
    diag::open_log(log);
    std::vector<std::string> told;
    finder::run(finder::Command{}, "/some/folder", [&](const std::string& error) { told.push_back(error); });
    diag::close_log();
    std::string text = testing_support::read_file(log);
    EXPECT_NE(text.find("cannot show /some/folder in the Finder: not a path that can be opened"), std::string::npos)
        << text;
    EXPECT_EQ(told, std::vector<std::string>{"not a path that can be opened"});
}

TEST(OpenUrl, AnAddressNothingCanOpenIsLoggedAndTheCallerIsTold) {
    fs::path log = testing_support::fresh_dir("finder") / "Kavrik.log";
    diag::open_log(log);
    std::vector<std::string> told;
    finder::open_url("kavrik-no-such-scheme://example", [&](const std::string& error) { told.push_back(error); });
    diag::close_log();
    std::string text = testing_support::read_file(log);
    ASSERT_EQ(told.size(), 1u);
    // The wording of the reason is left open here; the log line must carry the same text as the
    // callback.
    EXPECT_FALSE(told[0].empty());
    EXPECT_NE(text.find("] cannot open kavrik-no-such-scheme://example: " + told[0]), std::string::npos) << text;
}

}  // namespace
