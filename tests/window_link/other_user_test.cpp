// The link between processes of two users: each end refuses the other.
// Needs root to start a process as another user (skipped otherwise).
#include <grp.h>
#include <linux/capability.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "harness.hpp"
#include "support/child.hpp"
#include "support/kill_loop.hpp"
#include "support/sandbox.hpp"
#include "window_link/client.hpp"
#include "window_link/socket.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uid_t OTHER = 65534;

// Becomes user OTHER; with `traverse`, keeps the right to pass through folders
// closed to that user, so that it can reach a socket it could not name.
bool become_other_user(bool traverse) {
    if (traverse && ::prctl(PR_SET_KEEPCAPS, 1) != 0) return false;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(OTHER, OTHER, OTHER) != 0 || ::setresuid(OTHER, OTHER, OTHER) != 0)
        return false;
    if (traverse) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0) return false;
        data[0].effective = data[0].permitted & ((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        if (::syscall(SYS_capset, &header, data) != 0) return false;
    }
    return ::geteuid() == OTHER;
}

// As another user: sends a command; 0 when the window closed the connection
// without a byte, 1 when it answered, 2 when it cannot connect.
KAVRIK_KILL_CHILD(link_other_user_client) {
    if (args.empty() || !become_other_user(true)) return 3;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    auto address = window_link::socket::address(args[0]);
    if (!address || ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return 2;
    (void)window_link::socket::send_all(fd, "\"State\"\n");
    char buffer[256];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    return n > 0 ? 1 : 0;
}

// As another user: a window that answers every command.
KAVRIK_KILL_CHILD(link_other_user_window) {
    if (args.empty() || !become_other_user(false)) return 3;
    auto link = window_link::listen(args[0], {});
    if (!link) return 4;
    while (auto incoming = link->recv())
        if (auto started = std::move(*incoming).start()) (void)started->reply.send(window_link::Reply(nlohmann::json(1)));
    return 0;
}

TEST(LinkOtherUser, TheWindowClosesAnotherUsersConnectionUnread) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    const fs::path path = testing_support::fresh_dir("other-client") / "link" / "kavrik.sock";
    link_harness::Window window(path);
    ASSERT_TRUE(window.listening()) << window.error();

    auto run = testing_support::run_child(testing_support::kill::child_command("link_other_user_client", {path.string()}));
    EXPECT_EQ(run.status, 0) << "1: it was answered, 2: it could not connect, 3: it could not change user";
    EXPECT_TRUE(window.carried_out().empty());
    EXPECT_EQ(window.wakes(), 0);  // nothing reached the UI thread
}

// A window of user OTHER listening in a folder of its own, for the test's life.
class OtherUsersWindow {
public:
    OtherUsersWindow() {
        std::string pattern = "/tmp/kavrik-link-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) return;
        m_folder = pattern;
        if (::chown(m_folder.c_str(), OTHER, OTHER) != 0) return;
        const auto argv = testing_support::kill::child_command("link_other_user_window", {path().string()});
        std::vector<char*> pointers;
        for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
        pointers.push_back(nullptr);
        if (::posix_spawn(&m_pid, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0) m_pid = 0;
        // The file appears when the window binds, a moment before it listens:
        // wait until a connection is taken (the window closes it unread), or
        // a test that connects at once may find nobody listening yet.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!accepts() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    }
    ~OtherUsersWindow() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        std::error_code ignored;
        if (!m_folder.empty()) fs::remove_all(m_folder, ignored);
    }
    fs::path path() const { return m_folder / "kavrik.sock"; }
    bool accepts() const {
        if (!fs::is_socket(path())) return false;
        auto address = window_link::socket::address(path());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool taken = address && fd >= 0 &&
                           ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
        if (fd >= 0) ::close(fd);
        return taken;
    }
    bool listening() const { return m_pid > 0 && fs::is_socket(path()); }

private:
    fs::path m_folder;
    pid_t m_pid = 0;
};

TEST(LinkOtherUser, TheClientSendsNothingToAnotherUsersSocket) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a window as another user";
    OtherUsersWindow window;
    ASSERT_TRUE(window.listening());
    auto asked = window_link::ask_at(window.path(), window_link::Command::state());
    ASSERT_FALSE(asked);
    EXPECT_EQ(asked.error(), "cannot reach the Kavrik window: the socket " + window.path().string() +
                                 " is served by another user (uid 65534)");
}

TEST(LinkOtherUser, ALaunchBesideAnotherUsersWindowOpensItsOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a window as another user";
    OtherUsersWindow window;
    ASSERT_TRUE(window.listening());
    testing_support::ChildOptions options;
    options.cwd = testing_support::fresh_dir("beside-other");
    options.env = {{"KAVRIK_SOCKET", window.path().string()}};
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "KAVRIK_STATE", "KAVRIK_SCREENSHOT"};
    const auto run = testing_support::run_child({KAVRIK_EXE, "a.jpg"}, options);
    // Its own window, which cannot start without a display.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("could not start the app"), std::string::npos) << run.err;
}

}  // namespace
