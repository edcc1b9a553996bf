// The window link end to end: a harness window on one side, the client or a
// raw socket on the other, with the waits shortened to milliseconds.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "harness.hpp"
#include "support/sandbox.hpp"
#include "window_link/client.hpp"
#include "window_link/link.hpp"
#include "window_link/socket.hpp"

namespace {

namespace fs = std::filesystem;
using link_harness::Window;
using window_link::Command;
using window_link::Timings;
using Json = nlohmann::json;
using namespace std::chrono_literals;

const std::string NOT_UNDERSTOOD = "this version of Kavrik does not understand the command: ";

// A socket path in a folder of its own that listen() creates.
fs::path socket_in(const std::string& name) { return testing_support::fresh_dir(name) / "link" / "kavrik.sock"; }

Timings quick() {
    Timings t;
    t.command_read = 300ms;
    t.start = 2s;
    t.answer = 5s;
    t.open_answer = 5s;
    return t;
}

int connect_to(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto address = window_link::socket::address(path);
    EXPECT_TRUE(address);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        ADD_FAILURE() << "cannot connect to " << path << ": " << std::strerror(errno);
    }
    return fd;
}

// As many connections as the window serves, each with its command sent.
std::vector<int> fill_every_place(const fs::path& path) {
    std::vector<int> waiting;
    for (int i = 0; i < window_link::MAX_CONNECTIONS; ++i) {
        waiting.push_back(connect_to(path));
        (void)window_link::socket::send_all(waiting.back(), "\"State\"\n");
    }
    return waiting;
}

