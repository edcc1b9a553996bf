/*
 * Builds input frames from key events and checks what the shortcut functions make of them. keys(),
 * accelerators() and standard_keys() turn presses into lists of values and take the presses they
 * used out of the frame; tab_key() leaves a focus request in the platform's UI memory instead.
 * step() puts the parts together and carries the results out on the app, unless something else has
 * the keyboard. An event still in the frame afterwards is left for a control to read, so many
 * tests check the events as well as the result.
 */
#include "app/commands/shortcuts.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "app/widgets/focus.hpp"
#include "app/widgets/typing.hpp"
#include "app/fake_platform.hpp"
#include "support/sandbox.hpp"

namespace {

namespace a = app::actions;
namespace focus = app::widgets::focus;
using app::shortcuts::Blockers;
using film::params::Output;
using film::stock::Stock;
using testing_support::FakePlatform;
using window::Key;
using window::KeyEvent;
using window::Modifiers;

constexpr Modifiers NONE{};
constexpr Modifiers SHIFT{.shift = true};
constexpr Modifiers CTRL{.ctrl = true};
constexpr Modifiers CTRL_SHIFT{.ctrl = true, .shift = true};

window::InputFrame frame_of(std::vector<window::Event> events) {
    window::InputFrame input;
    input.events = std::move(events);
    return input;
}
// The second field tells a press from a release; the release row in the first table passes false
// there.
window::Event press(Key key, Modifiers mods = NONE, bool repeat = false) { return KeyEvent{key, true, repeat, mods}; }

// The order holds string views, so the keys must outlive it. The tests pass string literals, which
// do.
focus::Order order_of(std::vector<std::string_view> keys, std::optional<std::string_view> focused = std::nullopt) {
    return focus::Order{std::move(keys), focused};
}

// Starts each test with three photos and the first one selected. ids follows the visible list, so
// ids[1] is the photo that J steps to from the start.
struct Shortcuts : ::testing::Test {
    Shortcuts() {
        app.session.add_all(std::vector<std::filesystem::path>{"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"});
        ids = app.session.visible_ids();
        select({ids[0]});
    }
    void select(std::vector<app::session::PhotoId> chosen) {
        app.session.selected = std::set<app::session::PhotoId>(chosen.begin(), chosen.end());
        // The first id given becomes the primary one, although the set above sorts its ids. An
        // empty list clears both, which stands for nothing selected.
        app.session.primary_id = chosen.empty() ? std::nullopt : std::optional(chosen.front());
    }
    // Actions come back as values and are not carried out, so a whole table can run against the
    // same photos. Escape is the exception: it changes the viewer inside the call.
    std::vector<a::Action> keys(window::InputFrame& input, const focus::Order& order = {}, bool widget = false) {
        return app::shortcuts::keys(app, input, order, widget);
    }
    // Reads the request that tab_key() left, at the fake platform's clock. It is empty when no
    // focus was asked for.
    std::optional<focus::Pending> pending() { return focus::pending_request(platform.ui_memory, platform.clock); }

