// The Settings window apart from its drawing: the Films pane's hidden list,
// the panes' summaries, the Defaults pane's rows and ISO menu, the window's
// height and the notice of its foot; and, in the application without a
// display, the window posed on each pane, the preferences applied when they
// change, and a failed write of preferences.toml shown once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "app/commands/dispatcher.hpp"
#include "app/fake_platform.hpp"
#include "app/shell/kavrik_app.hpp"
#include "app/theme/theme.hpp"
#include "app/widgets/keycap.hpp"
#include "app/windows/settings/defaults.hpp"
#include "app/windows/settings/films.hpp"
#include "app/windows/settings/general.hpp"
#include "app/windows/settings/save.hpp"
#include "app/windows/settings/settings_ui.hpp"
#include "app/windows/settings/window.hpp"
#include "i18n/i18n.hpp"
#include "support/sandbox.hpp"
#include "updates/updater.hpp"
#include "window/headless.hpp"

namespace app::settings_ {
namespace {

using film::params::FilmParams;
using film::stock::Stock;
using preferences::Preferences;

// Summaries and counts are compared as English text, and the language is process-wide, so it is
// set before each test.
class SettingsPanes : public testing::Test {
protected:
    void SetUp() override { i18n::set_language(i18n::Lang::English); }
};

TEST_F(SettingsPanes, HiddenFilmsKeepTheOrderTheyWereHidden) {
    std::vector<Stock> hidden;
    films::set_hidden(hidden, Stock::Portra400, true);
    films::set_hidden(hidden, Stock::Gold200, true);
    EXPECT_EQ(hidden, (std::vector<Stock>{Stock::Portra400, Stock::Gold200}));
    // The count is the films on offer less the hidden ones, 14 − 2 = 12; no film is not among the
    // 14.
    EXPECT_EQ(films::count_text(hidden), "12 of 14 in the menu");
    films::set_hidden(hidden, Stock::Portra400, false);
    EXPECT_EQ(hidden, (std::vector<Stock>{Stock::Gold200}));
    films::set_hidden(hidden, Stock::Gold200, true);
    EXPECT_EQ(hidden, (std::vector<Stock>{Stock::Gold200})) << "once at most";
    films::set_hidden(hidden, Stock::None, true);
    EXPECT_EQ(hidden.size(), 1u) << "no film is never hidden";

    // The groups split the films without overlap: 6 + 2 + 6 = 14, the total in the count text.
    const std::vector<films::Group>& groups = films::groups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].films.size(), 6u);
    EXPECT_EQ(groups[0].films.front(), Stock::CineStill800T);
    EXPECT_EQ(groups[1].films, (std::vector<Stock>{Stock::Velvia50, Stock::Kodachrome64}));
    EXPECT_EQ(groups[2].films.size(), 6u);
    EXPECT_EQ(groups[2].films.back(), Stock::TriX400);

    // None then All on the slides: the other groups' hidden films stay.
    hidden = {Stock::TriX400, Stock::Velvia50};
    // True hides the group. Velvia 50 is already hidden and keeps its place, while Kodachrome 64
    // is appended, so the list keeps the order of hiding.
    films::set_group(hidden, groups[1], true);
    EXPECT_EQ(hidden, (std::vector<Stock>{Stock::TriX400, Stock::Velvia50, Stock::Kodachrome64}));
    EXPECT_EQ(films::shown_in(groups[1], hidden), 0u);
    films::set_group(hidden, groups[1], false);
    EXPECT_EQ(hidden, (std::vector<Stock>{Stock::TriX400}));

    // Tri-X is still hidden from the step before. If hiding it again added a second copy, the
    // count would no longer come to 0.
    for (const films::Group& g : groups) films::set_group(hidden, g, true);
    EXPECT_EQ(films::count_text(hidden), "0 of 14 in the menu") << "every film may be hidden";
    EXPECT_EQ(films::box_iso(Stock::Portra400), "ISO 400");
    EXPECT_EQ(films::box_iso(Stock::Kodachrome64), "ISO 64");
}

