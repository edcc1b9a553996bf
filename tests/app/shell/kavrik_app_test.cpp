// The application object: the preferences' save timer, the window title, and
// the harness's steps carried out on the real object in a window without a
// display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "app/shell/kavrik_app.hpp"
#include "app/theme/theme.hpp"
#include "app/widgets/section.hpp"
#include "file/file.hpp"
#include "i18n/i18n.hpp"
#include "support/sandbox.hpp"
#include "window/headless.hpp"
#include "app/workers_support.hpp"
#include "app/fake_platform.hpp"
#include "app/posed_app.hpp"
#include "app/commands/built.hpp"
#include "app/commands/dispatcher.hpp"

namespace app {
namespace {

using Step = PreferencesWatch::Step;

// frame() compares the live preferences with those it saw before. A difference gives Changed and
// restarts the half second, an unchanged look inside it gives Wait, and the first look after it
// gives Save. The clock is an argument, so the test needs no sleeping.
TEST(PreferencesWatch, ChangesInQuickSuccessionAreWrittenOnceHalfASecondAfterTheLast) {
    PreferencesWatch watch;
    preferences::Preferences live;
    // The first look has nothing to compare with and so must not count as a change; otherwise each
    // start would lead to a write.
    EXPECT_EQ(watch.frame(live, 0.0).step, Step::Nothing);

    live.viewer_lightness = 30.0f;
    EXPECT_EQ(watch.frame(live, 1.0).step, Step::Changed);
    EXPECT_EQ(watch.frame(live, 1.2).step, Step::Wait);
    live.viewer_lightness = 40.0f;  // 0.3 s after the first change
    EXPECT_EQ(watch.frame(live, 1.3).step, Step::Changed);
    // The last change was at 1.3, so the save is due at 1.3 + 0.5 = 1.8. At 1.5 that leaves 0.3 s,
    // which the caller can use as its repaint delay.
    auto waiting = watch.frame(live, 1.5);
    EXPECT_EQ(waiting.step, Step::Wait);
    EXPECT_NEAR(waiting.wait, 0.3, 1e-9) << "the repaint comes when the save is due";
    EXPECT_EQ(watch.frame(live, 1.79).step, Step::Wait);
    EXPECT_EQ(watch.frame(live, 1.8).step, Step::Save);
    // Save is a request to the caller, who reports the finished write with saved(). From then on
    // the same preferences count as stored and give Nothing.
    watch.saved();
    EXPECT_EQ(watch.frame(live, 5.0).step, Step::Nothing) << "one write for the two changes";
}

// The number of selected photos decides before the name does: 0 gives an empty title even with a
// primary set, 1 gives the primary's label, and more give a count. The language is fixed first
// because the count is translated text.
TEST(WindowTitle, FollowsTheSelection) {
    i18n::set_language(i18n::Lang::English);
    TitleKey key;
    EXPECT_EQ(title_of(key), "");
    // The label carries the variant number, which the path does not, so the title has to come from
    // the second half of the pair.
    key.primary = std::pair{fs::path("/p/storm.jpg"), std::string("storm.jpg (2)")};
    key.selected = 0;
    EXPECT_EQ(title_of(key), "") << "nothing selected";
    key.selected = 1;
    EXPECT_EQ(title_of(key), "storm.jpg (2)");
    key.selected = 3;
    EXPECT_EQ(title_of(key), "3 photos");
}

}  // namespace
}  // namespace app

// --- the application object in a window without a display ---