std::string read_all(int fd) {
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

// Sends `bytes` on a raw connection (then closes the writing side when asked)
// and gives everything the window wrote back.
std::string raw(const fs::path& path, std::string_view bytes, bool close_writing = false) {
    const int fd = connect_to(path);
    (void)window_link::socket::send_all(fd, bytes);
    if (close_writing) ::shutdown(fd, SHUT_WR);
    std::string answer = read_all(fd);
    ::close(fd);
    return answer;
}

std::string err_line(const std::string& text) {
    return window_link::answer_line(window_link::Reply(util::fail(std::string(text))));
}

Json ok(const util::Result<window_link::Reply, std::string>& asked) {
    EXPECT_TRUE(asked) << asked.error();
    if (!asked) return {};
    EXPECT_TRUE(*asked) << asked->error();
    return *asked ? **asked : Json();
}

std::string window_error(const util::Result<window_link::Reply, std::string>& asked) {
    EXPECT_TRUE(asked) << asked.error();
    if (!asked) return asked.error();
    EXPECT_FALSE(*asked);
    return *asked ? std::string("(a value)") : asked->error();
}

TEST(Link, TheHarnessWindowCarriesOutEveryCommand) {
    const fs::path path = socket_in("commands");
    Window window(path, quick());
    ASSERT_TRUE(window.listening()) << window.error();

    Json state = ok(window_link::ask_at(path, Command::state(), quick()));
    EXPECT_EQ(state["photos"], Json::array());
    EXPECT_TRUE(state["selection"].is_null());
    EXPECT_EQ(window_error(window_link::ask_at(path, Command::edit("trix400", std::nullopt, {}), quick())),
              "no photo is selected in the window (window_open, window_select)");

    // Open is answered a pass later, with the photos in and the first selected.
    Json opened = ok(window_link::ask_at(path, Command::open({"/p/a.jpg", "/p/b.jpg"}), quick()));
    ASSERT_EQ(opened["photos"].size(), 2u);
    EXPECT_EQ(opened["selection"]["path"], "/p/a.jpg");
    Json selected = ok(window_link::ask_at(path, Command::select({1}), quick()));
    EXPECT_EQ(selected["selection"]["places"], Json::array({1}));
    Json edited = ok(window_link::ask_at(path, Command::edit("trix400", "Soft", {{"grain", "40"}}), quick()));
    EXPECT_EQ(edited["changed"], 1);
    EXPECT_EQ(edited["window"]["photos"][1]["stock"], "trix400");
    EXPECT_EQ(window_error(window_link::ask_at(path, Command::select({2}), quick())), "place 2: the list has 2 photos");

    // The same State command in all its spellings, over a raw connection.
    for (std::string_view line : {"\"State\"\n", "{\"State\":null}\n", "  { \"State\" :\tnull }  \n"}) {
        const std::string answer = raw(path, line);
        EXPECT_TRUE(answer.starts_with("{\"Ok\":{\"app\":")) << line << " -> " << answer;
        EXPECT_TRUE(answer.ends_with("}\n")) << answer;
    }
    const auto done = window.carried_out();
    ASSERT_EQ(done.size(), 9u);
    EXPECT_EQ(done[3], Command::select({1}));
    EXPECT_EQ(done[4], Command::edit("trix400", "Soft", {{"grain", "40"}}));
}

TEST(Link, LinesTheWindowCannotUseAreAnsweredWithTheirReason) {
    const fs::path path = socket_in("lines");
    Window window(path, quick());
    ASSERT_TRUE(window.listening()) << window.error();

    EXPECT_EQ(raw(path, "\"state\"\n"),
              err_line(NOT_UNDERSTOOD +
                       "unknown variant `state`, expected one of `State`, `Edit`, `Open`, `Select` at line 1 column 7"));
    EXPECT_EQ(raw(path, "{\"Edit\":{\"stock\":\"portra400\"}}\n"),
              err_line(NOT_UNDERSTOOD + "missing field `settings` at line 1 column 29"));
    // No line feed: the client closed its side instead.
    EXPECT_TRUE(raw(path, "\"State\"", true).starts_with("{\"Ok\":"));
    EXPECT_EQ(raw(path, "", true), err_line(NOT_UNDERSTOOD + "EOF while parsing a value at line 1 column 0"));
    EXPECT_EQ(raw(path, "\"St\xffte\"\n"), err_line("cannot read the command: stream did not contain valid UTF-8"));

    // A silent client is answered once the read times out.
    EXPECT_EQ(raw(path, ""), err_line("cannot read the command: " + window_link::socket::system_text(EAGAIN)));

    // The longest line is 1 MiB with its line feed; a longer one is refused.
    std::string longest = "\"State\"" + std::string(window_link::MAX_COMMAND - 8, ' ') + "\n";
    ASSERT_EQ(longest.size(), 1'048'576u);
    EXPECT_TRUE(raw(path, longest).starts_with("{\"Ok\":"));
    longest.back() = ' ';
    EXPECT_EQ(raw(path, longest + "\n"), err_line("the command is too long (more than 1048576 bytes)"));
    EXPECT_EQ(window.carried_out().size(), 2u);
}

TEST(Link, ANinthConnectionIsRefusedAtOnceAndTheEightAreServed) {
    const fs::path path = socket_in("busy");
    Timings timings = quick();
    timings.start = 20s;  // the eight wait for the held window
    Window window(path, timings);
    ASSERT_TRUE(window.listening()) << window.error();
    window.hold();

    const std::vector<int> waiting = fill_every_place(path);
    // The accept thread takes connections in order: the ninth finds eight served.
    const auto started = std::chrono::steady_clock::now();
    auto ninth = window_link::ask_at(path, Command::state(), timings);
    // At once: well before the 20 s the eight may wait (a loaded machine is
    // slow, never that slow).
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(window_error(ninth), "the Kavrik window is busy with other connections: try again");

    window.release();
    for (int fd : waiting) {
        EXPECT_TRUE(read_all(fd).starts_with("{\"Ok\":"));
        ::close(fd);
    }
    // Their places come free again.
    util::Result<window_link::Reply, std::string> next = util::fail(std::string("not asked"));
    for (int attempt = 0; attempt < 100; ++attempt) {
        next = window_link::ask_at(path, Command::state(), timings);
        if (next && *next) break;
        std::this_thread::sleep_for(10ms);
    }
    ok(next);
    EXPECT_EQ(window.carried_out().size(), 9u);
}

// A refusal reaches the client as its answer, never as a reset connection
// or a broken pipe: not for many clients at once past the eight served, nor
// for a command twice the longest the window reads.
TEST(Link, RefusalsReachTheirClients) {
    const fs::path path = socket_in("refusals");
    Timings timings = quick();
    timings.start = 30s;  // the eight wait for the held window
    Window window(path, timings);
    ASSERT_TRUE(window.listening()) << window.error();
    window.hold();
    const std::vector<int> waiting = fill_every_place(path);
    // Every one of fifty at once finds the eight served.
    std::vector<std::future<util::Result<window_link::Reply, std::string>>> asked;
    for (int i = 0; i < 50; ++i)
        asked.push_back(std::async(std::launch::async, [&] { return window_link::ask_at(path, Command::state(), timings); }));
    for (auto& one : asked) EXPECT_EQ(window_error(one.get()), "the Kavrik window is busy with other connections: try again");
    // As bare clients that send their line and then read.
    std::vector<std::future<std::string>> bare;
    for (int i = 0; i < 20; ++i) bare.push_back(std::async(std::launch::async, [&] { return raw(path, "\"State\"\n"); }));
    for (auto& one : bare) EXPECT_EQ(one.get(), err_line("the Kavrik window is busy with other connections: try again"));
    window.release();
    for (int fd : waiting) {
        EXPECT_TRUE(read_all(fd).starts_with("{\"Ok\":"));
        ::close(fd);
    }

    const std::string too_long = err_line("the command is too long (more than 1048576 bytes)");
    std::vector<std::string> paths(4, std::string(window_link::MAX_COMMAND / 2, 'p'));
    for (int attempt = 0; attempt < 100; ++attempt) {  // until the eight places are free again
        auto answer = window_link::ask_at(path, Command::open(paths), timings);
        if (answer && !*answer && answer->error().starts_with("the Kavrik window is busy")) {
            std::this_thread::sleep_for(10ms);
            continue;
        }
        EXPECT_EQ(window_error(answer), "the command is too long (more than 1048576 bytes)");
        break;
    }
    EXPECT_EQ(raw(path, std::string(2 * window_link::MAX_COMMAND, ' ') + "\n"), too_long);
    // One that never ends its line is answered too; the window stops reading it.
    const int endless = connect_to(path);
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        const std::string chunk(65536, ' ');
        while (!stop && window_link::socket::send_all(endless, chunk)) {
        }
    });
    std::string answer;
    char buffer[4096];
    while (answer.find('\n') == std::string::npos) {
        const ssize_t n = ::recv(endless, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, std::size_t(n));
    }
    stop = true;
    sender.join();
    ::close(endless);
    EXPECT_EQ(answer, too_long);
}

