/*
 * Checks moving files to the trash, the error text when that fails, and the reported memory size.
 */
#include "platform/platform.hpp"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;

TEST(Trash, MovesTheFileIntoTheUsersTrash) {
    fs::path dir = testing_support::fresh_dir("trash");
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is moved.
    std::ofstream(dir / "Old style.kvstyle") << "x";
    auto done = platform::trash(dir / "Old style.kvstyle");
    ASSERT_TRUE(done) << done.error();
    EXPECT_FALSE(fs::exists(dir / "Old style.kvstyle"));
    fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash" / "files";
    EXPECT_TRUE(fs::exists(trash / "Old style.kvstyle"));
}

TEST(Trash, AMissingFileGivesTheSystemsText) {
    fs::path dir = testing_support::fresh_dir("trash");
    auto done = platform::trash(dir / "missing");
    ASSERT_FALSE(done);
    EXPECT_FALSE(done.error().empty());
}

TEST(PhysicalMemory, IsPlausible) {
    std::uint64_t bytes = platform::physical_memory();
    // The bounds are 64 MiB and 1 PiB; the shifts need the 64-bit type, since 1 << 50 does not fit
    // an int.
    EXPECT_GE(bytes, std::uint64_t{64} << 20);
    EXPECT_LT(bytes, std::uint64_t{1} << 50);
}

}  // namespace