TEST_F(SettingsPanes, GeneralSummariesAndTheBetaBox) {
    Preferences p;
    // Rounded for display only, to 12; the stored preference keeps its fraction.
    p.viewer_lightness = 12.4f;
    EXPECT_EQ(general::appearance_summary(p), "Background 12 · Milk");
    p.accent = theme::Accent::Green;
    // 12.5 is exact in binary, so this is a true half: rounding halves to even would give 12, and
    // the text must say 13.
    p.viewer_lightness = 12.5f;
    EXPECT_EQ(general::appearance_summary(p), "Background 13 · Mint") << "halves away from zero";
    EXPECT_EQ(general::updates_summary(preferences::UpdateChannel::Alpha), "Alpha versions");
    EXPECT_EQ(general::channel_of(false), preferences::UpdateChannel::Stable) << "unticking alpha gives stable";
    EXPECT_EQ(general::channel_of(true), preferences::UpdateChannel::Beta);
}

TEST_F(SettingsPanes, DefaultsSummaries) {
    // Fresh defaults stand for the factory settings, so the first four checks describe a new
    // installation.
    preferences::Defaults d;
    EXPECT_EQ(defaults::film_summary(d), "No film");
    EXPECT_EQ(defaults::negative_summary(d.values), "35 mm");
    EXPECT_EQ(defaults::grain_summary(d), "Each film\u2019s ISO \u00B7 amount \u00D71.0");
    EXPECT_EQ(defaults::print_summary(d.values), "Scan \u00B7 Normal") << "the factory output is the scan";
    // Until this is set the grain summary says that each film keeps its own ISO; only afterwards
    // does values.iso appear in it.
    d.same_iso = true;
    // Converts an ISO to the stored scale, 20 × log2(3200 / 100) = 20 × 5 = 100. iso_face below
    // goes the other way.
    d.values.iso = defaults::iso_value_of(3200);
    EXPECT_FLOAT_EQ(d.values.iso, 100.0f) << "ISO 3200 is 20 × log2 32";
    EXPECT_EQ(defaults::iso_face(d.values.iso), "3200");
    EXPECT_EQ(defaults::grain_summary(d), "ISO 3200 \u00B7 amount \u00D71.0");
    d.initial_film = Stock::Portra400;
    d.values.format = film::params::FilmFormat::Large4x5;
    EXPECT_EQ(defaults::film_summary(d), "Kodak Portra 400");
    EXPECT_EQ(defaults::negative_summary(d.values), "4×5″ (large format)");
    // These grades read as Normal in the summary, while grade 1 further down reads as Soft.
    for (std::uint8_t grade : {0, 4, 5}) {
        d.values.grade = grade;
        // The cast matters for the message: a std::uint8_t streamed as it is would print as a
        // character, not as a number.
        EXPECT_EQ(defaults::print_summary(d.values), "Scan \u00B7 Normal") << int(grade);
    }
    d.values.grade = 1;
    d.values.output = film::params::Output::Print;
    EXPECT_EQ(defaults::print_summary(d.values), "On paper \u00B7 Soft");
    d.values.output = film::params::Output::Cinema;
    // The grade is still 1 here, but the cinema summary leaves the contrast out.
    EXPECT_EQ(defaults::print_summary(d.values), "Cinema");
    EXPECT_EQ(defaults::label_key("softness"), "panel.grain.softness");
    EXPECT_EQ(defaults::label_key("output"), "output") << "no row: the key itself";
}

