#pragma once
// A named pipe that nobody writes to, for code that must refuse it at once:
// opening it for reading the usual way waits for a writer for ever.
#include <chrono>
#include <filesystem>
#include <functional>

namespace testing_support {

// Makes the pipe at `path` (its folder must exist); false when it cannot.
bool make_stuck_pipe(const std::filesystem::path& path);

// Runs `work` on a thread and says whether it returned within `limit`. When
// it did not, the pipe is opened for writing and closed again until the
// work returns, so a reader stuck on it goes on and the test can end.
bool returns_within(const std::filesystem::path& pipe, std::chrono::seconds limit, const std::function<void()>& work);

}  // namespace testing_support