TEST(Link, ACommandTheWindowDoesNotStartInTimeIsNeverCarriedOut) {
    const fs::path path = socket_in("late");
    Timings timings = quick();
    timings.start = 100ms;
    Window window(path, timings);
    ASSERT_TRUE(window.listening()) << window.error();
    window.hold();  // a modal dialog is open
    EXPECT_EQ(window_error(window_link::ask_at(path, Command::select({0}), timings)),
              "the Kavrik window did not answer within 0 s and nothing was changed: a dialog may be open in it");
    window.release();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (window.skipped() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(window.skipped(), 1);
    EXPECT_TRUE(window.carried_out().empty());
}

TEST(Link, AStartedCommandIsAnsweredHoweverLongItTakes) {
    const fs::path path = socket_in("slow");
    Timings timings = quick();
    timings.start = 1s;
    Window window(path, timings);
    ASSERT_TRUE(window.listening()) << window.error();
    window.answer_after(1500ms);  // started at once, answered after the start wait
    const auto started = std::chrono::steady_clock::now();
    Json state = ok(window_link::ask_at(path, Command::state(), timings));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1500ms);
    EXPECT_TRUE(state.contains("photos"));
}

TEST(Link, AnOpenWhoseReplyTheWindowDropsIsReportedAsNotCarriedOut) {
    const fs::path path = socket_in("dropped");
    Window window(path, quick());
    ASSERT_TRUE(window.listening()) << window.error();
    window.hold();
    auto first = std::async(std::launch::async, [&] { return window_link::ask_at(path, Command::open({"/a.jpg"}), quick()); });
    ASSERT_TRUE(window.woken(1));
    auto second = std::async(std::launch::async, [&] { return window_link::ask_at(path, Command::open({"/b.jpg"}), quick()); });
    ASSERT_TRUE(window.woken(2));
    window.release();  // one pass takes both; the newer Open's reply replaces the older's
    EXPECT_EQ(window_error(first.get()), "the Kavrik window did not carry out the command");
    EXPECT_EQ(ok(second.get())["photos"].size(), 2u);
}

TEST(Link, AWindowThatDroppedItsEndIsClosing) {
    const fs::path path = socket_in("closing");
    { Window window(path, quick()); ASSERT_TRUE(window.listening()) << window.error(); }
    EXPECT_EQ(window_error(window_link::ask_at(path, Command::state(), quick())), "the Kavrik window is closing");
}

