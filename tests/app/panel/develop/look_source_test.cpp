// Where the Print section takes its look from: a look not made yet is made
// on a thread of its own while the section goes on with the last one it
// had (none at first), and the window is asked to paint once it is there.
#include "app/panel/develop/print/look_source.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace app::panel::print {
namespace {

using film::params::FilmParams;
using film::stock::Stock;

// Calls `get` until it gives the look of `params` (or five seconds pass).
film::chain::cache::SharedLook wait_for(LookSource& source, const FilmParams& params, const window::Repainter& r) {
    for (int i = 0; i < 500; ++i) {
        film::chain::cache::SharedLook look = source.get(params, r);
        if (look && film::chain::cache::find(params) == look) return look;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

TEST(LookSource, ALookNotMadeYetIsMadeAsideWhileTheLastOneIsDrawn) {
    film::chain::cache::clear();
    std::atomic<int> woken{0};
    auto state = std::make_shared<window::RepaintState>([&] { ++woken; });
    const window::Repainter repaint(state);
    LookSource source;

    FilmParams trix = FilmParams::defaults_for(Stock::TriX400);
    EXPECT_EQ(source.get(trix, repaint), nullptr) << "nothing yet: the frame does not wait for it";
    const film::chain::cache::SharedLook first = wait_for(source, trix, repaint);
    ASSERT_NE(first, nullptr);
    // The look reaches the cache a moment before the worker asks for a frame.
    for (int i = 0; i < 500 && woken.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(woken.load(), 0) << "the window is asked to paint once it is there";

    FilmParams toned = trix;
    toned.output = film::params::Output::Print;
    toned.toning = film::params::Toning::Selenium;
    EXPECT_EQ(source.get(toned, repaint), first) << "the last look while the new one is made";
    const film::chain::cache::SharedLook second = wait_for(source, toned, repaint);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(source.get(toned, repaint), second) << "kept for the frames after";
}

}  // namespace
}  // namespace app::panel::print
