/*
 * Checks logging and crash reporting by writing through the process-wide log and then reading its
 * file back. The open log is shared state, so a LogTest case leaves closing it to TearDown, while
 * a case outside that fixture that opens it closes it itself. Code that ends the process runs in a
 * child made by gtest, and the parent judges it by its exit status or by the log it leaves behind.
 */
#include "diag/diag.hpp"

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <glib.h>
#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) { return testing_support::read_file(path); }

struct LogTest : ::testing::Test {
    // Runs after a failed ASSERT too, so one test's log never leaks into the next. Some tests have
    // already closed the log by then, so close_log has to accept being called twice.
    void TearDown() override { diag::close_log(); }
};

TEST_F(LogTest, LinesWithoutAnOpenLogAreDropped) {
    // Starts from a known state, whatever an earlier test in this process left open.
    diag::close_log();
    diag::log("nobody reads this");  // must not fail or write anywhere
    fs::path path = testing_support::fresh_dir("log") / "Kavrik.log";
    diag::open_log(path);
    // The log was opened after the line was sent, so finding the text here would mean that early
    // lines are held back and written later.
    EXPECT_EQ(read(path).find("nobody"), std::string::npos);
}

TEST_F(LogTest, LineFormatAndFirstLine) {
    fs::path path = testing_support::fresh_dir("log") / "Kavrik.log";
    diag::open_log(path);
    diag::log("export: no GPU adapter, rendering on the CPU");
    std::string text = read(path);
    // Group 1 is the process id and group 2 the message. A dot does not match a newline, so one
    // match covers exactly one line, and a line in another format would be missing from the
    // messages.
    const std::regex line(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z \[(\d+)\] (.*)\n)");
    std::vector<std::string> messages;
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
        EXPECT_EQ((*it)[1].str(), std::to_string(::getpid()));
        messages.push_back((*it)[2].str());
    }
    // Two messages for one log call, because open_log writes the start line itself.
    EXPECT_EQ(messages, (std::vector<std::string>{"start Kavrik 0.8.0", "export: no GPU adapter, rendering on the CPU"}));
}

TEST_F(LogTest, ControlCharactersCannotForgeALine) {
    fs::path path = testing_support::fresh_dir("log") / "Kavrik.log";
    diag::open_log(path);
    // The part after the newline has a complete line prefix. Written raw, it would read as a
    // genuine entry of process 1.
    diag::log("reading evil\n2026-01-01T00:00:00Z [1] forged.jpg panicked");
    std::string text = read(path);
    // One newline ends the start line and one ends the logged line; a third would be the forged
    // one.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_NE(text.find("evil\\n2026"), std::string::npos);
}

TEST_F(LogTest, RotatesOnlyAboveOneMillionBytes) {
    struct Case {
        std::uintmax_t size;
        bool rotated;
    };
    // The two sizes sit on either side of the limit: exactly 1,000,000 bytes is still appended to,
    // one byte more moves the file to Kavrik.log.1.
    for (Case c : {Case{1'000'000, false}, Case{1'000'001, true}}) {
        fs::path dir = testing_support::fresh_dir("rotate");
        fs::path path = dir / "Kavrik.log";
        std::ofstream(dir / "Kavrik.log.1") << "old generation";
        // The temporary stream closes at the end of the statement, so the full size is on disk
        // before open_log looks at it.
        std::ofstream(path) << std::string(c.size, 'x');
        diag::open_log(path);
        diag::close_log();
        if (c.rotated) {
            EXPECT_EQ(fs::file_size(dir / "Kavrik.log.1"), c.size);  // the older one is replaced
            EXPECT_NE(read(path).find("start Kavrik 0.8.0"), std::string::npos);
            // The new log holds little more than the start line, far from the million bytes it
            // replaced.
            EXPECT_LT(fs::file_size(path), 100u);
        } else {
            EXPECT_EQ(read(dir / "Kavrik.log.1"), "old generation");
            // The start line was appended to the old content, so the file has grown.
            EXPECT_GT(fs::file_size(path), c.size);
        }
    }
}

