#include "finder/finder.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "diag/diag.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;

TEST(OpenPath, FileAddressesAreEscaped) {
    EXPECT_EQ(finder::open_path("/tmp/a b#c").uri, "file:///tmp/a%20b%23c");
}

TEST(Run, ACommandThatCannotStartIsLoggedAndTheCallerGoesOn) {
    fs::path log = testing_support::fresh_dir("finder") / "Kavrik.log";
    diag::open_log(log);
    finder::run(finder::Command{}, "/some/folder");
    diag::close_log();
    std::string text = testing_support::read_file(log);
    EXPECT_NE(text.find("cannot show /some/folder in the Finder: "), std::string::npos) << text;
}

TEST(OpenUrl, AnAddressNothingCanOpenIsLogged) {
    fs::path log = testing_support::fresh_dir("finder") / "Kavrik.log";
    diag::open_log(log);
    finder::open_url("kavrik-no-such-scheme://example");
    diag::close_log();
    std::string text = testing_support::read_file(log);
    EXPECT_NE(text.find("] cannot open kavrik-no-such-scheme://example: "), std::string::npos) << text;
}

}  // namespace