namespace app {
namespace {

using app_testing::Posed;
using app_testing::photos;

// A script is a list of steps parted by commas. Within a step, ";" parts the files of add and "+"
// parts the places of select, which count from 0. Posed runs the script on a real application
// object, and frames_until() draws frames until its condition holds.
TEST(HarnessSteps, AddSelectAndSplitRunInOrder) {
    const fs::path dir = testing_support::fresh_dir("harness-steps");
    auto files = photos(dir, 2);
    std::string script = "add=";
    script.append(files[0]).append(";").append(files[1]).append(", select=0+1, split");
    Posed posed(script);
    // The split is the last step, so once it shows up the two before it have had their turn.
    ASSERT_TRUE(posed.frames_until([](const State& s) { return s.viewer.navigation.split.has_value(); }));
    const auto& s = posed.app->state().session;
    ASSERT_EQ(s.list().size(), 2u);
    EXPECT_EQ(s.selection().size(), 2u) << "both photos selected";
    EXPECT_EQ(s.primary_id, s.visible_ids().front()) << "the first is the primary";
    // A split step without a value puts the divider in the middle.
    EXPECT_EQ(*posed.app->state().viewer.navigation.split, 0.5f);
    EXPECT_TRUE(posed.app->state().list.shown) << "a second photo opens the list";
}

TEST(HarnessSteps, PlacesThatNameNoPhotoDoNothing) {
    const fs::path dir = testing_support::fresh_dir("harness-places");
    auto files = photos(dir, 3);
    // Place 2 is the third of three photos; place 9 is past the end. The step alone comes last and
    // sets the solo photo, which makes it a usable sign that the script has got through.
    Posed posed("select=2, select=9, nolist, alone", files);
    ASSERT_TRUE(posed.frames_until([](const State& s) { return s.viewer.solo.has_value(); }));
    const State& st = posed.app->state();
    const auto ids = st.session.visible_ids();
    EXPECT_EQ(st.session.primary_id, ids[2]) << "select=9 with three photos leaves the selection";
    EXPECT_EQ(st.session.selection().size(), 1u);
    EXPECT_EQ(st.viewer.solo, ids[2]);
    EXPECT_FALSE(st.list.shown);
    // Two or more visible photos are what opens the list in the test above. With that count
    // reached and the list still hidden, the nolist step has outlasted the automatic opening.
    EXPECT_GE(st.list.visible_count, 2u) << "the list does not open again by itself";
}

TEST(HarnessSteps, SettingsOfPhotosAndPreferences) {
    const fs::path dir = testing_support::fresh_dir("harness-settings");
    auto files = photos(dir, 2);
    // pick_stock names a film and then a place, so velvia50:1 changes the second photo alone. set
    // names a place, then a setting and its value; a setting that does not exist is passed over
    // and the script goes on.
    Posed posed("pick_stock=velvia50:1, set=0:amount=70, set=0:nonsense=1, stock=trix400, modified, viewer_bg=60, "
                "accent=coral, drop=3",
                files);
    ASSERT_TRUE(posed.frames_until([](const State& s) { return s.preferences.viewer_lightness == 60.0f; }));
    const State& st = posed.app->state();
    const auto list = st.session.list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]->params.stock, film::stock::Stock::Velvia50);
    // The first photo is the selection: grain 70, then Tri-X, then 15 more grain.
    EXPECT_EQ(list[0]->params.stock, film::stock::Stock::TriX400);
    // The film change in between must leave the amount alone: 70 from set, kept through stock,
    // plus 15 from modified makes 85.
    EXPECT_EQ(list[0]->params.amount, 85.0f);
    EXPECT_EQ(st.preferences.accent, theme::Accent::Coral);
    // The accent lives in two places: the preferences and a process-wide atomic number. A step
    // that set the preference alone would leave the number at its old value.
    EXPECT_EQ(theme::CURRENT_ACCENT.load(), std::uint8_t(theme::Accent::Coral)) << "applied at once";
}

// The list's and the loupe's steps: variants, a hand-over, a menu request,
// and loupe values taken only when they are finite and in range.
TEST(HarnessSteps, VariantsMenusAndTheLoupe) {
    const fs::path dir = testing_support::fresh_dir("harness-loupe");
    auto files = photos(dir, 2);
    // Places refer to the list as it stands when a step runs. Two files are opened, and select=3
    // finds a photo because the two variant steps before it have made the list four long. Moving
    // select=3 ahead of them would name no photo.
    Posed posed("select=0, new_variant, clone_variant, select=3, handed_over=rapidraw, photo_menu=1, "
                "loupe_zoom=0, loupe_zoom=-5, loupe_zoom=nan, loupe_zoom=inf, loupe_zoom=200, "
                "loupe_at=nan:0.5, loupe_at=0.25, loupe_at=2:-1, viewer_bg=61",
                files);
    ASSERT_TRUE(posed.frames_until([](const State& s) { return s.preferences.viewer_lightness == 61.0f; }));
    const State& st = posed.app->state();
    const auto list = st.session.list();
    ASSERT_EQ(list.size(), 4u) << "a fresh variant, then a clone of it";
    EXPECT_EQ(st.session.variant_number(list[1]->id), 2u);
    ASSERT_TRUE(list[3]->host);
    EXPECT_EQ(list[3]->host->kind, host::Host::RapidRaw);
    EXPECT_FALSE(list[3]->host->app) << "no recorded host application";
    // handed_over follows select=3, so it marks the entry at place 3. The entry at place 0 was
    // selected earlier in the script and must stay without a host.
    EXPECT_FALSE(list[0]->host) << "only the selection is handed over";
    // By the time the frames stop, the request may sit in either field. Both count, as long as the
    // id is that of place 1.
    EXPECT_TRUE(st.list.menu_request == list[1]->id || st.list.menu_by_request == list[1]->id);

    // The step takes a percentage while the state holds a factor: 200 becomes 2.0.
    EXPECT_EQ(st.viewer.loupe.magnification, 2.0f) << "0, negatives and non-numbers change nothing";
    // A centre is given as fractions of the photo, 0 to 1 on both axes. For 2:-1 the first half is
    // cut to 1 and the second raised to 0, whereas nan:0.5 and the single number 0.25 are dropped
    // whole.
    EXPECT_EQ(st.viewer.loupe.centre_of(list[3]->id), (loupe::Centre{1.0f, 0.0f}))
        << "halves that do not read change nothing; the rest is clamped to the photo";
}

