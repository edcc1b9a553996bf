/*
 * Checks the menu bar as plain data: its titles, order, shortcuts, check marks and which items can
 * be chosen. The fixture holds a window state and a fake platform; state() condenses both into a
 * MenuState, and the bar is built from that, so a test changes the state, builds again and
 * compares. Some tests skip the bar and ask MenuState directly through words, allowed and enabled.
 * Where the outcome depends on a part of the window being built, the expected value comes from
 * commands::built, so those checks hold either way.
 */
#include "app/commands/menu.hpp"

#include <gtest/gtest.h>

#include "app/commands/built.hpp"
#include "app/commands/dispatcher.hpp"
#include "app/document/edits.hpp"
#include "app/document/presets.hpp"
#include "app/fake_platform.hpp"
#include "i18n/i18n.hpp"

namespace {

namespace a = app::actions;
namespace fs = std::filesystem;
using app::menu::Item;
using app::menu::Menu;
using app::menu::MenuState;
using film::stock::Stock;
using testing_support::FakePlatform;

struct MenuTest : ::testing::Test {
    MenuTest() { i18n::set_language(i18n::Lang::English); }
    // A snapshot: changes made to the app afterwards don't show in a MenuState taken earlier, so
    // tests call this again after a change. The applied style is handed in by the test, not worked
    // out from the session.
    MenuState state(std::optional<app::menu::Applied> applied = std::nullopt) {
        return app::menu::menu_state(app, platform, std::move(applied));
    }
    // Adds the file, then finds it again by its path to give it the stock's defaults. The path
    // should be new to the session, or its other entries change too.
    void add(const fs::path& path, Stock stock) {
        app.session.add(path);
        for (const auto* p : app.session.list())
            if (p->path == path) app.session.photo_mut(p->id)->params = film::params::FilmParams::defaults_for(stock);
    }
    void select_all() {
        app.session.select_all();
    }
    app::State app;
    FakePlatform platform;
};

// Returns a reference into the bar, so the bar must outlive it. A missing title records a failure
// without stopping the test, and the static empty menu keeps the reference valid; a loop over its
// items then does nothing.
const Menu& menu_named(const std::vector<Menu>& bar, std::string_view title) {
    for (const Menu& m : bar)
        if (m.title == title) return m;
    static const Menu none;
    ADD_FAILURE() << "no menu " << title;
    return none;
}

// Searches depth first, an item before its submenu, and returns the first match or null. Whole
// actions are compared, data included, so Help with one tab doesn't match Help with another. The
// pointer goes into the given items and is good only while they live.
const Item* item_of(const std::vector<Item>& items, const a::Action& action) {
    for (const Item& it : items) {
        if (it.action && *it.action == action) return &it;
        if (const Item* inner = item_of(it.items, action)) return inner;
    }
    return nullptr;
}

// The titles of the film menu, "-" for a separator.
std::vector<std::string> films_of(const std::vector<Menu>& bar) {
    std::vector<std::string> out;
    for (const Item& it : menu_named(bar, "Film").items) out.push_back(it.kind == Item::Kind::Separator ? "-" : it.title);
    return out;
}

TEST_F(MenuTest, TheBarAndItsMenus) {
    const std::vector<Menu> bar = app::menu::bar(state());
    std::vector<std::string> titles;
    for (const Menu& m : bar) titles.push_back(m.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Kavrik", "File", "Edit", "Film", "Styles", "View", "Window", "Help"}));
    // No updater: no Check for Updates item.
    EXPECT_EQ(item_of(bar[0].items, a::CheckForUpdates{}), nullptr);
    platform.updater = true;
    EXPECT_NE(item_of(app::menu::bar(state())[0].items, a::CheckForUpdates{}), nullptr);

    const Item* open = item_of(bar[1].items, a::Open{});
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->title, "Open…");
    EXPECT_EQ(open->shortcut, "Ctrl+O");
    // Plain keys and shown ones sit in the shortcut column like Ctrl+O.
    const Item* previous = item_of(bar[1].items, a::Previous{});
    EXPECT_EQ(previous->title, "Previous Photo");
    EXPECT_EQ(previous->shortcut, "H");
    EXPECT_EQ(item_of(bar[1].items, a::RemoveSelected{})->shortcut, "⌫");
    EXPECT_FALSE(item_of(bar[1].items, a::ShowInFinder{})->shortcut);

    // The system items carry the Linux keys.
    std::vector<std::pair<std::string, std::string>> standards;
    // Only the top level of each menu is read, in bar order. An item without a shortcut is written
    // as a dash, which is what Minimize and Zoom expect.
    for (const Menu& m : bar)
        for (const Item& it : m.items)
            if (it.kind == Item::Kind::Standard) standards.emplace_back(it.title, it.shortcut.value_or("-"));
    EXPECT_EQ(standards, (std::vector<std::pair<std::string, std::string>>{{"Quit Kavrik", "Ctrl+Q"},
                                                                           {"Close", "Ctrl+W"},
                                                                           {"Enter Full Screen", "F11"},
                                                                           {"Minimize", "-"},
                                                                           {"Zoom", "-"}}));
}

TEST_F(MenuTest, NothingOpen) {
    const std::vector<Menu> bar = app::menu::bar(state());
    for (a::Action action : std::vector<a::Action>{a::Previous{}, a::Next{}, a::SelectAll{}, a::ToggleList{},
                                                    a::RemoveSelected{}, a::Save{}, a::Export{}, a::ShowInFinder{},
                                                    a::PasteSettings{}, a::ZoomFit{}, a::ToggleSplit{},
                                                    a::ExportStyles{}, a::UpdateStyle{}, a::RevertStyle{}}) {
        // The first hit in any menu is kept, so the test needn't know where an item sits. A
        // missing item stops the test: an unusable item has to stay in its menu, dim, rather than
        // vanish.
        const Item* it = nullptr;
        for (const Menu& m : bar) it = it ? it : item_of(m.items, action);
        ASSERT_NE(it, nullptr) << a::debug(action);
        EXPECT_FALSE(it->enabled) << a::debug(action);
    }
    for (const Item& film : menu_named(bar, "Film").items) {
        if (film.kind == Item::Kind::Check) {
            EXPECT_FALSE(film.enabled);
        }
    }
    EXPECT_TRUE(item_of(bar[1].items, a::Open{})->enabled);
}

TEST_F(MenuTest, FilmMenuGroupsChecksAndHides) {
    // No film, the six colour negatives, the two slides, the six black-and-white films.
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < film::stock::MENU_ORDER.size(); ++i) {
        // Separators go before entries 1, 7 and 9, between groups of 1, 6, 2 and 6. They shift
        // what follows, so entry 1 of MENU_ORDER lands at expected[2] and entry 7, after a second
        // separator, at expected[9].
        if (i == 1 || i == 7 || i == 9) expected.push_back("-");
        expected.push_back(film::stock::name(film::stock::MENU_ORDER[i]));
    }
    EXPECT_EQ(expected[0], "No film");
    EXPECT_EQ(expected[2], "CineStill 800T");
    EXPECT_EQ(expected[9], "Fujifilm Velvia 50");
    EXPECT_EQ(films_of(app::menu::bar(state())), expected);

