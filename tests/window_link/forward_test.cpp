// A second `kavrik photo.jpg` while a window of the same user listens gives
// the photos to that window and ends; otherwise it opens a window of its
// own (which, with no display here, fails to start).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "harness.hpp"
#include "support/child.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
using window_link::Command;

// kavrik with these arguments in `cwd`, talking to the socket at `socket`,
// with no display; `posing` keeps the harness variable the test main sets.
testing_support::ChildRun launch(const fs::path& cwd, const fs::path& socket, std::vector<std::string> args,
                                 bool posing = false) {
    std::vector<std::string> argv{KAVRIK_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    testing_support::ChildOptions options;
    options.cwd = cwd;
    options.env = {{"KAVRIK_SOCKET", socket.string()}};
    // Without a display, a launch that does not forward cannot open a window and exits with 1, so
    // the status tells the two paths apart.
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "KAVRIK_SCREENSHOT"};
    // The child would otherwise inherit the variable from the test process, and a posed run does
    // not forward.
    if (!posing) options.unset.push_back("KAVRIK_STATE");
    return testing_support::run_child(argv, options);
}

TEST(LaunchForward, PhotosGoToTheOpenWindowAsAbsolutePaths) {
    const fs::path dir = testing_support::fresh_dir("forward");
    testing_support::write_file(dir / "a.jpg", "x");
    const fs::path socket = dir / "link" / "kavrik.sock";
    link_harness::Window window(socket);
    ASSERT_TRUE(window.listening()) << window.error();

    // `-x` is taken as an option and dropped, while `-b.jpg` counts as a photo because it follows
    // `--`. Both names are relative to the child's working directory. `-b.jpg` is never created,
    // so forwarding does not depend on the file being there.
    const auto run = launch(dir, socket, {"a.jpg", "-x", "--", "-b.jpg"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(window.carried_out(),
              std::vector<Command>{Command::open({(dir / "a.jpg").string(), (dir / "-b.jpg").string()})});
}

TEST(LaunchForward, PhotosTheOpenWindowRefusesEndTheLaunchWithItsReason) {
    const fs::path dir = testing_support::fresh_dir("forward-refused");
    const fs::path socket = dir / "link" / "kavrik.sock";
    // This listens directly because the harness window accepts any path given to Open, and the
    // test needs a refusal.
    auto link = window_link::listen(socket, {});
    ASSERT_TRUE(link) << link.error();
    // The thread owns the receiver and takes a single command. The 30 s limit lets the join below
    // return even if the launch sends nothing. start() has to succeed before there is a reply to
    // send through.
    std::thread window([rx = std::move(*link)]() mutable {
        if (auto incoming = rx.recv_for(std::chrono::seconds(30)))
            if (auto begun = std::move(*incoming).start())
                (void)begun->reply.send(window_link::Reply(util::fail(std::string("notes.txt: not a photo"))));
    });
    const auto run = launch(dir, socket, {"notes.txt"});
    window.join();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kavrik: the open window did not open them: notes.txt: not a photo\n");
}

TEST(LaunchForward, NoPhotosOrAPosedRunNeverForward) {
    const fs::path dir = testing_support::fresh_dir("no-forward");
    const fs::path socket = dir / "link" / "kavrik.sock";
    // The window really listens, so a launch that forwarded by mistake would exit with 0 and leave
    // a command in carried_out().
    link_harness::Window window(socket);
    ASSERT_TRUE(window.listening()) << window.error();

    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool posing;
    };
    // The posed case does name a photo, so the harness variable alone is what holds it back.
    for (const Case& c : {Case{"no photos", {}, false}, Case{"only options", {"-x"}, false},
                          Case{"posed", {"a.jpg"}, true}}) {
        const auto run = launch(dir, socket, c.args, c.posing);
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_NE(run.err.find("could not start the app"), std::string::npos) << c.what << ": " << run.err;
    }
    EXPECT_TRUE(window.carried_out().empty());
}

TEST(LaunchForward, WithNoWindowTheLaunchOpensItsOwn) {
    const fs::path dir = testing_support::fresh_dir("no-window");
    // The `nobody` folder is never created, so there is no socket to connect to.
    const auto run = launch(dir, dir / "nobody" / "kavrik.sock", {"a.jpg"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("could not start the app"), std::string::npos) << run.err;
}

}  // namespace