TEST(Link, ListenReplacesOnlyASocketNobodyListensOn) {
    // A regular file and a folder at the path stay as they are.
    const fs::path dir = testing_support::fresh_dir("occupied");
    ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);
    testing_support::write_file(dir / "file.sock", "keep me");
    fs::create_directory(dir / "folder.sock");
    for (const char* name : {"file.sock", "folder.sock"}) {
        auto link = window_link::listen(dir / name, {});
        ASSERT_FALSE(link);
        EXPECT_EQ(link.error(), (dir / name).string() + " exists and is not a socket; Kavrik will not remove it");
    }
    EXPECT_EQ(testing_support::read_file(dir / "file.sock"), "keep me");
    EXPECT_TRUE(fs::is_directory(dir / "folder.sock"));

    // A socket left by a window that crashed is replaced.
    const fs::path stale = dir / "stale.sock";
    {
        window_link::socket::Fd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
        auto address = window_link::socket::address(stale);
        ASSERT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
    }
    ASSERT_TRUE(fs::is_socket(stale));
    EXPECT_EQ(window_link::ask_at(stale, Command::state()).error(), window_link::NO_WINDOW);
    Window first(stale, quick());
    ASSERT_TRUE(first.listening()) << first.error();

    // A socket that answers belongs to a live window: a second one leaves it.
    auto second = window_link::listen(stale, {});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "another Kavrik window listens at " + stale.string());
    ok(window_link::ask_at(stale, Command::state(), quick()));
}

