#pragma once
// Hard-kill loops: a child process is started, killed with SIGKILL at a
// random moment, and the files it was writing are checked; many times over.
//
//   KAVRIK_KILL_CHILD(save_styles) {        // runs in a fresh process
//       ... set up ...
//       testing_support::kill::ready();     // the kill delay counts from here
//       for (int i = 0;; ++i) save(i % 2);  // work until killed
//   }
//   TEST(...) {
//       kill::Loop loop;
//       loop.command = kill::child_command("save_styles", {dir});
//       loop.wait_ready = true;
//       auto tally = kill::run(loop, [&](int round) { ...ASSERT the files... });
//   }
//
// A child is a function registered under a name in the test binary; the
// binary runs it instead of its tests when started by child_command() (see
// test_main.cpp). Any other program can be killed the same way (command =
// its argv). Children inherit the test's sandboxed environment, with stdin,
// stdout and stderr on /dev/null.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support::kill {

// A child's body; it gets the arguments after its name and returns an exit
// status (a loop child normally never returns).
using Child = int (*)(const std::vector<std::string>& args);

// Registers a child under a name at static initialisation.
struct Registration {
    Registration(std::string_view name, Child child);
};

#define KAVRIK_KILL_CHILD(name)                                                                   \
    static int name##_kill_child(const std::vector<std::string>& args);                          \
    static const ::testing_support::kill::Registration name##_kill_registration(#name,            \
                                                                               name##_kill_child); \
    static int name##_kill_child([[maybe_unused]] const std::vector<std::string>& args)

// Called by a child once it is set up: the parent starts its kill delay now.
// Does nothing in a process the parent does not wait on.
void ready();

// The argv that runs the named child of this test binary with `args`.
std::vector<std::string> child_command(std::string_view name, const std::vector<std::string>& args = {});

struct Loop {
    std::vector<std::string> command;  // argv; [0] is the program's path
    int kills = 100;                   // rounds: start, wait, kill, check
    // Each kill comes after a random delay, uniform from 0 up to this, counted
    // from the child's start, or from its ready() with wait_ready.
    std::chrono::microseconds longest_delay{20'000};
    bool wait_ready = false;
    std::uint32_t seed = 1;            // the delays repeat for the same seed
    std::filesystem::path cwd;         // empty: the test's own
};

struct Tally {
    int killed = 0;  // rounds whose child was still running when killed
    int exited = 0;  // rounds whose child had ended on its own (any status)
};

// Runs the rounds; after each one, `check(round)` looks at the files (with
// gtest assertions). Stops early when a check, or a child that never became
// ready, has failed the test.
Tally run(const Loop& loop, const std::function<void(int round)>& check);

// Runs a command to its end, unkilled, as a round would start it (the
// "next run" after the kills); gives its exit status, or -1 when it did not
// exit normally.
int run_to_end(const std::vector<std::string>& command);

// What the checks after a kill look at. The entries of `dir` other than
// `file`; whether a name is one of the durable writers' hidden temporaries
// (".kavrik-{pid}-{n}.tmp"); a file's modification time set back by `by`
// (so a killed writer's temporary looks as old as it would by a later run).
std::vector<std::filesystem::path> beside(const std::filesystem::path& dir, const std::filesystem::path& file);
bool is_temporary(const std::filesystem::path& path);
void backdate(const std::filesystem::path& path, std::chrono::minutes by);

// For the test binary's main(): when argv names a registered child, runs it
// and gives its exit status; none when argv asks for the tests.
std::optional<int> run_child_from(int argc, char** argv);

}  // namespace testing_support::kill