TEST_F(SettingsPanes, TheRowsWritesApplyInOrderAndResetsGoToTheFactoryValue) {
    FilmParams values = FilmParams::defaults_for(Stock::None);
    // Set before the rows are built, so 80 is the value they start the frame with.
    values.amount = 80.0f;
    defaults::Rows rows = defaults::Rows::over(values);
    ASSERT_EQ(rows.edit.params.size(), 1u) << "never mixed";
    const auto always = settings::applies::always;
    // Writes are queued on the rows and change nothing until apply. Both set the same field, so
    // their order in the queue decides the outcome.
    rows.edit.writes.push_back(mixed::write_to(always, &FilmParams::amount, 30.0f));
    rows.edit.writes.push_back(mixed::write_to(always, &FilmParams::amount, 60.0f));
    rows.edit.writes.push_back(rows.edit.reset(always, &FilmParams::softness));
    // Changed after the rows were built. The queued reset must still overwrite this 70, which
    // shows that apply works on the values it is given.
    values.softness = 70.0f;
    rows.apply(values);
    EXPECT_EQ(values.amount, 60.0f) << "the later write wins";
    EXPECT_EQ(values.softness, rows.factory.softness) << "a reset puts back the factory value";
    EXPECT_EQ(rows.edit.common(always, &FilmParams::amount), 80.0f) << "the rows show the frame's start";
}

TEST(SettingsWindow, HeightToolbarAndNotice) {
    // The parts add up to 56 + 40 + 300.4 = 396.4, and rounding up keeps the last fraction of the
    // content from being cut off.
    EXPECT_EQ(wanted_height(56, 40, 300.4f, std::nullopt), 397.0f) << "rounded up";
    // The content asks for 56 + 2000 = 2056, but a screen of 900 allows 900 − 120 = 780.
    EXPECT_EQ(wanted_height(56, 0, 2000, 900.0f), 780.0f) << "the screen less 120";
    EXPECT_EQ(wanted_height(56, 0, 2000, std::nullopt), 2056.0f) << "no limit without a screen";
    // A difference below one point is ignored, so fractional changes in the measured content do
    // not resize the window; a whole point does.
    EXPECT_FALSE(resizes(300.0f, 300.9f));
    EXPECT_TRUE(resizes(300.0f, 301.0f));
    EXPECT_FLOAT_EQ(toolbar_offset(480.0f), 59.0f);
    EXPECT_FLOAT_EQ(toolbar_offset(481.0f), 59.5f);
    // The offset grows by half of the extra width, so 0.1 more gives 59.05. On the grid that is
    // 59.05 × 32 = 1889.6, rounded to 1890, and 1890 / 32 = 59.0625.
    EXPECT_FLOAT_EQ(toolbar_offset(480.1f), 59.0625f) << "on a 1/32-point grid";

    preferences::Defaults d;
    EXPECT_FALSE(differs_from_factory(d));
    d.same_iso = true;
    EXPECT_TRUE(differs_from_factory(d));
    // Back to the factory state, so the curve alone has to account for the next difference.
    d = {};
    d.values.curve = 20.0f;
    EXPECT_TRUE(differs_from_factory(d));

    SettingsUi ui;
    // Here d differs from the factory defaults, which shows which field counts: the notice stays
    // as long as the current defaults equal the last one.
    ui.notice = DefaultsNotice{"Factory defaults restored", d, factory_defaults()};
    expire_notice(ui, factory_defaults());
    EXPECT_TRUE(ui.notice) << "the defaults it left";
    preferences::Defaults changed = factory_defaults();
    changed.initial_film = Stock::Gold200;
    expire_notice(ui, changed);
    EXPECT_FALSE(ui.notice) << "any further change drops it";
    ui.open_or_focus();
    // Set after opening, so its absence at the end is the work of close.
    ui.notice = DefaultsNotice{};
    ui.close();
    EXPECT_FALSE(ui.open);
    EXPECT_FALSE(ui.notice);
}

// --- the application without a display ---