TEST_F(LogTest, LinesOfManyThreadsNeverInterleave) {
    fs::path path = testing_support::fresh_dir("log") / "Kavrik.log";
    diag::open_log(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            // Each thread repeats a letter of its own, 'a' for thread 0 up to 'd' for thread 3, so
            // a line mixed from two threads shows itself.
            for (int i = 0; i < 200; ++i) diag::log(std::string(100, static_cast<char>('a' + t)));
        });
    }
    for (auto& thread : threads) thread.join();
    std::istringstream lines(read(path));
    std::string line;
    int count = 0;
    // The back reference asks for the captured letter 99 more times, 100 in all, so one foreign
    // letter or a cut line fails the match.
    const std::regex whole(R"(.*\] ([a-d])\1{99})");
    while (std::getline(lines, line)) {
        if (line.find("start Kavrik") != std::string::npos) continue;
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
        ++count;
    }
    // 4 threads times 200 lines, so no line was lost either.
    EXPECT_EQ(count, 800);
}

// Exceptions, strings and C strings give their own text. Any other payload, and a null pointer,
// give the fixed message.
TEST(PanicMessage, TextPayloadsAndTheRest) {
    struct Case {
        const char* name;
        std::exception_ptr payload;
        std::string message;
    };
    const Case cases[] = {
        {"exception", std::make_exception_ptr(std::runtime_error("index 7 out of range")), "index 7 out of range"},
        {"owned text", std::make_exception_ptr(std::string("owned")), "owned"},
        {"static text", std::make_exception_ptr("static"), "static"},
        {"number", std::make_exception_ptr(42), "a panic with no message"},
        {"none", nullptr, "a panic with no message"},
    };
    for (const Case& c : cases) EXPECT_EQ(diag::panic_message(c.payload), c.message) << c.name;
}

TEST_F(LogTest, GuardedConfinesACrashToItsWork) {
    fs::path path = testing_support::fresh_dir("log") / "Kavrik.log";
    diag::open_log(path);
    // Begins as a success, so the failure checked below can only come from the worker.
    util::Result<int, std::string> result = 0;
    std::thread worker([&] {
        ::pthread_setname_np(::pthread_self(), "photo loader");
        result = diag::guarded([]() -> int { throw std::out_of_range("row 12 of 10"); });
    });
    // The worker writes result without a lock; only after the join may this thread read it.
    worker.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "row 12 of 10");
    std::string text = read(path);
    EXPECT_NE(text.find("PANIC in thread 'photo loader' at "), std::string::npos) << text;
    EXPECT_NE(text.find("diag_test.cpp:"), std::string::npos);
    EXPECT_NE(text.find(": row 12 of 10\n"), std::string::npos);

    EXPECT_EQ(*diag::guarded([] { return 5; }), 5);
    // Work that returns nothing still gives a result, which then tells only success or failure.
    EXPECT_TRUE(diag::guarded([] {}));
    auto odd = diag::guarded([] { throw 3; });
    EXPECT_EQ(odd.error(), "a panic with no message");
}

TEST(Guarded, ATextResultFlattens) {
    auto ok = diag::guarded([]() -> util::Result<int, std::string> { return 1; });
    // Work that already returns a Result with a text error is not wrapped a second time, so the
    // caller has one error to check whether the work failed or threw.
    static_assert(std::is_same_v<decltype(ok), util::Result<int, std::string>>);
    EXPECT_EQ(*ok, 1);
    auto failed = diag::guarded([]() -> util::Result<int, std::string> { return util::fail(std::string("bad")); });
    EXPECT_EQ(failed.error(), "bad");
}

TEST(Guarded, LongThreadNamesAreKeptWhole) {
    std::filesystem::path path = testing_support::fresh_dir("log") / "Kavrik.log";
    diag::open_log(path);
    std::thread([] {
        diag::name_this_thread("thumbnail cache prune");
        char system[32] = {};
        ::pthread_getname_np(::pthread_self(), system, sizeof system);
        // Linux keeps at most 15 bytes of a thread name, and "thumbnail cache" is exactly 15. The
        // log line below needs all 21, so the full name has to be kept apart from the system's
        // copy.
        EXPECT_STREQ(system, "thumbnail cache");
        (void)diag::guarded([] { throw std::runtime_error("x"); });
    }).join();
    diag::close_log();
    EXPECT_NE(read(path).find("PANIC in thread 'thumbnail cache prune' at "), std::string::npos);
}

TEST(Guarded, UnnamedAndMainThreads) {
    fs::path path = testing_support::fresh_dir("log") / "Kavrik.log";
    diag::open_log(path);
    (void)diag::guarded([] { throw std::runtime_error("on main"); });
    // On Linux a new thread inherits the system name of its creator, so 'unnamed' cannot be read
    // off that name alone.
    std::thread([] { (void)diag::guarded([] { throw std::runtime_error("on unnamed"); }); }).join();
    diag::close_log();
    std::string text = read(path);
    EXPECT_NE(text.find("PANIC in thread 'main' at "), std::string::npos);
    EXPECT_NE(text.find("PANIC in thread 'unnamed' at "), std::string::npos);
}