    add("/p/a.jpg", Stock::Portra400);
    select_all();
    // Builds a fresh bar on each call, so it sees the selection of that moment. The bar is kept in
    // a variable because the loop walks a reference into it.
    auto checked = [&] {
        std::vector<std::string> out;
        const std::vector<Menu> bar = app::menu::bar(state());
        for (const Item& it : menu_named(bar, "Film").items)
            if (it.checked) out.push_back(it.title);
        return out;
    };
    EXPECT_EQ(checked(), std::vector<std::string>{"Kodak Portra 400"});
    // Two selected photos with different films: no film holds for both, so none is checked.
    add("/p/b.jpg", Stock::Velvia50);
    select_all();
    EXPECT_TRUE(checked().empty());

    // A hidden stock leaves the menu until a selected photo uses it.
    app.preferences.hidden_films = {Stock::TriX400, Stock::Velvia50};
    const std::vector<std::string> films = films_of(app::menu::bar(state()));
    EXPECT_EQ(std::count(films.begin(), films.end(), "Kodak Tri-X 400"), 0);
    EXPECT_EQ(std::count(films.begin(), films.end(), "Fujifilm Velvia 50 (hidden)"), 1);
}

TEST_F(MenuTest, ChangingTitles) {
    app.persisted.export_presets = app::presets::factory();
    auto& presets = *app.persisted.export_presets;
    // The Export title follows the ticked presets: none gives the bare word, one gives its name,
    // more give their number. All are unticked here so the test starts from none.
    for (auto& p : presets) p.ticked = false;
    EXPECT_EQ(state().words(a::Export{}), "Export");
    presets[0].ticked = true;
    // A long name is cut to 32 characters, the ellipsis included: 31 of its own stay here, and the
    // quotes come on top.
    presets[0].name = "A preset with a name much longer than the menu";
    EXPECT_EQ(state().words(a::Export{}), "Export with “A preset with a name much longe…”");
    presets[1].ticked = true;
    EXPECT_EQ(state().words(a::Export{}), "Export with 2 Presets");

    // No value means the state has no changing title to offer, and the bar falls back to its fixed
    // one, as the checks on Update Style and Revert to Style below show.
    EXPECT_EQ(state().words(a::UpdateStyle{}), std::nullopt);
    const app::menu::Applied warm{style::library::StyleId{"/s/Warm.kvstyle"}, "Warm evening light on the harbour wall", true};
    EXPECT_EQ(state(warm).words(a::UpdateStyle{}), "Update “Warm evening light on the harbo…”");
    EXPECT_EQ(state(warm).words(a::RevertStyle{}), "Revert to “Warm evening light on the harbo…”");
    const std::vector<Menu> bar = app::menu::bar(state());
    EXPECT_EQ(item_of(bar[4].items, a::UpdateStyle{})->title, "Update Style");
    EXPECT_EQ(item_of(bar[4].items, a::RevertStyle{})->title, "Revert to Style");
    EXPECT_EQ(state().words(a::Next{}), std::nullopt);

    // Save names the editor only for a copy it can take back.
    EXPECT_EQ(state().words(a::Save{}), "Save");
    add("/p/beach_edit.tif", Stock::Portra400);
    select_all();
    app.session.edit_file("/p/beach_edit.tif", app::edits::hand_over({std::nullopt, app::host::Host::RapidRaw}));
    EXPECT_EQ(state().words(a::Save{}), "Save and Return to RapidRAW");
    EXPECT_TRUE(state().enabled(a::Save{}));
    add("/p/other.png", Stock::Portra400);
    // Selects the PNG alone, the last one added, so that the TIFF, which can be saved over, has no
    // part in the answer.
    app.session.selected = {app.session.list().back()->id};
    app.session.edit_file("/p/other.png", app::edits::hand_over({std::nullopt, app::host::Host::Lightroom}));
    EXPECT_EQ(state().words(a::Save{}), "Save");  // a PNG cannot be saved over
    EXPECT_FALSE(state().enabled(a::Save{}));
}