TEST(Link, OfWindowsStartingTogetherOverAStaleSocketOneListens) {
    // Two photos opened at once can start two windows: the later one must not
    // remove the socket the first has just bound.
    const fs::path dir = testing_support::fresh_dir("together");
    ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);
    constexpr int ROUNDS = 25, WINDOWS = 4;
    for (int round = 0; round < ROUNDS; ++round) {
        const fs::path path = dir / fmt::format("r{}.sock", round);
        {
            window_link::socket::Fd stale(::socket(AF_UNIX, SOCK_STREAM, 0));
            auto address = window_link::socket::address(path);
            ASSERT_EQ(::bind(stale.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
        }
        std::atomic<int> ready{0}, listening{0};
        std::vector<std::thread> windows;
        for (int i = 0; i < WINDOWS; ++i)
            windows.emplace_back([&] {
                ready.fetch_add(1);
                while (ready.load() < WINDOWS) std::this_thread::yield();
                if (window_link::listen(path, {})) listening.fetch_add(1);
            });
        for (std::thread& t : windows) t.join();
        ASSERT_EQ(listening.load(), 1) << "round " << round;
    }
}

TEST(Link, TheSocketIsPrivateToItsUser) {
    const fs::path path = testing_support::fresh_dir("private") / "a" / "b" / "kavrik.sock";
    const mode_t umask_before = ::umask(022);
    Window window(path, quick());
    ASSERT_TRUE(window.listening()) << window.error();
    // The narrow mask is for the bind alone; the rest of the process keeps its own.
    EXPECT_EQ(::umask(umask_before), 022u);
    struct stat st {};
    ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(path.parent_path().parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A folder open to others keeps the link closed, and says why.
    const fs::path open = testing_support::fresh_dir("open-folder");
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    auto refused = window_link::listen(open / "kavrik.sock", {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the socket's folder " + open.string() +
                                   " is open to other users (mode 755); the link stays closed until it is 700");
    EXPECT_FALSE(fs::exists(open / "kavrik.sock"));

    // So does a closed folder that another user owns (only root can make one).
    if (::geteuid() == 0) {
        const fs::path theirs = testing_support::fresh_dir("their-folder");
        ASSERT_EQ(::chmod(theirs.c_str(), 0700), 0);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        auto foreign = window_link::listen(theirs / "kavrik.sock", {});
        ASSERT_FALSE(foreign);
        EXPECT_EQ(foreign.error(), "the socket's folder " + theirs.string() +
                                       " belongs to another user (uid 65534); the link stays closed");
        EXPECT_FALSE(fs::exists(theirs / "kavrik.sock"));
    }

    // A path a socket address cannot hold is refused by both ends.
    const fs::path far = testing_support::fresh_dir("far") / std::string(120, 'x') / "kavrik.sock";
    auto too_long = window_link::listen(far, {});
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error(), "the socket path " + far.string() + " is " + std::to_string(far.string().size()) +
                                    " bytes long; a unix socket takes at most 107");
    EXPECT_EQ(window_link::ask_at(far, Command::state()).error(),
              "cannot reach the Kavrik window: " + too_long.error());
}

TEST(Link, TheSocketPathFollowsTheEnvironment) {
    const char* set = std::getenv("KAVRIK_SOCKET");
    const std::string saved = set ? set : "";
    ::setenv("KAVRIK_SOCKET", "relative/k.sock", 1);
    EXPECT_EQ(window_link::socket_path(), fs::path("relative/k.sock"));
    ::unsetenv("KAVRIK_SOCKET");
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(window_link::socket_path(), fs::path(runtime) / "kavrik/kavrik.sock");
    ::setenv("XDG_RUNTIME_DIR", "not/absolute", 1);
    EXPECT_EQ(window_link::socket_path(), fs::path(std::getenv("XDG_STATE_HOME")) / "Kavrik/Window/kavrik.sock");
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    if (set) ::setenv("KAVRIK_SOCKET", saved.c_str(), 1);
}

// A stand-in window that accepts one connection and answers with `answer`
// (or not at all).
struct FakeWindow {
    window_link::socket::Fd listener;
    std::thread thread;

    FakeWindow(const fs::path& path, std::function<void(int fd)> answer) {
        fs::create_directories(path.parent_path());
        listener = window_link::socket::Fd(::socket(AF_UNIX, SOCK_STREAM, 0));
        auto address = window_link::socket::address(path);
        EXPECT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
        EXPECT_EQ(::listen(listener.get(), 4), 0);
        thread = std::thread([this, answer] {
            window_link::socket::Fd connection(::accept(listener.get(), nullptr, nullptr));
            if (connection) answer(connection.get());
        });
    }
    ~FakeWindow() { thread.join(); }
};

TEST(Link, TheClientsOwnErrors) {
    const fs::path dir = testing_support::fresh_dir("client");
    EXPECT_EQ(window_link::ask_at(dir / "none.sock", Command::state()).error(), window_link::NO_WINDOW);

    // Short waits for the windows that stay silent; the windows that do
    // answer (or hang up) get the usual time, so a loaded machine that is
    // slow to run them is not taken for a silent window.
    Timings timings = quick();
    timings.answer = 100ms;
    timings.open_answer = 150ms;
    auto silent = [](int) { std::this_thread::sleep_for(400ms); };
    {
        FakeWindow window(dir / "s1.sock", silent);
        EXPECT_EQ(window_link::ask_at(dir / "s1.sock", Command::state(), timings).error(),
                  "the Kavrik window did not answer: " + window_link::socket::system_text(EAGAIN));
    }
    {
        FakeWindow window(dir / "s2.sock", silent);
        EXPECT_EQ(window_link::ask_at(dir / "s2.sock", Command::open({"/a.jpg"}), timings).error(),
                  "the Kavrik window is still adding the photos after 0 s; window_state shows them once they are in");
    }
    {
        FakeWindow window(dir / "s3.sock", [](int fd) { (void)window_link::socket::send_all(fd, "hello\n"); });
        EXPECT_EQ(window_link::ask_at(dir / "s3.sock", Command::state(), quick()).error(),
                  "the Kavrik window gave an unreadable answer: expected value at line 1 column 1");
    }
    {
        // A window that reads the command and closes without answering.
        FakeWindow window(dir / "s4.sock", [](int fd) {
            char buffer[64];
            (void)::recv(fd, buffer, sizeof buffer, 0);
        });
        EXPECT_EQ(window_link::ask_at(dir / "s4.sock", Command::state(), quick()).error(),
                  "the Kavrik window gave an unreadable answer: EOF while parsing a value at line 1 column 0");
    }
    {
        // No more than 64 MiB of answer is read.
        FakeWindow window(dir / "s5.sock", [](int fd) {
            const std::string chunk(1 << 20, ' ');
            for (int i = 0; i <= 64; ++i)
                if (!window_link::socket::send_all(fd, chunk)) return;
        });
        EXPECT_EQ(window_link::ask_at(dir / "s5.sock", Command::state(), quick()).error(),
                  "the Kavrik window did not answer: the answer is longer than 67108864 bytes");
    }
}

}  // namespace