// The alerts, the notice and the close question of the frame, as the
// harness poses them and a user answers them.
TEST(HarnessSteps, ErrorsNoticesAndTheCloseQuestion) {
    // "|" parts the title from the detail. Of the three errors the second equals the one just
    // before it, so two alerts remain; "Second" has no detail.
    Posed posed("error=Couldn’t save a.jpg.|the disk is full, error=Couldn’t save a.jpg.|the disk is full, "
                "error=Second, notice_finder=Exported a.jpg");
    ASSERT_TRUE(posed.frames_until([](const State& s) { return s.notice.has_value(); }));
    const State& st = posed.app->state();
    ASSERT_EQ(st.alerts.size(), 2u) << "the repeat of the last problem is dropped";
    // The script gives the detail in lower case without a full stop; it is made into a sentence on
    // the way in.
    EXPECT_EQ(st.alerts.front().detail, "The disk is full.");
    EXPECT_TRUE(st.notice->show_finder);
    for (int i = 0; i < 5; ++i) posed.h.frame(*posed.app);
    // Equality is meant here, not nearness: while an alert is up not even one frame's time may be
    // taken off the notice.
    EXPECT_EQ(st.notice->left, harness::NOTICE_SECONDS) << "the notice waits while an alert is shown";

    const window::KeyEvent enter{window::Key::Enter, true, false, {}};
    posed.h.frame(*posed.app, {enter});
    ASSERT_EQ(st.alerts.size(), 1u) << "Enter answers the front alert";
    EXPECT_EQ(st.alerts.front().title, "Second");
    // This Enter comes in the frame right after the first alert was answered, before the next one
    // is on screen. It must not count, or a repeated key could dismiss an alert nobody has seen.
    posed.h.frame(*posed.app, {enter});
    EXPECT_EQ(st.alerts.size(), 1u) << "the next one shows from the following frame on";
    // These frames bring the second alert on screen, so that the Escape after them has something
    // to answer.
    for (int i = 0; i < 3; ++i) posed.h.frame(*posed.app);
    posed.h.frame(*posed.app, {window::KeyEvent{window::Key::Escape, true, false, {}}});
    EXPECT_TRUE(st.alerts.empty());
    posed.h.frame(*posed.app);
    posed.h.frame(*posed.app);
    EXPECT_LT(st.notice->left, harness::NOTICE_SECONDS) << "then its time runs";

    // A second application object starts without alerts or a notice, so the keys below can reach
    // nothing but the close question.
    Posed closing("closing");
    ASSERT_TRUE(closing.frames_until([](const State& s) { return s.closing; }));
    // Enter goes in on three frames running, so at least one press should meet the question after
    // it has been drawn. A default button would react to it.
    for (int i = 0; i < 3; ++i) closing.h.frame(*closing.app, {enter});
    EXPECT_TRUE(closing.app->state().closing) << "the close question has no default button";
    closing.h.frame(*closing.app, {window::KeyEvent{window::Key::Escape, true, false, {}}});
    EXPECT_FALSE(closing.app->state().closing);
    // Both flags matter: closing says the question is open, close_confirmed that the user agreed.
    // Cancel clears the first and must leave the second unset.
    EXPECT_FALSE(closing.app->state().close_confirmed) << "Escape is Cancel";
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// The session file belongs to one window at a time through a lock, and session_saver.kept() tells
// whether this window holds it. The test opens a second window beside the first, ends both, and
// starts again from the same file.
TEST(SecondWindow, StartsEmptyAndKeepsNoSessionWhileTheFirstIsOpen) {
    const fs::path dir = testing_support::fresh_dir("second-window");
    auto files = photos(dir, 1);
    const fs::path session = dir / "session.toml";
    // The first window is held by pointer so that it can be destroyed in the middle of the test,
    // before the restart.
    auto first = std::make_unique<Posed>("", files, session);
    ASSERT_TRUE(first->app->state().session_saver.kept());
    ASSERT_TRUE(first->frames_until([](const State& s) { return s.session.list().size() == 1; }));
    {
        Posed second("", {}, session);
        EXPECT_FALSE(second.app->state().session_saver.kept()) << "the session file is the first window's";
        EXPECT_TRUE(second.app->state().session.list().empty());
        // The second window goes through its normal exit while its list is empty. Had that written
        // the session, the restart below would find no photo.
        second.app->on_exit();
    }
    // The order counts: on_exit() runs while the object still exists, and reset() then destroys
    // it, which lets the lock go. With the first window still alive, the restarted one would be
    // refused the session as the second was.
    first->app->on_exit();
    first.reset();

    Posed restarted("", {}, session);
    EXPECT_TRUE(restarted.app->state().session_saver.kept()) << "the lock went with the first window";
    ASSERT_EQ(restarted.app->state().session.list().size(), 1u) << "the first window's photo is back";
    EXPECT_TRUE(file::same_path(restarted.app->state().session.list()[0]->path, files[0]));
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// A press without modifiers unless told otherwise. No release event follows, so the tests here act
// on the press alone.
window::KeyEvent key(window::Key k, window::Modifiers mods = {}) { return window::KeyEvent{k, true, false, mods}; }

TEST(FrameKeys, AcceleratorsAndPlainKeysAct) {
    const fs::path dir = testing_support::fresh_dir("frame-keys");
    auto files = photos(dir, 3);
    Posed posed("", files);
    // The photos arrive over several frames. Keys sent before all three are listed would act on a
    // shorter list.
    ASSERT_TRUE(posed.frames_until([](const State& s) { return s.session.list().size() == 3; }));
    const State& st = posed.app->state();
    EXPECT_EQ(st.session.selection().size(), 1u);

    posed.h.frame(*posed.app, {key(window::Key::Y)});
    EXPECT_TRUE(st.viewer.navigation.split.has_value()) << "Y: the split view";
    posed.h.frame(*posed.app, {key(window::Key::D)});
    // The panel starts out shown. If the command is built, D hides it and the expected value is
    // !true = false; if not, D does nothing and it stays true.
    EXPECT_EQ(st.panel.shown, !commands::built(actions::TogglePanel{})) << "D: the panel, once it is drawn";
    posed.h.frame(*posed.app, {key(window::Key::Escape)});
    EXPECT_FALSE(st.viewer.navigation.split.has_value()) << "Escape leaves the split view";

    window::Modifiers ctrl;
    ctrl.ctrl = true;
    // With Ctrl held the key goes to the menu's accelerators instead of the plain keys.
    posed.h.frame(*posed.app, {key(window::Key::A, ctrl)});
    EXPECT_EQ(st.session.selection().size(), 3u) << "Ctrl+A: the menu's Select All";
    // J does more than move the primary: it also shrinks the selection of three back to a single
    // photo.
    posed.h.frame(*posed.app, {key(window::Key::J)});
    EXPECT_EQ(st.session.selection().size(), 1u) << "J: the next photo alone";
}

// While a question is on screen, or a rename field is open, the window's
// single keys do nothing behind it.
TEST(FrameKeys, AQuestionOrARenameFieldHoldsTheKeys) {
    const fs::path dir = testing_support::fresh_dir("frame-keys-held");
    auto files = photos(dir, 3);
    Posed posed("", files);
    ASSERT_TRUE(posed.frames_until([](const State& s) { return s.session.list().size() == 3; }));
    State& st = posed.app->state();
    const auto first = st.session.primary_id;
    // Sends D and J in a frame apiece and expects no effect. This tells something because both
    // could act: the panel is shown, and two more photos follow the primary.
    auto keys_do_nothing = [&](const char* what) {
        posed.h.frame(*posed.app, {key(window::Key::D)});
        EXPECT_TRUE(st.panel.shown) << "D behind " << what;
        posed.h.frame(*posed.app, {key(window::Key::J)});
        EXPECT_EQ(st.session.primary_id, first) << "J behind " << what;
    };

    // The question after a crash (an alert that is not an error).
    st.report.crashed_last_time = true;
    // The flag is set by hand, so a few frames must pass for the question to be on screen and hold
    // the keys before they are tried.
    for (int i = 0; i < 3; ++i) posed.h.frame(*posed.app);
    keys_do_nothing("the crash question");
    posed.h.frame(*posed.app, {key(window::Key::Escape)});
    EXPECT_FALSE(st.report.crashed_last_time) << "Escape answers Not Now";
    posed.h.frame(*posed.app);

    // A style's name being edited in its row.
    st.styles.rename = styles_ui::RenameDraft{};
    // The rename draft lives in the state alone here; its presence is enough to hold the keys, and
    // reset() gives them back.
    keys_do_nothing("a rename field");
    st.styles.rename.reset();

    // The counter-check: the same D that did nothing twice now hides the panel, so the holds were
    // what stopped it and not a dead key.
    posed.h.frame(*posed.app, {key(window::Key::D)});
    EXPECT_FALSE(st.panel.shown) << "D once nothing holds the keys";
}

// K (search) and Help > Tour must never leave the keyboard dead: until the
// search box and the tour are drawn they do nothing, and a box or tour left
// open unseen closes with Escape.
TEST(FrameKeys, SearchAndTourLeaveTheKeysWorking) {
    const fs::path dir = testing_support::fresh_dir("frame-keys-dead");
    auto files = photos(dir, 3);
    Posed posed("", files);
    ASSERT_TRUE(posed.frames_until([](const State& s) { return s.session.list().size() == 3; }));
    State& st = posed.app->state();
    const auto ids = st.session.visible_ids();
    ASSERT_EQ(st.session.primary_id, ids[0]);

    posed.h.frame(*posed.app, {key(window::Key::K)});
    posed.h.frame(*posed.app, {key(window::Key::J)});
    // The two branches take different ways to the same place. Unbuilt, K does nothing and J moves
    // on at once; built, J is held until Escape has closed the box. Both end on the second photo,
    // which the steps below rely on.
    if (!commands::built(actions::Search{})) {
        EXPECT_EQ(st.session.primary_id, ids[1]) << "J after K";
    } else {
        // The search box holds the keys while it shows; Escape closes it.
        ASSERT_TRUE(st.omnibox.shown);
        EXPECT_EQ(st.session.primary_id, ids[0]) << "J while the search box shows";
        posed.h.frame(*posed.app, {key(window::Key::Escape)});
        EXPECT_FALSE(st.omnibox.shown) << "Escape closes the search box";
        posed.h.frame(*posed.app, {key(window::Key::J)});
        EXPECT_EQ(st.session.primary_id, ids[1]) << "J after the search box";
    }
    if (!commands::built(actions::Tour{})) {
        testing_support::FakePlatform platform;
        dispatcher::act(st, platform, actions::Tour{});  // Help > Tour
        EXPECT_FALSE(st.tour.has_value());
        posed.h.frame(*posed.app, {key(window::Key::J)});
        EXPECT_EQ(st.session.primary_id, ids[2]) << "J after Tour";
    } else {
        // The tour holds the keys while it shows; Escape ends it.
        testing_support::FakePlatform platform;
        dispatcher::act(st, platform, actions::Tour{});
        ASSERT_TRUE(st.tour.has_value());
        // One frame without input lets the tour appear before J is sent. As with the search box,
        // both branches leave the third photo as the primary.
        posed.h.frame(*posed.app, {});
        posed.h.frame(*posed.app, {key(window::Key::J)});
        EXPECT_EQ(st.session.primary_id, ids[1]) << "J while the tour shows";
        posed.h.frame(*posed.app, {key(window::Key::Escape)});
        EXPECT_FALSE(st.tour.has_value()) << "Escape ends the tour";
        posed.h.frame(*posed.app, {key(window::Key::J)});
        EXPECT_EQ(st.session.primary_id, ids[2]) << "J after the tour";
    }

    // Left open anyway (an old session's state, a script): Escape frees the keys.
    st.omnibox.shown = !commands::built(actions::Search{});
    // Sets the tour and the search box open just where they are not built, the case in which
    // nothing on screen shows why the keys are held. Where they are built both start closed, and
    // the checks after Escape hold anyway.
    st.tour = commands::built(actions::Tour{}) ? std::nullopt : std::optional<tour::Tour>(tour::Tour{});
    posed.h.frame(*posed.app, {key(window::Key::Escape)});
    EXPECT_FALSE(st.omnibox.shown);
    EXPECT_FALSE(st.tour.has_value());
    posed.h.frame(*posed.app, {key(window::Key::H)});
    // H goes back where J goes on: from the third photo to the second. That it moves at all shows
    // the plain keys are free again.
    EXPECT_EQ(st.session.primary_id, ids[1]) << "H after Escape";
}

TEST(HarnessSteps, HelpTourAndReportArePosed) {
    i18n::set_language(i18n::Lang::English);
    // The value after report= chooses which outcome is posed, along with sample text and an
    // address for the fields. The report comes last, so its being open also vouches for help and
    // tour.
    Posed posed("help=films, tour=9, report=too_many");
    ASSERT_TRUE(posed.frames_until([](const State& s) { return s.report.open; }));
    const State& st = posed.app->state();
    EXPECT_EQ(st.help.tab, help::HelpTab::Films);
    ASSERT_TRUE(st.tour);
    // Steps count from 0 in the state and end at 3, so a 9 in the script is held to 3 instead of
    // pointing past the end.
    EXPECT_EQ(st.tour->step, 3u) << "the last step at most";
    EXPECT_EQ(st.report.outcome, report::Problem::TooMany);
    EXPECT_EQ(st.report.what, "Exporting 40 photos, it stopped at the 12th and the window froze.");
    EXPECT_EQ(st.report.email, harness::SAMPLE_EMAIL);

    // This value poses the question asked after a crash, which comes before the report; the report
    // window itself must stay closed until it is answered.
    Posed crash("report=crash");
    ASSERT_TRUE(crash.frames_until([](const State& s) { return s.report.crashed_last_time; }));
    EXPECT_FALSE(crash.app->state().report.open) << "the question alone";
}

TEST(HarnessSteps, HoverSectionNamesTheBandDrawnAsHovered) {
    Posed posed("hover_section=Grain, viewer_bg=61");
    // The hover step leaves its mark in the window's memory and not in the application state. The
    // lightness step after it gives frames_until() something to wait for.
    ASSERT_TRUE(posed.frames_until([](const State& s) { return s.preferences.viewer_lightness == 61.0f; }));
    // get() hands back a pointer that is null when nothing is stored under the id, so it is
    // checked before the name is read.
    const std::string* named = posed.h.ctx().memory().get<std::string>(window::id_of(section::DEBUG_HOVER));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(*named, "Grain");
}

TEST(HarnessSteps, PreferencesOfTheDefaults) {
    // The two hide steps add up instead of replacing one another. In the first, trix400 stands
    // twice and counts once, nope is no film, and ravev may not be hidden. The last step,
    // same_iso, is the one waited for.
    Posed posed("hide=trix400+ravev+nope+trix400, hide=velvia50, initial=portra400, default=amount=70, "
                "default=nonsense=1, same_iso=800");
    ASSERT_TRUE(posed.frames_until([](const State& s) { return s.preferences.defaults.same_iso; }));
    const preferences::Preferences& p = posed.app->state().preferences;
    using film::stock::Stock;
    EXPECT_EQ(p.hidden_films, (std::vector<Stock>{Stock::TriX400, Stock::Velvia50})) << "once each, never ravev";
    EXPECT_EQ(p.defaults.initial_film, Stock::Portra400);
    EXPECT_EQ(p.defaults.values.amount, 70.0f);
    EXPECT_FLOAT_EQ(p.defaults.values.iso, 60.0f) << "ISO 800 on the slider's scale";
    // The initial film is more than a stored preference: it has to reach the session's settings
    // for new photos as well.
    EXPECT_EQ(posed.app->state().session.new_params.stock, Stock::Portra400) << "new photos start on the initial film";
}

// Both rounds use one session file in a fresh folder. The first finds none and opens the tour; the
// second reads what the first saved and must not. The environment is set up by hand because the
// application object is built here without Posed.
TEST(WelcomeTour, OpensByItselfOnTheFirstStartOnly) {
    const fs::path session = testing_support::fresh_dir("tour-session") / "session.toml";
    ::setenv("KAVRIK_SESSION", session.c_str(), 1);
    ::unsetenv("KAVRIK_STATE");
    ::unsetenv("KAVRIK_SCREENSHOT");
    for (bool first : {true, false}) {
        // Window and application are built anew and destroyed in each round, so the second round
        // knows about the first through the file alone.
        window::Headless h;
        window::CreationContext creation{h.ctx(), nullptr, ""};
        auto app = std::make_unique<KavrikApp>(creation, std::vector<std::string>{});
        EXPECT_EQ(app->state().tour.has_value(), first) << (first ? "the first start" : "a later start");
        if (first) {
            EXPECT_EQ(app->state().tour->step, 0u);
        }
        // The mark is set as soon as the tour opens, not when it ends. No frame has been drawn at
        // this point.
        EXPECT_TRUE(app->state().persisted.toured);
        app->state().save();  // even a tour skipped at once counts
    }
}

// Makes the same event as key() above, for the tests of the help, tour and report windows.
window::KeyEvent press(window::Key k, window::Modifiers mods = {}) { return window::KeyEvent{k, true, false, mods}; }

TEST(FrameWindows, TourKeysStepAndEnd) {
    Posed posed("tour=1");
    ASSERT_TRUE(posed.frames_until([](const State& s) { return s.tour.has_value(); }));
    State& st = posed.app->state();
    // The state has the tour already; two more frames let its window come up and take the keys.
    for (int i = 0; i < 2; ++i) posed.h.frame(*posed.app);
    window::Modifiers ctrl;
    ctrl.ctrl = true;
    posed.h.frame(*posed.app, {press(window::Key::ArrowLeft)});
    EXPECT_EQ(st.tour->step, 0u) << "never before the first step";
    posed.h.frame(*posed.app, {press(window::Key::ArrowRight)});
    EXPECT_EQ(st.tour->step, 1u);
    posed.h.frame(*posed.app, {press(window::Key::ArrowRight, ctrl)});
    // Modifiers have to be looked at, not just the key: plain Right has just moved the tour from 0
    // to 1, and the same key with Ctrl must leave it at 1.
    EXPECT_EQ(st.tour->step, 1u) << "Ctrl+Right is not the tour's";
    posed.h.frame(*posed.app, {press(window::Key::Enter, ctrl)});
    EXPECT_EQ(st.tour->step, 1u) << "nor Ctrl+Return";
    // Enter goes forward like the right arrow: 1 to 2, then 2 to 3, the last step. One more step
    // forward clears the tour instead of counting to 4.
    posed.h.frame(*posed.app, {press(window::Key::Enter)});
    posed.h.frame(*posed.app, {press(window::Key::Enter)});
    EXPECT_EQ(st.tour->step, 3u);
    posed.h.frame(*posed.app, {press(window::Key::ArrowRight)});
    EXPECT_FALSE(st.tour.has_value()) << "forward from the last step ends it";

    // A fresh tour is put straight into the state at a later step, to show that Escape does not
    // depend on how far one has got.
    st.tour = tour::Tour::at(2);
    for (int i = 0; i < 2; ++i) posed.h.frame(*posed.app);
    posed.h.frame(*posed.app, {press(window::Key::Escape)});
    EXPECT_FALSE(st.tour.has_value()) << "Escape ends it from any step";
}

TEST(FrameWindows, HelpClosesWithEscapeUnlessAnAlertWaits) {
    Posed posed("help=glossary");
    // Waiting for the focus, and not just for the tab, matters because Escape goes to the window
    // in front.
    ASSERT_TRUE(posed.frames_until([](const State& s) { return s.help.focused; }));
    State& st = posed.app->state();
    EXPECT_GT(st.help.height, 200.0f);
    raise(st, "Something went wrong", std::nullopt);
    for (int i = 0; i < 2; ++i) posed.h.frame(*posed.app);
    // Two things could take this Escape. The alert wins, and one press must not close both; the
    // second Escape below then reaches Help.
    posed.h.frame(*posed.app, {press(window::Key::Escape)});
    EXPECT_TRUE(st.alerts.empty()) << "Escape answered the alert";
    EXPECT_EQ(st.help.tab, help::HelpTab::Glossary) << "and left Help open";
    for (int i = 0; i < 2; ++i) posed.h.frame(*posed.app);
    posed.h.frame(*posed.app, {press(window::Key::Escape)});
    EXPECT_FALSE(st.help.tab.has_value());
    // Set by hand with Help already closed. A single frame must clear it, so that the mark does
    // not greet the user when Help is opened again.
    st.help.prompt_copied = true;
    posed.h.frame(*posed.app);
    EXPECT_FALSE(st.help.prompt_copied) << "the Copied mark goes with the window";
}

TEST(FrameWindows, ReportNowOpensTheReportWithTheCrashRecord) {
    Posed posed("");
    State& st = posed.app->state();
    st.report.crashed_last_time = true;
    st.report.crash_record = "Kavrik ended without quitting.";
    for (int i = 0; i < 3; ++i) posed.h.frame(*posed.app);
    // Enter takes the question's default answer, which opens the report, where Escape means Not
    // Now. The crash record becomes the report's starting text.
    posed.h.frame(*posed.app, {press(window::Key::Enter)});
    EXPECT_FALSE(st.report.crashed_last_time) << "asked once";
    EXPECT_TRUE(st.report.open);
    EXPECT_EQ(st.report.what, "Kavrik ended without quitting.");
    for (int i = 0; i < 3; ++i) posed.h.frame(*posed.app);
    posed.h.frame(*posed.app, {press(window::Key::Escape)});
    EXPECT_FALSE(st.report.open) << "Escape cancels the report";
    // Cancelling empties the text as well as closing the window, so the next report does not begin
    // with this crash.
    EXPECT_TRUE(st.report.what.empty());
}

// Escape belongs to the window in front: with the main window or Help in
// front of the report it leaves the report and its typed text alone.
TEST(FrameWindows, EscapeClosesOnlyTheWindowInFront) {
    Posed posed("report=offline");
    ASSERT_TRUE(posed.frames_until([](const State& s) { return s.report.focused; }));
    State& st = posed.app->state();
    for (int i = 0; i < 3; ++i) posed.h.frame(*posed.app);  // the what field takes the keyboard
    // A click on the photo, left of the report: the main window is in front.
    const window::Vec2 photo{60.0f, 450.0f};
    // The pointer is moved first so that the press lands on a spot the window already knows about;
    // press and release in separate frames then make up the click.
    posed.h.frame(*posed.app, {window::PointerMoved{photo}});
    posed.h.frame(*posed.app, {window::PointerButtonEvent{photo, window::PointerButton::Primary, true, {}}});
    posed.h.frame(*posed.app, {window::PointerButtonEvent{photo, window::PointerButton::Primary, false, {}}});
    // The change of focus shows up a frame later, hence the extra frame before it is checked.
    posed.h.frame(*posed.app);
    ASSERT_FALSE(st.report.focused);
    posed.h.frame(*posed.app, {press(window::Key::Escape)});
    EXPECT_TRUE(st.report.open);
    EXPECT_FALSE(st.report.what.empty()) << "the report keeps its text";

    st.help.tab = help::HelpTab::Start;
    // Setting the tab opens Help, and raise asks for it to come to the front. Without the front
    // place, Escape would go elsewhere.
    st.help.raise = true;
    ASSERT_TRUE(posed.frames_until([](const State& s) { return s.help.focused; }));
    posed.h.frame(*posed.app, {press(window::Key::Escape)});
    EXPECT_FALSE(st.help.tab.has_value()) << "Escape closes Help in front";
    // The report has now been behind another window for two Escapes, once behind the main window
    // and once behind Help, and is still open.
    EXPECT_TRUE(st.report.open);
}

// With every part of the window built, no step of the harness's table is
// reported as not understood; only an unknown key is.
TEST(HarnessSteps, EveryStepOfTheTableIsUnderstood) {
    // No photos are opened, so steps that name a place find none there; they must still count as
    // understood. The one made-up key stands next to last, and viewer_bg=61 after it shows that
    // the script carries on past a step it does not know.
    const std::string script =
        "add=,select,select_all,alone,modified,set=0:amount=40,pick_stock=trix400:0,new_variant,clone_variant,"
        "handed_over=rapidraw,photo_menu=0,nolist,drop=2,split,noloupe,loupe_zoom=200,loupe_at=0.5:0.5,save_back,"
        "export_now,stock=portra400,focus=iso,nopanel,width=300,scroll=10,collapsed,expanded,fold=Grain,folded,"
        "hover_section=Grain,apply=none,save=Mine,rename=none,context=none,hover=none,menu,search=wa,import=,export,"
        "export_tab=none,export_name=Web,export_rename=Web,export_delete=none,export_tick=,export_instagram=4:5,"
        "settings=films,accent=blue,hide=gold200,initial=trix400,default=amount=60,same_iso=800,help=agents,tour=2,"
        "omnibox=iso 800,report=offline,report=crash,closing,notice=Saved,notice_finder=Saved,error=Title|Detail,"
        "frobnicate,viewer_bg=61";
    // Capturing begins before the application exists, since steps complain on stderr as they run.
    // It ends before the first assertion, so the text is at hand for the failure message if the
    // script gets stuck.
    testing::internal::CaptureStderr();
    Posed posed(script);
    const bool ran = posed.frames_until([](const State& s) { return s.preferences.viewer_lightness == 61.0f; });
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ran) << err;
    // The whole output is compared, so one further complaint about any other step fails the test
    // and names that step.
    EXPECT_EQ(err, harness::not_understood("frobnicate") + "\n") << "only the unknown key is reported";
    const State& st = posed.app->state();
    // A few windows stand for the rest: being understood should also mean having an effect. They
    // are open side by side, as the steps do not close each other's windows.
    EXPECT_TRUE(st.settings.open);
    EXPECT_EQ(st.help.tab, help::HelpTab::Agents);
    EXPECT_TRUE(st.omnibox.shown);
    EXPECT_TRUE(st.report.open);
    EXPECT_TRUE(st.tour.has_value());
}

}  // namespace
}  // namespace app