TEST_F(MenuTest, EnabledRules) {
    add("/p/a.jpg", Stock::Portra400);
    add("/p/b.jpg", Stock::Portra400);
    // s is kept across the changes below and edited by hand, while state() is called again where
    // the app itself changed. So s still says that the grid is shown after solo is set.
    MenuState s = state();
    EXPECT_TRUE(s.enabled(a::Next{}));
    EXPECT_FALSE(s.enabled(a::RemoveSelected{}));
    select_all();
    s = state();
    EXPECT_TRUE(s.grid_shown);
    EXPECT_FALSE(s.enabled(a::ZoomIn{}));  // the grid is shown
    app.viewer.solo = app.session.visible_ids()[0];
    EXPECT_TRUE(state().enabled(a::ZoomIn{}));
    EXPECT_FALSE(s.enabled(a::Export{}));  // no preset ticked
    s.presets = {"Web"};
    EXPECT_TRUE(s.enabled(a::Export{}));
    s.export_winding_down = true;
    EXPECT_FALSE(s.enabled(a::Export{}));

    // The state's rules (allowed) before what is built (enabled).
    app::menu::Applied applied{style::library::StyleId{"/s/Warm.kvstyle"}, "Warm", false};
    s.applied = applied;
    EXPECT_FALSE(s.allowed(a::RevertStyle{}));
    s.applied->changed = true;
    EXPECT_TRUE(s.allowed(a::RevertStyle{}));
    EXPECT_TRUE(s.allowed(a::UpdateStyle{}));
    // A selection whose photos differ can't update the style, but it can still go back to it.
    s.selection_differs = true;
    EXPECT_FALSE(s.allowed(a::UpdateStyle{}));
    EXPECT_TRUE(s.allowed(a::RevertStyle{}));
    // Revert is allowed at this point, so enabled has to equal built, whichever value that has.
    EXPECT_EQ(s.enabled(a::RevertStyle{}), app::commands::built(a::RevertStyle{}));

    EXPECT_FALSE(s.enabled(a::PasteSettings{}));
    app.panel.copied_settings = app::CopiedSettings{};
    EXPECT_TRUE(state().enabled(a::PasteSettings{}));
    platform.updater = false;
    EXPECT_FALSE(state().enabled(a::CheckForUpdates{}));
    platform.updater = true;
    EXPECT_TRUE(state().enabled(a::CheckForUpdates{}));
}

