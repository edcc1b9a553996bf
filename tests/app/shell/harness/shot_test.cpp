/*
 * Drives the capture timer with made-up clock values, then runs it in a window without a display.
 * decide() takes the time, a busy flag and whether the images are ready, and answers with an
 * action plus a delay or a zoom. step() takes the same two flags from inside a frame and leaves
 * commands on the window's context. The object remembers what it saw, so times must rise and the
 * order of calls matters.
 */
#include "app/shell/harness/shot.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"
#include "window/headless.hpp"
#include "window/png.hpp"

namespace app::harness {
namespace {

TEST(Shot, WaitsForQuietThenHalfASecond) {
    Shot shot("shot.png");
    EXPECT_EQ(shot.decide(0.0, true, false).action, Shot::Action::Wait);
    EXPECT_DOUBLE_EQ(shot.decide(0.1, true, true).after, 0.1) << "busy: look again in 0.1 s";
    EXPECT_DOUBLE_EQ(shot.decide(0.2, false, false).after, 0.05) << "images not ready: 0.05 s";
    // Quiet counts from 1.0, so 1.4 is 0.4 s in and too early. The busy look at 1.45 discards
    // that, 1.6 starts a new count, and 2.1 is exactly 0.5 s later, which is enough.
    EXPECT_EQ(shot.decide(1.0, false, true).action, Shot::Action::Wait) << "first quiet frame";
    EXPECT_EQ(shot.decide(1.4, false, true).action, Shot::Action::Wait);
    EXPECT_EQ(shot.decide(1.45, true, true).action, Shot::Action::Wait) << "busy again";
    EXPECT_EQ(shot.decide(1.6, false, true).action, Shot::Action::Wait) << "the quiet half second starts over";
    EXPECT_EQ(shot.decide(2.1, false, true).action, Shot::Action::Take);
    EXPECT_EQ(shot.decide(2.2, false, true).action, Shot::Action::Done) << "once";
}

TEST(Shot, TheZoomComesFirstThenItsOwnRenders) {
    Shot shot("shot.png", 1.0f);
    shot.decide(0.0, false, true);
    // Quiet since 0.0, but a requested zoom takes the place of the first Take. The half second
    // then has to pass again: from 0.8 to 1.31 is 0.51 s.
    Shot::Decision d = shot.decide(0.6, false, true);
    ASSERT_EQ(d.action, Shot::Action::SetZoom);
    EXPECT_FLOAT_EQ(d.zoom, 1.0f);
    EXPECT_EQ(shot.decide(0.7, false, false).action, Shot::Action::Wait) << "the detail render is outstanding";
    EXPECT_EQ(shot.decide(0.8, false, true).action, Shot::Action::Wait);
    EXPECT_EQ(shot.decide(1.31, false, true).action, Shot::Action::Take);
}

TEST(Shot, GivesUpAtTheDeadline) {
    Shot shot("shot.png", std::nullopt, 60.0);
    EXPECT_EQ(shot.decide(5.0, true, false).action, Shot::Action::Wait);
    EXPECT_EQ(shot.decide(64.9, true, false).action, Shot::Action::Wait);
    // The limit runs from the first decide() at 5.0, not from zero: 5 + 60 = 65. Giving up is
    // final, so a quiet, ready frame at 70 no longer yields a picture.
    EXPECT_EQ(shot.decide(65.0, true, false).action, Shot::Action::GiveUp) << "60 s after the first look";
    EXPECT_EQ(shot.decide(70.0, false, true).action, Shot::Action::Done);
}

TEST(Shot, TheWindowStepTakesWritesAndCloses) {
    auto dir = testing_support::fresh_dir("shot");
    window::Headless h({200, 100});
    Shot shot(dir / "shot.png", 2.0f);
    std::optional<float> zoom;
    // At 0.05 s a frame, 60 frames are 3 s: ample for the half second, yet bounded if no zoom
    // comes.
    for (int i = 0; i < 60 && !zoom; ++i) {
        h.frame([&](window::Context& c) { shot.step(c, false, true, [&](float z) { zoom = z; }); }, {}, 0.05);
    }
    EXPECT_EQ(zoom, 2.0f);
    std::vector<window::Command> commands;
    for (int i = 0; i < 60 && commands.empty(); ++i) {
        h.frame([&](window::Context& c) { shot.step(c, false, true, [](float) {}); }, {}, 0.05);
        commands = h.ctx().take_commands();
    }
    ASSERT_EQ(commands.size(), 1u);
    ASSERT_EQ(commands[0].kind, window::Command::Kind::Screenshot);
    window::ColorImage picture(2, 2);
    // The test plays the window's part by handing a picture to the command's callback. Writing the
    // file and queuing Close both happen in there.
    commands[0].screenshot(h.ctx(), picture);
    auto written = testing_support::read_file(dir / "shot.png");
    auto back = window::decode_png(std::span(reinterpret_cast<const std::uint8_t*>(written.data()), written.size()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 2u);
    auto closing = h.ctx().take_commands();
    ASSERT_EQ(closing.size(), 1u);
    EXPECT_EQ(closing[0].kind, window::Command::Kind::Close);
    EXPECT_EQ(h.ctx().exit_status(), 0);
}

TEST(Shot, AFailedWriteEndsWithStatusOne) {
    window::Headless h;
    for (const char* name : {"shot.bmp", "no/such/folder/shot.png"}) {
        Shot shot(testing_support::sandbox_root() / name);
        // Both rounds share one window, so a status of 1 left by the first would let the second
        // pass unearned.
        h.ctx().set_exit_status(0);
        testing::internal::CaptureStderr();
        ASSERT_FALSE(write_shot(shot.path(), window::ColorImage(1, 1))) << name;
        std::vector<window::Command> commands;
        for (int i = 0; i < 10 && commands.empty(); ++i) {
            h.frame([&](window::Context& c) { shot.step(c, false, true, [](float) {}); }, {}, 0.3);
            commands = h.ctx().take_commands();
        }
        ASSERT_FALSE(commands.empty());
        commands.back().screenshot(h.ctx(), window::ColorImage(1, 1));
        std::string err = testing::internal::GetCapturedStderr();
        // rfind with position 0 tests the start of the text; the reason after the colon is left
        // open.
        EXPECT_EQ(err.rfind("KAVRIK_SCREENSHOT: cannot write " + shot.path().string() + ": ", 0), 0u) << err;
        EXPECT_EQ(h.ctx().exit_status(), 1) << name;
        EXPECT_EQ(h.ctx().take_commands().back().kind, window::Command::Kind::Close) << "the window still closes";
    }
}

TEST(Shot, FromTheEnvironment) {
    ::setenv("KAVRIK_SCREENSHOT", "out.png", 1);
    ::setenv("KAVRIK_ZOOM", "0", 1);
    auto shot = Shot::from_env();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->path(), "out.png");
    shot->decide(0, false, true);
    // Quiet from 0 to 1 would give SetZoom first if the 0 had been kept as a zoom.
    EXPECT_EQ(shot->decide(1, false, true).action, Shot::Action::Take) << "a zoom of 0 is not a zoom";
    ::setenv("KAVRIK_SCREENSHOT", "\xff.png", 1);
    EXPECT_FALSE(Shot::from_env()) << "not UTF-8";
    ::unsetenv("KAVRIK_SCREENSHOT");
    ::unsetenv("KAVRIK_ZOOM");
    EXPECT_FALSE(Shot::from_env());
}

}  // namespace
}  // namespace app::harness
