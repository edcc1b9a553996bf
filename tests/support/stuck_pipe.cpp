#include "support/stuck_pipe.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <thread>

namespace testing_support {

bool make_stuck_pipe(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

bool returns_within(const std::filesystem::path& pipe, std::chrono::seconds limit, const std::function<void()>& work) {
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    const bool in_time = done.wait_for(limit) == std::future_status::ready;
    // A writer that comes and goes gives a stuck reader its open and then
    // the end of the file; a reader may open the pipe more than once.
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }
    thread.join();
    done.get();
    return in_time;
}

}  // namespace testing_support