TEST_F(MenuTest, RecentFilesAndStyles) {
    const std::string long_name = "a_very_long_file_name_from_the_trips.jpg";  // 40 characters
    ASSERT_EQ(long_name.size(), 40u);
    // The middle is cut out so that the end and the extension stay readable: the first 21
    // characters, the ellipsis and the last 10 make 32.
    EXPECT_EQ(app::menu::recent_title("/p/" + long_name), "a_very_long_file_name…_trips.jpg");
    EXPECT_EQ(app::menu::recent_title("/p/short.jpg"), "short.jpg");
    EXPECT_EQ(app::menu::recent_title("/"), "");
    // Length is counted in characters, not bytes: ñ takes two bytes in UTF-8, so this text has 33
    // bytes but 32 characters and stays whole.
    EXPECT_EQ(app::menu::short_("ñ" + std::string(31, 'x')), "ñ" + std::string(31, 'x'));  // 32 characters
    // 33 characters are too many, so 31 are kept, the last of them a space; that space is dropped
    // before the ellipsis is added.
    EXPECT_EQ(app::menu::short_(std::string(30, 'x') + " yz"), std::string(30, 'x') + "…");

    // An empty recent list keeps its Clear Menu item, disabled.
    const std::vector<Menu> empty_bar = app::menu::bar(state());
    const std::vector<Item>& empty = empty_bar[1].items[1].items;
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(empty[0].kind, Item::Kind::Separator);
    EXPECT_EQ(empty[1].title, "Clear Menu");
    EXPECT_FALSE(empty[1].enabled);

    app.persisted.recent = {"/p/" + long_name, "/q/b.jpg"};
    const std::vector<Menu> recent_bar = app::menu::bar(state());
    const std::vector<Item>& recent = recent_bar[1].items[1].items;
    ASSERT_EQ(recent.size(), 4u);
    EXPECT_EQ(recent[0].title, "a_very_long_file_name…_trips.jpg");
    EXPECT_EQ(*recent[1].action, a::Action(a::AddPaths{{"/q/b.jpg"}}));
    EXPECT_TRUE(recent[3].enabled);

    style::library::Entry warm;
    warm.path = "/s/Warm.kvstyle";
    warm.style.name = "Warm";
    style::library::Entry cold = warm;
    cold.path = "/s/Cold.kvstyle";
    cold.style.name = "Cold";
    app.styles.library.entries = {warm, cold};
    // The doubled slash still names the same file, as paths compare by their parts. The check mark
    // has to follow the id, so Cold, the second entry, gets it.
    const app::menu::Applied applied{style::library::StyleId{"/s//Cold.kvstyle"}, "Cold", false};
    const std::vector<Menu> bar = app::menu::bar(state(applied));
    const Item& apply = bar[4].items[4];
    EXPECT_EQ(apply.title, "Apply Style");
    const bool styles_built = app::commands::built(a::ApplyStyle{});
    EXPECT_EQ(apply.enabled, styles_built);
    ASSERT_EQ(apply.items.size(), 2u);
    EXPECT_FALSE(apply.items[0].checked);
    EXPECT_TRUE(apply.items[1].checked);
    EXPECT_EQ(*apply.items[0].action, a::Action(a::ApplyStyle{style::library::StyleId{"/s/Warm.kvstyle"}}));
    EXPECT_EQ(item_of(bar[4].items, a::ExportStyles{})->enabled, styles_built);
    app.styles.library.entries.clear();
    EXPECT_FALSE(app::menu::bar(state())[4].items[4].enabled);
}

// A window, panel or list that is not built yet has its items dim, and
// the dispatcher leaves the state alone when one is chosen anyway.
TEST_F(MenuTest, ItemsOfPartsNotBuiltAreDim) {
    add("/p/a.jpg", Stock::Portra400);
    add("/p/b.jpg", Stock::Portra400);
    select_all();
    const MenuState s = state();
    for (const a::Action& action : {a::Action(a::Settings{}), a::Action(a::Tour{}), a::Action(a::Search{}),
                                    a::Action(a::Help{app::help::HelpTab::Films}), a::Action(a::ReportProblem{}),
                                    a::Action(a::TogglePanel{}), a::Action(a::ToggleList{}), a::Action(a::ToggleLoupe{}),
                                    a::Action(a::NewStyle{})}) {
        // Parts that are built are skipped, so the loop checks fewer actions as more parts are
        // finished.
        if (app::commands::built(action)) continue;
        EXPECT_FALSE(s.enabled(action)) << a::debug(action);
        bool found = false;
        for (const Menu& menu : app::menu::bar(s)) {
            for (const Item& item : menu.items) {
                if (item.action && *item.action == action) {
                    found = true;
                    EXPECT_FALSE(item.enabled) << a::debug(action);
                }
            }
        }
        EXPECT_TRUE(found) << a::debug(action) << " has a menu item";
    }
    EXPECT_TRUE(s.enabled(a::About{})) << "a built item stays live";

    // Chosen anyway (a stale key, an agent): nothing that draws nowhere.
    app::dispatcher::act(app, platform, a::Search{});
    app::dispatcher::act(app, platform, a::Tour{});
    app::dispatcher::act(app, platform, a::Settings{});
    app::dispatcher::act(app, platform, a::Help{app::help::HelpTab::Start});
    EXPECT_EQ(app.omnibox.shown, app::commands::built(a::Search{}));
    EXPECT_EQ(app.tour.has_value(), app::commands::built(a::Tour{}));
    EXPECT_EQ(app.help.tab.has_value(), app::commands::built(a::Help{app::help::HelpTab::Start}));
}

}  // namespace
