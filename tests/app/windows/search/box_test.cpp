// The search box in the application without a display: its pure frame
// parts (keys, placement, recent choices, the row a key chooses) and the
// box driven by typed keys: letters go into the query and run no
// shortcut, and a chosen film is one undo step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "app/commands/dispatcher.hpp"
#include "app/fake_platform.hpp"
#include "app/shell/kavrik_app.hpp"
#include "app/windows/search/omnibox.hpp"
#include "app/windows/search/step.hpp"
#include "app/workers_support.hpp"
#include "i18n/i18n.hpp"
#include "support/sandbox.hpp"
#include "window/headless.hpp"

namespace app::omnibox {
namespace {

using index::Entry;
using index::Group;
using window::Key;

// The second field says the key is down, the third that it is a repeat; these helpers make first
// presses and releases.
window::KeyEvent press(Key k, window::Modifiers mods = {}) { return {k, true, false, mods}; }
window::KeyEvent release(Key k) { return {k, false, false, {}}; }

TEST(OmniboxKeys, ArrowsEnterEscapeAndTheNumberedChoices) {
    window::Modifiers ctrl;
    ctrl.ctrl = true;
    window::InputFrame input;
    input.events = {press(Key::ArrowDown), window::KeyEvent{Key::ArrowDown, true, true, {}}, press(Key::ArrowUp),
                    press(Key::Num4, ctrl), press(Key::Num2, ctrl), press(Key::Num7, ctrl), press(Key::Enter),
                    press(Key::J)};
    // moved() must be asked before read_keys(), which takes the keys it understands out of the
    // events. Afterwards the same question gives false.
    EXPECT_TRUE(moved(input));
    const Keys keys = read_keys(input);
    // Down, a repeated Down and Up add up to 1 + 1 − 1.
    EXPECT_EQ(keys.moves, 1) << "a repeat counts";
    EXPECT_TRUE(keys.numbered);
    // The number counts from zero, so Ctrl+2 gives 1. Ctrl+4 was pressed earlier in the list but
    // loses to it.
    EXPECT_EQ(keys.number, 1u) << "Ctrl+2 comes first in the order 1 to 5";
    EXPECT_TRUE(keys.enter);
    EXPECT_FALSE(keys.escape);
    ASSERT_EQ(input.events.size(), 2u) << "Ctrl+7 and J are left for others";
    EXPECT_FALSE(moved(input));

    // 3 + 5 is 8, held at row 3, the last of four; below, 0 − 2 is held at 0.
    EXPECT_EQ(step_selection(3, 5, 4), 3u) << "Down on the last row keeps it";
    EXPECT_EQ(step_selection(0, -2, 4), 0u);
    EXPECT_EQ(step_selection(9, 0, 4), 3u) << "a shorter list";
    // An empty list also gives 0, which is no valid row there, so the number of rows must be
    // checked before the selection is used.
    EXPECT_EQ(step_selection(2, 1, 0), 0u);

    Keys numbered;
    numbered.numbered = true;
    numbered.number = 1;
    // The arguments are the keys, the selected row, whether the recent choices are showing, and
    // the number of rows. A numbered choice ignores the selected row.
    EXPECT_EQ(chosen_by_keys(numbered, 0, true, 3), 1u) << "Ctrl+2 the second recent choice";
    EXPECT_FALSE(chosen_by_keys(numbered, 0, false, 3)) << "not with a typed query";
    EXPECT_FALSE(chosen_by_keys(numbered, 0, true, 1)) << "no second one";
    Keys enter;
    enter.enter = true;
    EXPECT_EQ(chosen_by_keys(enter, 2, false, 3), 2u);
    EXPECT_FALSE(chosen_by_keys(enter, 0, false, 0)) << "Enter on an empty list chooses nothing";
}

TEST(OmniboxPlacement, OverTheViewerWithItsWidthClamped) {
    const Placement wide = placement(window::Rect{{100, 50}, {1300, 850}});
    EXPECT_FLOAT_EQ(wide.width, 540.0f);
    // Centred on the viewer: the middle of 100 and 1300 is 700, less half the width.
    EXPECT_FLOAT_EQ(wide.left, 700.0f - 270.0f);
    EXPECT_FLOAT_EQ(wide.top, 50.0f + 100.0f);
    // What is left below the top of the box, less 44 and 40: 616 points.
    EXPECT_FLOAT_EQ(wide.list_max, 850.0f - 150.0f - 44.0f - 40.0f);
    const Placement middling = placement(window::Rect{{0, 0}, {400, 150}});
    // 400 less 32, between the limits of 200 and 540.
    EXPECT_FLOAT_EQ(middling.width, 368.0f);
    // Even with the box at the very top, 150 − 44 − 40 would leave 66, so the minimum applies.
    EXPECT_FLOAT_EQ(middling.list_max, 75.0f) << "never shorter than 75";
    const Placement narrow = placement(window::Rect{{0, 0}, {220, 600}});
    // 220 less 32 would be 188, which is raised to 200.
    EXPECT_FLOAT_EQ(narrow.width, 200.0f) << "may overhang a narrow viewer";
    EXPECT_FLOAT_EQ(narrow.left, 10.0f);
}

TEST(OmniboxRecent, TheChoicesStillThereNewestFirstAndRemembered) {
    std::vector<Entry> index;
    for (const char* id : {"film:trix400", "style:/s/A.kvstyle", "row:iso"}) {
        Entry e;
        e.id = id;
        e.name = id;
        e.group = Group::Controls;
        index.push_back(e);
    }
    // The result follows the order of the remembered ids, not that of the index, where the film
    // comes first and the row last.
    const matcher::Results r = recent({"row:iso", "style:/s/Gone.kvstyle", "film:trix400"}, index);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].first, Group::Recent);
    ASSERT_EQ(r[0].second.size(), 2u) << "a deleted style is no longer listed";
    EXPECT_EQ(r[0].second[0].id, "row:iso");
    EXPECT_EQ(r[0].second[0].group, Group::Controls) << "the entry keeps its own group";
    EXPECT_EQ(r[0].second[1].id, "film:trix400");
    // With nothing remembered there is no group at all, not an empty one.
    EXPECT_TRUE(recent({}, index).empty());

