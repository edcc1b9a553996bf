/*
 * Tests the server at three levels: the serve loop over pipes inside the test process, the line
 * reader alone, and the built program as a child process. In each, a separate thread writes the
 * input and closes its end, because a pipe holds a limited amount and the reading side must run
 * meanwhile. Closing the write end is also what lets the loop, the reader or the child see the end
 * of input. Answers are compared only after the threads that collect them have been joined.
 */
#include "mcp/server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "file/file.hpp"
#include "mcp/line_reader.hpp"
#include "mcp/registry.hpp"

// POSIX leaves the declaration of environ to the program; run_mcp passes it on to the child.
extern char** environ;

namespace {

// Everything readable from a descriptor until its end.
std::string drain(int fd) {
    std::string out;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // Zero is the end, which comes only once all copies of the write end are closed; an error
        // also ends the loop and keeps what was read so far.
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

// Runs the serve loop over pipes: `input` is written from another thread,
// the answers are collected until the server returns.
std::string serve(const std::string& input) {
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    std::thread writer([&] {
        (void)file::write_all(in[1], input);
        ::close(in[1]);
    });
    std::string answers;
    // Answers have to be taken out while the server runs, or it would block on a full pipe and
    // never return.
    std::thread reader([&] { answers = drain(out[0]); });
    // Returns at the end of the input. The write end is closed right after it and before the
    // joins; otherwise drain would wait forever and reader.join() with it.
    mcp::serve_on(in[0], out[1], mcp::all_tools());
    ::close(out[1]);
    writer.join();
    reader.join();
    ::close(in[0]);
    ::close(out[0]);
    return answers;
}

const std::string PONG = "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n";

TEST(Server, AnswersEachRequestInOrderAndEndsWithTheInput) {
    // Five lines give three answers: the notification and the blank line are silent. No initialize
    // comes first, so ping works without it.
    const std::string input =
        "{\"id\":1,\"method\":\"ping\"}\n"
        "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
        "\n"
        "{\"id\":2,\"method\":\"nope\"}\n"
        "{\"id\":3,\"method\":\"ping\"}";  // a last line without a line feed
    EXPECT_EQ(serve(input), PONG +
                                "{\"error\":{\"code\":-32601,\"message\":\"method not found: nope\"},\"id\":2,\"jsonrpc\":\"2.0\"}\n"
                                "{\"id\":3,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

TEST(Server, ALineOverTheBoundIsSkippedAndTheNextOneServed) {
    // The quoted run alone is as long as the bound, and the 16 bytes around it push the line over.
    // The line is never parsed, so its id 0 is lost and the error carries null.
    std::string input = "{\"id\":0,\"x\":\"" + std::string(mcp::MAX_LINE, 'a') + "\"}\n";
    input += "{\"id\":1,\"method\":\"ping\"}\n";
    const std::string answers = serve(input);
    const auto first_end = answers.find('\n');
    // With npos, first_end + 1 would wrap to 0 and the comparisons below would mislead.
    ASSERT_NE(first_end, std::string::npos);
    EXPECT_EQ(answers.substr(0, first_end + 1),
              "{\"error\":{\"code\":-32700,\"message\":\"parse error: the line is longer than 67108864 bytes; skipped to the "
              "next line\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n");
    EXPECT_EQ(answers.substr(first_end + 1), PONG);
}

TEST(LineReader, BoundsEachLineAndGivesItsMemoryBack) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string big(3 << 20, 'x');  // over the kept capacity, under the bound
    std::thread writer([&] {
        (void)file::write_all(fds[1], "short\n" + std::string(40, 'y') + "\n" + big + "\nlast");
        ::close(fds[1]);
    });
    // With a bound of 32, the 6 bytes of "short" and its line feed fit, while the 41 bytes of the
    // second line and the 3 MiB of the third do not.
    mcp::LineReader reader(fds[0], 32);
    std::string line;
    EXPECT_EQ(reader.next(line), mcp::LineReader::Status::Line);
    EXPECT_EQ(line, "short\n");
    EXPECT_EQ(reader.next(line), mcp::LineReader::Status::TooLong);
    EXPECT_TRUE(line.empty());
    EXPECT_EQ(reader.next(line), mcp::LineReader::Status::TooLong);
    EXPECT_LT(line.capacity(), 1024u) << "a skipped line keeps no buffer";
    EXPECT_EQ(reader.next(line), mcp::LineReader::Status::Line);
    // The final line comes back without a line feed because the input had none; End follows only
    // on the next call.
    EXPECT_EQ(line, "last");
    EXPECT_EQ(reader.next(line), mcp::LineReader::Status::End);
    writer.join();
    ::close(fds[0]);

    // A long line that fits is kept whole; its buffer is dropped before the next.
    ASSERT_EQ(::pipe(fds), 0);
    std::thread writer2([&] {
        (void)file::write_all(fds[1], big + "\nok\n");
        ::close(fds[1]);
    });
    // Without a second argument the default bound applies, which lets 3 MiB through.
    mcp::LineReader roomy(fds[0]);
    EXPECT_EQ(roomy.next(line), mcp::LineReader::Status::Line);
    // The one extra byte is the line feed, which stays in the line.
    EXPECT_EQ(line.size(), big.size() + 1);
    EXPECT_EQ(roomy.next(line), mcp::LineReader::Status::Line);
    EXPECT_EQ(line, "ok\n");
    // Clearing a string normally keeps its capacity, so under 1 MiB here means the 3 MiB buffer
    // was really released.
    EXPECT_LT(line.capacity(), std::size_t(1) << 20);
    writer2.join();
    ::close(fds[0]);
}

// The built program, driven through its standard input and output.
struct Child {
    // Stays -1 until the child has been waited for.
    int status = -1;
    std::string out;
    std::string err;
};

Child run_mcp(const std::string& input) {
    int in[2], out[2], err[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The actions run in the order added, so the closes must follow the dup2 calls. If the child
    // kept its copy of in[1], its standard input would never end and it would wait for itself.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    char exe[] = KAVRIK_EXE;
    char mode[] = "--mcp";
    char* argv[] = {exe, mode, nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, exe, &actions, nullptr, argv, environ), 0);  // the sandboxed environment
    // The parent now drops its copies of the child's ends. With out[1] or err[1] still open here,
    // the drains below would not see an end after the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    std::thread writer([&] {
        (void)file::write_all(in[1], input);
        ::close(in[1]);
    });
    Child child;
    // Standard error needs its own thread: if the child filled that pipe while this thread waited
    // on standard output, both would hang.
    std::thread errors([&] { child.err = drain(err[0]); });
    child.out = drain(out[0]);
    writer.join();
    errors.join();
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A death by signal becomes 128 plus its number, as shells report it: signal 6 gives 134,
    // which cannot pass for the expected 0.
    child.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return child;
}

TEST(ServerProcess, PingsAnswerExactlyAndNothingGoesToStandardError) {
    // The second ping has no id, so a single PONG is expected for two lines.
    Child child = run_mcp("{\"id\":1,\"method\":\"ping\"}\n{\"jsonrpc\":\"2.0\",\"method\":\"ping\"}\n");
    EXPECT_EQ(child.out, PONG);
    EXPECT_EQ(child.err, "");
    EXPECT_EQ(child.status, 0);
}

TEST(ServerProcess, AToolFailureAndAMalformedLineDoNotEndIt) {
    // The first line fails inside the tool and the second in the parser, where 'o' cannot follow
    // the 'n' of null. The ping and the exit status 0 show that the process survived both.
    Child child = run_mcp(
        "{\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"render\",\"arguments\":{}}}\n"
        "not json\n"
        "{\"id\":2,\"method\":\"ping\"}\n");
    EXPECT_EQ(child.out,
              "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"input is required\",\"type\":\"text\"}],"
              "\"isError\":true}}\n"
              "{\"error\":{\"code\":-32700,\"message\":\"parse error: syntax error while parsing value - invalid literal; "
              "last read: 'no' at line 1 column 2\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n"
              "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
    EXPECT_EQ(child.err, "");
    EXPECT_EQ(child.status, 0);
}

}  // namespace
