// The application object's pure pieces: the preferences' save timer and the
// window title.
#include <gtest/gtest.h>

#include "app/kavrik_app.hpp"
#include "i18n/i18n.hpp"

namespace app {
namespace {

using Step = PreferencesWatch::Step;

// Each change starts the half second again: the one at 1.3 moves the save from 1.5 to 1.8.
TEST(PreferencesWatch, ChangesInQuickSuccessionAreWrittenOnceHalfASecondAfterTheLast) {
    PreferencesWatch watch;
    preferences::Preferences live;
    // Untouched defaults count as already saved.
    EXPECT_EQ(watch.frame(live, 0.0).step, Step::Nothing);

    live.viewer_lightness = 30.0f;
    EXPECT_EQ(watch.frame(live, 1.0).step, Step::Changed);
    EXPECT_EQ(watch.frame(live, 1.2).step, Step::Wait);
    live.viewer_lightness = 40.0f;  // 0.3 s after the first change
    EXPECT_EQ(watch.frame(live, 1.3).step, Step::Changed);
    auto waiting = watch.frame(live, 1.5);
    EXPECT_EQ(waiting.step, Step::Wait);
    // 1.3 + 0.5 - 1.5 = 0.3 s are left.
    EXPECT_NEAR(waiting.wait, 0.3, 1e-9) << "the repaint comes when the save is due";
    EXPECT_EQ(watch.frame(live, 1.79).step, Step::Wait);
    EXPECT_EQ(watch.frame(live, 1.8).step, Step::Save);
    // The watch only says when to save; the caller writes and then reports it here, after which
    // the same values need nothing more.
    watch.saved();
    EXPECT_EQ(watch.frame(live, 5.0).step, Step::Nothing) << "one write for the two changes";
}

TEST(WindowTitle, FollowsTheSelection) {
    // The title for several photos is translated text, so the language is fixed first.
    i18n::set_language(i18n::Lang::English);
    TitleKey key;
    EXPECT_EQ(title_of(key), "");
    key.primary = std::pair{fs::path("/p/storm.jpg"), std::string("storm.jpg (2)")};
    // The count decides before the primary: 0 gives no title, 1 the primary's label, more the
    // number.
    key.selected = 0;
    EXPECT_EQ(title_of(key), "") << "nothing selected";
    key.selected = 1;
    EXPECT_EQ(title_of(key), "storm.jpg (2)");
    key.selected = 3;
    EXPECT_EQ(title_of(key), "3 photos");
}

}  // namespace
}  // namespace app