// The fatal error is kept once per process: checked in a child of its own,
// so the test holds however often or in whatever order it runs.
TEST(LibraryErrors, OnlyTheFirstFatalWindowErrorIsKept) {
    // The first three calls must leave no fatal error: one lacks the text prefix, two come from
    // other sources, and "windowing" shows that a source merely starting with "window" does not
    // count. Both last calls qualify and the earlier one must win, with its prefix cut off. The
    // child folds all checks into its exit status, as that is what the parent can see.
    EXPECT_EXIT(
        {
            diag::library_error("window::backend", "something else went wrong");
            bool none = !diag::fatal_error();
            diag::library_error("gpu", "Exiting because of error: not the window");
            none = none && !diag::fatal_error();
            diag::library_error("windowing", "Exiting because of error: not the window either");
            none = none && !diag::fatal_error();
            diag::library_error("window::backend", "Exiting because of error: no OpenGL context");
            diag::library_error("window", "Exiting because of error: second");
            std::_Exit(none && diag::fatal_error() == "no OpenGL context" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LogPath, IsKavrikLogInTheStateFolder) {
    // Needs XDG_STATE_HOME to be set in the environment of the test.
    fs::path state = std::getenv("XDG_STATE_HOME");
    EXPECT_EQ(diag::log_path(), state / "Kavrik" / "Kavrik.log");
}

}  // namespace

namespace {

// Deep enough to overflow any stack; the volatile buffer keeps each frame.
[[gnu::noinline]] int recurse(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    // Callers start at 1 and the depth only grows, so the stack runs out long before this could
    // apply.
    if (depth == 0) return 0;
    // Adding to the result after the call keeps this from being a tail call, which could be turned
    // into a loop that uses no stack.
    return recurse(depth + 1) + frame[0];
}

TEST(CrashHook, LogsUncaughtExceptionsAndFatalSignals) {
    struct Case {
        const char* name;
        void (*crash)();
        const char* expected;
    };
    // The thread in the first case throws outside guarded(), so only the process-wide hook can
    // report it. In the overflow case the normal stack is used up, so the signal handler needs a
    // stack of its own to log anything.
    const Case cases[] = {
        {"uncaught exception", [] { std::thread([] { throw std::runtime_error("lost in a worker"); }).join(); },
         "PANIC in thread 'unnamed' at an uncaught exception: lost in a worker\n"},
        {"segmentation fault", [] { ::raise(SIGSEGV); }, "] FATAL signal 11 (SIGSEGV)\n"},
        {"stack overflow", [] { (void)recurse(1); }, "] FATAL signal 11 (SIGSEGV)\n"},
    };
    for (const Case& c : cases) {
        auto path = diag::log_path();
        ASSERT_TRUE(path);
        // A log left by the previous case would satisfy the searches below.
        std::filesystem::remove(*path);
        // init() runs only in the child, so its hooks never reach the test process. The empty
        // pattern accepts whatever the child prints.
        EXPECT_DEATH(
            {
                diag::init();
                c.crash();
            },
            "")
            << c.name;
        // The child is dead by now, so the parent finds only what reached the file before the
        // crash ended it.
        std::string text = read(*path);
        EXPECT_NE(text.find("start Kavrik 0.8.0"), std::string::npos) << c.name;
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << ":\n" << text;
    }
}

}  // namespace

namespace {

TEST(ListenToLibraries, ErrorsAreLoggedWarningsAreNot) {
    std::filesystem::path path = testing_support::fresh_dir("libs") / "Kavrik.log";
    diag::open_log(path);
    diag::listen_to_libraries();
    g_log("gio-test", G_LOG_LEVEL_CRITICAL, "assertion 'x != NULL' failed");
    g_log("gio-test", G_LOG_LEVEL_WARNING, "just a warning");
    // The second call is deliberate: it cannot register again and must say so in the log, which is
    // still open.
    diag::listen_to_libraries();
    diag::close_log();
    std::string text = read(path);
    EXPECT_NE(text.find("] gio-test: assertion 'x != NULL' failed\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("just a warning"), std::string::npos);
    EXPECT_NE(text.find("library errors will not be logged: a logger is already registered"), std::string::npos);
}

}  // namespace