class PosedSettings {
public:
    // The environment is prepared before the application is constructed, because the pose, session
    // and preferences paths reach it that way. The caller's preferences path is saved in the
    // initializer list, before the body overwrites it, and the session file goes to a fresh folder
    // so no earlier session is picked up.
    explicit PosedSettings(const std::string& script, const std::string& preferences_path = "")
        : m_kept_preferences(kept("KAVRIK_PREFERENCES")) {
        ::setenv("KAVRIK_SESSION", (testing_support::fresh_dir("settings-session") / "session.toml").c_str(), 1);
        ::setenv("KAVRIK_STATE", script.c_str(), 1);
        ::unsetenv("KAVRIK_SCREENSHOT");
        // Unset, not set to an empty string, when the test gives no path, so the variable is truly
        // absent for the application.
        if (preferences_path.empty()) ::unsetenv("KAVRIK_PREFERENCES");
        else ::setenv("KAVRIK_PREFERENCES", preferences_path.c_str(), 1);
        window::CreationContext creation{h.ctx(), nullptr, ""};
        // Built last, from the context of h, which is a member declared earlier and therefore
        // already constructed.
        app = std::make_unique<KavrikApp>(creation, std::vector<std::string>{});
    }
    // The window goes first, then the test main's file comes back: the
    // tests after this one read it.
    ~PosedSettings() {
        app.reset();
        if (m_kept_preferences) ::setenv("KAVRIK_PREFERENCES", m_kept_preferences->c_str(), 1);
        else ::unsetenv("KAVRIK_PREFERENCES");
    }
    // Runs whole frames one after another. A size measured in one frame can take effect in a later
    // one, so tests that read the window's height or its access tree run several.
    void frames(int n) {
        for (int i = 0; i < n; ++i) h.frame(*app);
    }
    // Declared before app because the application uses its context; members are destroyed in
    // reverse order, so it also outlives the application.
    window::Headless h;
    std::unique_ptr<KavrikApp> app;

private:
    // Copies the text at once: the pointer from getenv may stop being valid when the variable is
    // changed. Empty means the variable was not set, which differs from set to nothing.
    static std::optional<std::string> kept(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    // When this is empty the destructor unsets the variable, so the environment ends as it was
    // found.
    std::optional<std::string> m_kept_preferences;
};

// This platform has no updater: a channel chosen would change nothing, so
// the General pane does not offer one.
TEST(SettingsWindow, WithoutAnUpdaterTheGeneralPaneOffersNoChannel) {
    // These tests have no fixture to choose the language, and the access tree is searched by
    // English labels.
    i18n::set_language(i18n::Lang::English);
    PosedSettings posed("settings=general");
    posed.frames(6);
    ASSERT_TRUE(posed.app->state().settings.open);
    const window::AccessTree& access = posed.h.ctx().access();
    // Found first on purpose: it proves that the pane was drawn, so the missing channel box below
    // cannot be the result of an empty window.
    EXPECT_NE(access.find(window::Role::CheckBox, "Show the keys"), nullptr) << "the Appearance section is drawn";
    EXPECT_EQ(access.find(window::Role::CheckBox, "Get beta versions"), nullptr);
}

TEST(SettingsWindow, EachPaneFitsItsHeightAndTheWindowKeepsItsPane) {
    i18n::set_language(i18n::Lang::English);
    // The script opens the window on the Films pane with two films hidden, so the pane is reached
    // without any clicks.
    PosedSettings posed("settings=films, hide=portra400+gold200");
    posed.frames(6);
    State& st = posed.app->state();
    ASSERT_TRUE(st.settings.open);
    EXPECT_EQ(st.preferences.pane, preferences::Pane::Films);
    for (preferences::Pane pane : {preferences::Pane::General, preferences::Pane::Films, preferences::Pane::Defaults}) {
        // Looked up anew for each pane by its translated title, the name the button has in the
        // access tree.
        const window::AccessNode* button = posed.h.ctx().access().find(window::Role::Item, pane_title(pane));
        ASSERT_NE(button, nullptr) << "each pane's button is an item named by its title";
        EXPECT_EQ(button->selected, pane == preferences::Pane::Films);
    }
    const float films = st.settings.height;
    EXPECT_GT(films, 300.0f) << "three groups of films";
    // The checks take 900 as the height of the headless screen; SCREEN_ROOM is the part of it the
    // window leaves free.
    EXPECT_LE(films, 900.0f - SCREEN_ROOM);

    // Changes the pane in the state directly; the frames that follow let the window measure the
    // new content and take its height.
    st.preferences.pane = preferences::Pane::General;
    posed.frames(4);
    const float general = st.settings.height;
    EXPECT_LT(general, films) << "the shorter pane shrinks the window";
    st.preferences.pane = preferences::Pane::Defaults;
    posed.frames(6);
    EXPECT_FLOAT_EQ(st.settings.height, 900.0f - SCREEN_ROOM) << "taller than the screen: it scrolls";

    testing_support::FakePlatform platform;
    // The pane is kept in the preferences and not in the window's own state, so closing clears the
    // window and the action below reopens it on Defaults.
    st.settings.close();
    dispatcher::act(st, platform, actions::Settings{});
    EXPECT_TRUE(st.settings.open);
    EXPECT_EQ(st.preferences.pane, preferences::Pane::Defaults) << "the pane chosen last";
}

TEST(SettingsWindow, ChangedPreferencesAreAppliedToTheRunningWindow) {
    PosedSettings posed("");
    posed.frames(2);
    State& st = posed.app->state();
    // Written straight into the state while the window stays closed; the next frame has to notice
    // the change and pass it on.
    st.preferences.accent = theme::Accent::Coral;
    st.preferences.show_keys = false;
    st.preferences.update_channel = preferences::UpdateChannel::Alpha;
    st.preferences.defaults.initial_film = Stock::Ektar100;
    posed.frames(1);
    EXPECT_EQ(theme::CURRENT_ACCENT.load(), std::uint8_t(theme::Accent::Coral));
    EXPECT_FALSE(widgets::keycap::VISIBLE.load());
    // The alpha channel includes beta as well; the stable default further down allows no extra
    // channel and gives an empty list.
    EXPECT_EQ(updates::allowed_channels(), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(st.session.new_params.stock, Stock::Ektar100) << "new photos start on the starting film";

    // Checks the way back, and also restores the accent, key and channel settings, which are
    // process-wide and would otherwise carry over into later tests.
    st.preferences = Preferences{};
    posed.frames(1);
    EXPECT_TRUE(widgets::keycap::VISIBLE.load());
    EXPECT_TRUE(updates::allowed_channels().empty());
}

TEST(SettingsWindow, AFailedWriteIsShownOnceAndTriedAgain) {
    i18n::set_language(i18n::Lang::English);
    const fs::path dir = testing_support::fresh_dir("settings-unwritable");
    // The folder is a file: the preferences cannot be written under it.
    testing_support::write_file(dir / "blocked", "");
    // A path that runs through a regular file fails for every user, even one whom folder
    // permissions would not stop, so the failure is dependable.
    const fs::path path = dir / "blocked" / "preferences.toml";
    PosedSettings posed("", path.string());
    posed.frames(1);
    State& st = posed.app->state();
    st.preferences.viewer_lightness = 40.0f;
    // Called directly, so the outcome of the write can be checked right away without waiting for a
    // frame to save.
    save_preferences(st);
    ASSERT_EQ(st.alerts.size(), 1u);
    EXPECT_EQ(st.alerts.front().title, "Your settings couldn’t be saved.");
    // A new value makes this a real second attempt. It fails too, and the failure stays recorded
    // although no second alert appears.
    st.preferences.viewer_lightness = 41.0f;
    save_preferences(st);
    EXPECT_EQ(st.alerts.size(), 1u) << "shown once a run";
    EXPECT_TRUE(st.preferences_file.failure());

    // Once the folder can be made, the next save writes.
    fs::remove(dir / "blocked");
    // Nothing changed since the last attempt, yet this call must write: a failed save leaves the
    // preferences still to be saved, so the file receives the latest value, 41, and not 40.
    save_preferences(st);
    EXPECT_FALSE(st.preferences_file.failure());
    EXPECT_NE(testing_support::read_file(path).find("viewer_lightness = 41.0"), std::string::npos);
}

}  // namespace
}  // namespace app::settings_