    persisted::Persisted p;
    // After the first five the list is e, d, c, b, a. The second "a" moves to the front instead of
    // being added, and "f" then pushes out "b", the oldest.
    for (const char* id : {"a", "b", "c", "d", "e", "a", "f"}) p.remember_search(id);
    EXPECT_EQ(p.searched, (std::vector<std::string>{"f", "a", "e", "d", "c"})) << "one copy each, five at most";
}

// The application with photos, in a window without a display.
class Typed : public testing::Test {
protected:
    void SetUp() override {
        i18n::set_language(i18n::Lang::English);
        const fs::path dir = testing_support::fresh_dir("omnibox-typed");
        for (int i = 0; i < 2; ++i) {
            const fs::path p = dir / fmt::format("p{}.jpg", i);
            workers_test::write_jpeg(p, 48, 32);
            paths.push_back(p.string());
        }
        ::setenv("KAVRIK_SESSION", (dir / "session.toml").c_str(), 1);
        ::setenv("KAVRIK_STATE", "", 1);
        ::unsetenv("KAVRIK_SCREENSHOT");
        window::CreationContext creation{h.ctx(), nullptr, ""};
        // Created after the environment is set, so the application starts with this test's session
        // path and not with the user's.
        app = std::make_unique<KavrikApp>(creation, paths);
        // The photos may take many frames to enter the session. The loop gives them up to 1000
        // frames, 10 ms apart, and the check after it stops the test if they did not come.
        for (int i = 0; i < 1000 && app->state().session.list().size() < 2; ++i) {
            h.frame(*app);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(app->state().session.list().size(), 2u);
    }
    // A letter as the keyboard sends it: the key and the character typed.
    void type(std::string_view letters) {
        for (char c : letters) {
            // Works for lower-case a to z only, and needs the letter keys to follow one another in
            // Key: 'k' is 10 past 'a', so it becomes the key 10 past A.
            const Key key = Key(std::size_t(Key::A) + std::size_t(c - 'a'));
            // Key and character arrive in one frame, so a shortcut and the query could both react
            // to the same letter. The release gets its own frame, so the next press is a new one.
            h.frame(*app, {press(key), window::TextEvent{std::string(1, c)}});
            h.frame(*app, {release(key)});
        }
    }
    // For keys that type no character, such as Escape and Enter.
    void key(Key k) {
        h.frame(*app, {press(k)});
        h.frame(*app, {release(k)});
    }

    // Declared before the application, so it is destroyed after it: the application was created
    // with this window's context.
    window::Headless h;
    std::unique_ptr<KavrikApp> app;
    std::vector<std::string> paths;
};

TEST_F(Typed, LettersGoIntoTheQueryAndRunNoShortcut) {
    State& st = app->state();
    const auto ids = st.session.visible_ids();
    // Starting on the first photo gives J somewhere to move to, so the check below can fail.
    ASSERT_EQ(st.session.primary_id, ids[0]);
    type("k");
    ASSERT_TRUE(st.omnibox.shown) << "K opens the search box";
    // The K and its character came in the same frame, so opening the box must not let that
    // character through.
    EXPECT_EQ(st.omnibox.query, "") << "the K itself is not typed";
    type("jy");
    EXPECT_EQ(st.omnibox.query, "jy");
    EXPECT_EQ(st.session.primary_id, ids[0]) << "J did not move to the next photo";
    EXPECT_FALSE(st.viewer.navigation.split.has_value()) << "Y did not split the view";
    key(Key::Escape);
    EXPECT_FALSE(st.omnibox.shown);
    // The counterpart of the earlier check: the same key does move to the next photo when no box
    // is open, so it was the box that held it back.
    type("j");
    EXPECT_EQ(st.session.primary_id, ids[1]) << "the keys work again once it is closed";
}

TEST_F(Typed, TriAndEnterAppliesTriXAsOneUndoStep) {
    State& st = app->state();
    const session::PhotoId first = st.session.visible_ids()[0];
    // A second before: what the history holds already is its own step.
    for (int i = 0; i < 80; ++i) h.frame(*app);
    // The opening K is typed apart from the query, since it does not become part of it.
    type("k");
    type("tri");
    ASSERT_EQ(st.omnibox.query, "tri");
    // The rows are selectable labels, the first selected.
    std::vector<const window::AccessNode*> rows;
    // The rows are read from the accessibility nodes of the last frame. The pointers are used
    // before key() draws another frame, which may replace the nodes.
    for (const window::AccessNode& n : h.ctx().access().nodes()) {
        if (n.role == window::Role::SelectableLabel && n.label.find("Tri-X") != std::string::npos) rows.push_back(&n);
    }
    ASSERT_FALSE(rows.empty());
    // Enter chooses the selected row, so this makes sure that it will be Tri-X.
    EXPECT_EQ(rows.front()->selected, true);
    key(Key::Enter);
    EXPECT_FALSE(st.omnibox.shown) << "choosing closes the box";
    EXPECT_EQ(st.session.find(first)->params.stock, film::stock::Stock::TriX400);
    // The second photo is not selected and must keep its own film.
    EXPECT_EQ(st.session.find(st.session.visible_ids()[1])->params.stock, film::stock::Stock::None)
        << "only the selection";
    EXPECT_EQ(st.persisted.searched.front(), "film:trix400") << "remembered by its id";
    // Undo straight after Enter could come before the choice is in the history.
    for (int i = 0; i < 80; ++i) h.frame(*app);  // the history takes its step after a second

    testing_support::FakePlatform platform;
    // Undo and Redo go straight to the dispatcher, so no key or frame comes between them and the
    // checks.
    dispatcher::act(st, platform, actions::Undo{});
    EXPECT_EQ(st.session.find(first)->params.stock, film::stock::Stock::None) << "one Undo takes the film away";
    // Redo brings the film back, so the undone step was kept whole.
    dispatcher::act(st, platform, actions::Redo{});
    EXPECT_EQ(st.session.find(first)->params.stock, film::stock::Stock::TriX400);
}

}  // namespace
}  // namespace app::omnibox