    app::State app;
    FakePlatform platform;
    std::vector<app::session::PhotoId> ids;
};

TEST_F(Shortcuts, KeysBecomeActionsAndAreConsumed) {
    struct Case {
        window::Event event;
        std::vector<a::Action> actions;
    };
    // Digits count from 1 and styles from 0: key 3 gives ApplyStyleAt{2} and key 9 gives 8, while
    // 0 has no style and gives nothing. Z gives ZoomActual here because the viewer still has its
    // starting zoom; at zoom 1.0 it gives ZoomFit.
    const std::vector<Case> cases = {
        {press(Key::J), {a::Next{}}},
        {press(Key::J, NONE, true), {a::Next{}}},  // auto-repeat steps too
        {press(Key::H), {a::Previous{}}},
        {press(Key::R), {a::ResetAll{}}},
        {press(Key::Y), {a::ToggleSplit{}}},
        {press(Key::D), {a::TogglePanel{}}},
        {press(Key::L), {a::ToggleLoupe{}}},
        {press(Key::B), {a::ToggleList{}}},
        {press(Key::K), {a::Search{}}},
        {press(Key::E), {a::ToggleExportTab{}}},
        {press(Key::F), {a::Focus{"stock"}}},
        {press(Key::I), {a::Focus{"iso"}}},
        {press(Key::T), {a::Focus{"format"}}},
        {press(Key::P), {a::SelectOutput{Output::Print}}},
        {press(Key::S), {a::SelectOutput{Output::Scan}}},
        {press(Key::C), {a::SelectOutput{Output::Cinema}}},
        {press(Key::Num3), {a::ApplyStyleAt{2}}},
        {press(Key::Num9), {a::ApplyStyleAt{8}}},
        {press(Key::Backspace), {a::RemoveSelected{}}},
        {press(Key::Delete), {a::RemoveSelected{}}},
        {press(Key::Equals, CTRL), {a::ZoomIn{}}},
        {press(Key::A, CTRL), {a::SelectAll{}}},
        {press(Key::Z), {a::ZoomActual{}}},
        // Plain keys need no modifier at all.
        {press(Key::H, SHIFT), {}},
        {press(Key::J, CTRL), {}},
        {press(Key::A, CTRL_SHIFT), {}},
        {press(Key::Equals, CTRL_SHIFT), {}},
        {press(Key::Num0), {}},
        {KeyEvent{Key::J, false, false, NONE}, {}},  // a release
    };
    for (const Case& c : cases) {
        window::InputFrame input = frame_of({c.event});
        // The message names the first expected action. A row that expects none has no element 0,
        // so a default action stands in for it.
        EXPECT_EQ(keys(input), c.actions) << a::debug(c.actions.empty() ? a::Action{} : c.actions[0]);
        if (!c.actions.empty()) {
            EXPECT_TRUE(input.events.empty()) << "consumed";
        }
    }
}

TEST_F(Shortcuts, SeveralPressesInOneFrameCountOnce) {
    window::InputFrame input = frame_of({press(Key::J), press(Key::J, NONE, true), press(Key::Backspace),
                                         press(Key::Delete), press(Key::H)});
    // The actions come in the order of the shortcut table, not of the presses: J came first but
    // Next is last. Both J events make one Next, and Backspace and Delete share one
    // RemoveSelected, so only one removal follows.
    EXPECT_EQ(keys(input), (std::vector<a::Action>{a::RemoveSelected{}, a::Previous{}, a::Next{}}));
}

TEST_F(Shortcuts, FocusedControlsKeepTheirKeys) {
    // Backspace belongs to the focused control (its reset), digits to its typing.
    window::InputFrame input = frame_of({press(Key::Backspace), press(Key::Num3)});
    // With the same keys and no focused control the result would be RemoveSelected and
    // ApplyStyleAt{2}. Both events have to stay in the frame, or the control could not read them.
    EXPECT_TRUE(keys(input, order_of({"amount"}, "amount"), true).empty());
    EXPECT_EQ(input.events.size(), 2u);
}

TEST_F(Shortcuts, ZAndEscape) {
    // At actual size Z has to go the other way, back to the fitted view.
    app.viewer.navigation.zoom = 1.0f;
    window::InputFrame input = frame_of({press(Key::Z)});
    EXPECT_EQ(keys(input), std::vector<a::Action>{a::ZoomFit{}});

    app.viewer.navigation.split = 0.5f;
    app.viewer.navigation.show_original = true;
    app.viewer.solo = ids[1];
    window::InputFrame escape = frame_of({press(Key::Escape)});
    // No action is returned for Escape; one press ends the split, the original view and the solo
    // photo together.
    EXPECT_TRUE(keys(escape).empty());
    EXPECT_FALSE(app.viewer.navigation.split);
    EXPECT_FALSE(app.viewer.navigation.show_original);
    EXPECT_FALSE(app.viewer.solo);
    EXPECT_EQ(app.viewer.navigation.zoom, 1.0f);          // the zoom stays
    EXPECT_EQ(escape.events.size(), 1u);        // left for the focused control
}

TEST_F(Shortcuts, TabWalksTheDevelopControls) {
    const focus::Order order = order_of({"stock", "iso", "amount"}, "amount");
    struct Case {
        Modifiers mods;
        focus::Order order;
        std::optional<std::string_view> target;
    };
    // The walk wraps at both ends: from place 2 of 3 forwards to 0, and from 0 backwards to 2. In
    // the row with "iso" twice, the first place counts, so the next is "amount"; counted from the
    // last place it would wrap to "iso" again and never get past it.
    const std::vector<Case> cases = {
        {NONE, order, "stock"},                               // from the last to the first
        {SHIFT, order_of({"stock", "iso", "amount"}, "stock"), "amount"},  // and back
        {SHIFT, order_of({"stock", "iso"}), "iso"},           // nothing focused, backwards: the last
        {NONE, order_of({"stock", "iso"}, "gone"), "stock"},  // focused key not drawn: the first
        {NONE, order_of({"iso", "amount", "iso"}, "iso"), "amount"},  // from the key's first place
        {CTRL_SHIFT, order, std::nullopt},                    // Ctrl is never part of the walk
        {CTRL, order, std::nullopt},
        {Modifiers{.alt = true, .shift = true}, order, std::nullopt},
        {NONE, order_of({}), std::nullopt},                   // nothing drawn
    };
    for (const Case& c : cases) {
        // A request left by the row before would otherwise satisfy this row's check.
        platform.ui_memory = {};
        window::InputFrame input = frame_of({press(Key::Tab, c.mods)});
        const bool taken = app::shortcuts::tab_key(app, platform, input, c.order);
        EXPECT_EQ(taken, c.target.has_value());
        // Tab is consumed exactly when the walk takes it. Otherwise it stays in the frame for
        // others, as with Ctrl or Alt held.
        EXPECT_EQ(input.events.empty(), taken);
        if (c.target) {
            // pending() is an optional, so it is asserted before the lines below look inside it.
            ASSERT_TRUE(pending());
            EXPECT_EQ(pending()->key, *c.target);
            EXPECT_TRUE(pending()->quiet);
        }
    }
}

TEST_F(Shortcuts, TabWithTheHiddenPanelOrTheExportTab) {
    select({ids[0], ids[1]});
    app.panel.shown = false;
    // Hidden again on each pass, because the Tab of the pass before opened the panel.
    for (Modifiers mods : {NONE, SHIFT}) {
        app.panel.shown = false;
        window::InputFrame input = frame_of({press(Key::Tab, mods)});
        EXPECT_TRUE(app::shortcuts::tab_key(app, platform, input, order_of({"iso"})));
        EXPECT_TRUE(app.panel.shown);
        EXPECT_FALSE(app.panel.export_tab);
        // The target is "stock" in both directions, though the order given holds only "iso": with
        // the panel hidden the walk does not go by the drawn controls.
        EXPECT_EQ(pending()->key, "stock");
    }

    // The loop left the panel shown, so only the tab changes here. With the export tab in front,
    // Tab is declined.
    app.panel.export_tab = true;
    window::InputFrame on_export = frame_of({press(Key::Tab)});
    EXPECT_FALSE(app::shortcuts::tab_key(app, platform, on_export, order_of({"iso"})));
    EXPECT_EQ(on_export.events.size(), 1u);  // left to the tab's own controls

    select({});
    app.panel.shown = false;
    // The loop above left a request for "stock", which would hide whether this Tab makes one. With
    // nothing selected, Tab neither opens the panel nor asks for focus.
    platform.ui_memory = {};
    window::InputFrame nothing = frame_of({press(Key::Tab)});
    EXPECT_FALSE(app::shortcuts::tab_key(app, platform, nothing, order_of({"iso"})));
    EXPECT_FALSE(pending());
}

TEST_F(Shortcuts, NoShortcutsWhileSomethingElseHasTheKeyboard) {
    struct Case {
        const char* name;
        Blockers blockers;
        // A plain function pointer, so the setups must be lambdas that capture nothing.
        void (*setup)(app::State&);
    };
    const std::vector<Case> cases = {
        {"a text field", {.text_field_focused = true}, [](app::State&) {}},
        {"a style dialog", {.dialog_open = true}, [](app::State&) {}},
        {"the search box", {}, [](app::State& s) { s.omnibox.shown = true; }},
        {"the tour", {}, [](app::State& s) { s.tour = app::tour::Tour{}; }},
        {"closing", {}, [](app::State& s) { s.closing = true; }},
        {"an alert", {}, [](app::State& s) { s.alerts.push_back({"Oops", std::nullopt}); }},
        // The secondary windows float over the main one: the one in front
        // takes the keys.
        {"the Help window in front", {}, [](app::State& s) {
             // Help counts as open when it has a tab. Focus is set as well, since an open window
             // that is not in front blocks nothing, as the second loop shows.
             s.help.tab = app::help::HelpTab::Start;
             s.help.focused = true;
         }},
        {"the Settings window in front", {}, [](app::State& s) {
             s.settings.open = true;
             s.settings.focused = true;
         }},
        {"the Report a Problem window in front", {}, [](app::State& s) {
             s.report.open = true;
             s.report.focused = true;
         }},
    };
    // Backspace, R and 3 are the keys that removed, reset and styled
    // photos behind a window in front.
    auto fresh_with = [](void (*setup)(app::State&)) {
        auto fresh = std::make_unique<app::State>();
        fresh->session.add_all(std::vector<std::filesystem::path>{"/p/a.jpg", "/p/b.jpg"});
        fresh->session.selected = {fresh->session.visible_ids()[0]};
        fresh->session.primary_id = fresh->session.visible_ids()[0];
        fresh->session.photo_mut(fresh->session.visible_ids()[0])->params.amount = 80;
        setup(*fresh);
        return fresh;
    };
    auto typed = [] {
        return frame_of({press(Key::J), press(Key::Tab), press(Key::Backspace), press(Key::R), press(Key::Num3)});
    };
    for (const Case& c : cases) {
        std::unique_ptr<app::State> fresh = fresh_with(c.setup);
        window::InputFrame input = typed();
        // step() returns false and must leave all of the typed keys alone.
        EXPECT_FALSE(app::shortcuts::step(*fresh, platform, input, c.blockers, false)) << c.name;
        const auto first = fresh->session.visible_ids()[0];
        // Each check answers for a key: two visible photos mean Backspace removed none, the same
        // primary means J did not step, and 80 means R reset nothing. Five events left mean that
        // none was consumed, Tab included.
        EXPECT_EQ(fresh->session.visible_ids().size(), 2u) << c.name;
        EXPECT_EQ(fresh->session.primary_id, first) << c.name;
        EXPECT_EQ(fresh->session.find(first)->params.amount, 80) << c.name;
        EXPECT_EQ(input.events.size(), 5u) << c.name;
    }
    // An open window behind the main one, or a closed one that had the
    // keyboard, leaves the keys to the main window.
    for (void (*setup)(app::State&) : {+[](app::State& s) { s.help.tab = app::help::HelpTab::Start; },
                                       +[](app::State& s) { s.settings.focused = true; },
                                       +[](app::State& s) {
                                           s.report.open = true;
                                           s.report.focused = false;
                                       }}) {
        std::unique_ptr<app::State> fresh = fresh_with(setup);
        window::InputFrame input = frame_of({press(Key::R)});
        app::shortcuts::step(*fresh, platform, input, {}, false);
        // Both halves are checked: the press was consumed, and the reset was carried out, as the
        // amount is no longer 80.
        EXPECT_TRUE(input.events.empty());
        EXPECT_NE(fresh->session.find(fresh->session.visible_ids()[0])->params.amount, 80);
    }
}

TEST_F(Shortcuts, StepCarriesOutResetsTypedValuesAndKeys) {
    // Two styles are saved so that key 2 has one to apply, at index 1. With an empty library the
    // check that no style was applied would prove nothing.
    app.styles.library = style::library::Library::open(testing_support::fresh_dir("shortcut-styles"));
    for (const char* name : {"One", "Two"}) {
        film::params::FilmParams look = film::params::FilmParams::defaults_for(Stock::TriX400);
        ASSERT_TRUE(app.styles.library.save(style::Style::capture(look, name, std::vector{style::Group::Film}), false));
    }
    app.session.photo_mut(ids[0])->params = film::params::FilmParams::defaults_for(Stock::Portra400);
    // Away from the stock's default, so the reset noted below has something to undo.
    app.session.photo_mut(ids[0])->params.amount = 90;
    focus::note_reset(platform.ui_memory, "amount");
    // No photos are named, so the value goes to the selection.
    app::widgets::typing::commit(platform.ui_memory, {"iso", "800"});
    // Marks the focused control as one that takes digits, which is what keeps Num2 from applying a
    // style.
    focus::note_claimed(platform.ui_memory, "iso", true);

    window::InputFrame input = frame_of({press(Key::J), press(Key::Num2)});
    app::shortcuts::step(app, platform, input, {}, false);
    const auto* first = app.session.find(ids[0]);
    // The reset goes to the default that the preferences hold for the photo's own stock. It and
    // the typed ISO land on the first photo although J is in the same frame, so they are applied
    // before J moves the selection.
    EXPECT_EQ(first->params.amount, app.preferences.defaults.for_stock(Stock::Portra400).amount);
    // The parameter is a slider position, not the ISO number: the typed 800 is stored as 60.
    EXPECT_FLOAT_EQ(first->params.iso, 60.0f);  // ISO 800
    EXPECT_EQ(app.session.primary_id, ids[1]);   // J
    EXPECT_FALSE(app.session.find(ids[1])->style);  // a focused control keeps the digits
    EXPECT_EQ(focus::take_order(platform.ui_memory), focus::Order{});  // taken for this frame
}

TEST_F(Shortcuts, ATypedValueGoesToThePhotosItWasTypedFor) {
    // Typed while the first photo was selected; a click selected the second
    // before the value was committed by the focus leaving.
    for (std::size_t i : {0, 1}) {
        app.session.photo_mut(ids[i])->params = film::params::FilmParams::defaults_for(Stock::Portra400);
        // Both start at 10, so it shows which of them took the 45.
        app.session.photo_mut(ids[i])->params.curve = 10;
    }
    // The third field names the photos the value was typed for, and it wins over the selection at
    // the time of the step.
    app::widgets::typing::commit(platform.ui_memory, {"curve", "45", {ids[0]}});
    select({ids[1]});
    // The frame has no events: a committed value is applied without any key press.
    window::InputFrame input = frame_of({});
    app::shortcuts::step(app, platform, input, {}, false);
    EXPECT_FLOAT_EQ(app.session.find(ids[0])->params.curve, 45.0f);
    EXPECT_FLOAT_EQ(app.session.find(ids[1])->params.curve, 10.0f);
}

TEST_F(Shortcuts, MenuAccelerators) {
    struct Case {
        window::Event event;
        std::vector<a::Action> actions;
    };
    // Modifiers must match exactly: F7 with Shift and O with Ctrl and Shift give nothing.
    // Ctrl+Shift+= zooms in here although keys() ignores it, so the two functions share that key
    // without both acting on it.
    const std::vector<Case> cases = {
        {press(Key::O, CTRL), {a::Open{}}},
        {press(Key::Comma, CTRL), {a::Settings{}}},
        {press(Key::F7), {a::NewVariant{}}},
        {press(Key::F8), {a::CloneVariant{}}},
        {press(Key::S, CTRL), {a::Save{}}},
        {press(Key::E, CTRL_SHIFT), {a::Export{}}},
        {press(Key::Z, CTRL), {a::Undo{}}},
        {press(Key::Z, CTRL_SHIFT), {a::Redo{}}},
        {press(Key::C, CTRL_SHIFT), {a::CopySettings{}}},
        {press(Key::V, CTRL_SHIFT), {a::PasteSettings{}}},
        {press(Key::N, CTRL_SHIFT), {a::NewStyle{}}},
        {press(Key::Plus, CTRL), {a::ZoomIn{}}},
        {press(Key::Equals, CTRL_SHIFT), {a::ZoomIn{}}},  // "+" typed as Shift and "="
        {press(Key::Minus, CTRL), {a::ZoomOut{}}},
        {press(Key::Slash, CTRL_SHIFT), {a::Help{a::HelpTab::Start}}},
        {press(Key::O), {}},
        {press(Key::O, CTRL_SHIFT), {}},
        {press(Key::F7, SHIFT), {}},
        {press(Key::C, CTRL), {}},  // left to the text fields
    };
    for (const Case& c : cases) {
        window::InputFrame input = frame_of({c.event});
        EXPECT_EQ(app::shortcuts::accelerators(input), c.actions)
            << a::debug(c.actions.empty() ? a::Action{} : c.actions[0]);
        // Stricter than the table for keys(): a press that matches nothing must also stay in the
        // frame.
        EXPECT_EQ(input.events.empty(), !c.actions.empty());
    }
}

TEST_F(Shortcuts, QuitCloseAndFullScreenKeys) {
    using app::menu::Standard;
    struct Case {
        window::Event event;
        std::vector<Standard> standards;
    };
    // Here too the modifiers are exact, so F11 with Ctrl does not switch to full screen.
    const std::vector<Case> cases = {
        {press(Key::Q, CTRL), {Standard::Quit}},
        {press(Key::W, CTRL), {Standard::Close}},
        {press(Key::F11), {Standard::FullScreen}},
        {press(Key::Q), {}},
        {press(Key::W, CTRL_SHIFT), {}},
        {press(Key::F11, CTRL), {}},
    };
    for (const Case& c : cases) {
        window::InputFrame input = frame_of({c.event});
        EXPECT_EQ(app::shortcuts::standard_keys(input), c.standards);
        EXPECT_EQ(input.events.empty(), !c.standards.empty());
    }
    // None of them is also a command of the table.
    window::InputFrame input = frame_of({press(Key::Q, CTRL), press(Key::W, CTRL), press(Key::F11)});
    // Each of these functions consumes what it matches, so a key known to both would be gone
    // before the second one saw it.
    EXPECT_TRUE(app::shortcuts::accelerators(input).empty());
}

}  // namespace
