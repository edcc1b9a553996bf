/*
 * Checks that a lock file has one holder at a time, and that a lock held elsewhere is told apart
 * from a file that cannot be opened.
 */
#include "platform/file_lock.hpp"

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace {

using platform::FileLock;

TEST(FileLock, OneHolderAtATime) {
    const auto dir = testing_support::fresh_dir("file-lock");
    const auto path = dir / "session.lock";
    auto first = FileLock::acquire(path);
    ASSERT_TRUE(first);
    // A second open file of the same path, as a second process would have.
    auto second = FileLock::acquire(path);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().failure, FileLock::Failure::Held);

    { auto released = std::move(*first); }
    // The lock moved into the inner block ended with that block, so the path is free again
    // although first is still in scope.
    EXPECT_TRUE(FileLock::acquire(path));

    // The parent folder does not exist, and acquire does not create it.
    auto nowhere = FileLock::acquire(dir / "missing" / "session.lock");
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().failure, FileLock::Failure::Open);
    EXPECT_FALSE(nowhere.error().message.empty());
}

}  // namespace
