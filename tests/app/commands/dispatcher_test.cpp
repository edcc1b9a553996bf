/*
 * Runs actions through the dispatcher against a window state and a fake platform, then looks at
 * what changed in either. Fixture joins the two: a test arranges the session, panel or viewer by
 * hand, passes an action to act and reads the fields it should have touched. Calls to the desktop
 * are recorded by the fake, so dialogs, links, the clipboard and installs can be checked without a
 * desktop. Results that arrive later come through the mailbox or the adding thread, and a test has
 * to drain or poll these before it looks.
 */
#include "app/commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/document/presets.hpp"
#include "app/widgets/focus.hpp"
#include "app/fake_platform.hpp"
#include "i18n/i18n.hpp"
#include "support/sandbox.hpp"

namespace {

namespace a = app::actions;
namespace fs = std::filesystem;
using app::State;
using app::session::PhotoId;
using film::params::Output;
using film::stock::Stock;
using testing_support::FakePlatform;

// A window state holding these files, all of them with `stock`, nothing selected.
struct Fixture {
    // The members below are already built when this body runs. The paths need not exist on disk,
    // so only tests that read files make real ones. The language is set because the tests compare
    // English texts.
    explicit Fixture(std::vector<fs::path> files = {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"}) {
        i18n::set_language(i18n::Lang::English);
        app.session.add_all(files);
    }
    // Ids in list order, so ids[0] is the first file given. Tests take them once at the start, as
    // removing a photo or adding a variant changes what this returns.
    std::vector<PhotoId> ids() const { return app.session.visible_ids(); }
    // Puts the selection straight into the session, past the dispatcher. The set sorts the ids, so
    // the order of the argument only decides the primary photo: its first entry becomes primary
    // and anchor. An empty list clears both.
    void select(std::vector<PhotoId> chosen) {
        app.session.selected = std::set<PhotoId>(chosen.begin(), chosen.end());
        app.session.primary_id = chosen.empty() ? std::nullopt : std::optional<PhotoId>(chosen.front());
        app.session.anchor = app.session.primary_id;
    }
    // Replaces all parameters, not only the stock, so a test that needs another output or amount
    // sets it after this call.
    void set_stock(PhotoId id, Stock stock) {
        app.session.photo_mut(id)->params = film::params::FilmParams::defaults_for(stock);
    }
    const app::session::Photo& photo(PhotoId id) const { return *app.session.find(id); }
    // The arms themselves, built parts of the window or not.
    void act(a::Action action) { app::dispatcher::carry_out(app, platform, std::move(action)); }
    // The dialogs' answers waiting in the mailbox, carried out as a frame does.
    void take_answers() {
        // Empties the inbox. Messages of another kind than Picked are taken out and dropped here,
        // so a test that wants to see those reads the inbox itself.
        while (auto m = app.mail.inbox.try_recv())
            if (auto* answer = std::get_if<app::message::Picked>(&*m)) app::dispatcher::picked(app, platform, *answer);
    }
    // Waits for the "add photos" thread and takes what it found.
    void settle_additions() {
        // At most 500 rounds of 5 ms, about 2.5 seconds, so endless work ends in a failed check.
        // The poll belongs in the loop, as it brings what the thread found into the session.
        for (int i = 0; i < 500 && !app.adding.idle(); ++i) {
            app::adding::poll(app);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A failing ASSERT leaves only this helper; the calling test carries on with its own
        // checks.
        ASSERT_TRUE(app.adding.idle());
    }

    State app;
    FakePlatform platform;
};

TEST(Dispatcher, SelectionMovesAndClamps) {
    Fixture f;
    const auto ids = f.ids();
    f.select({ids[0]});
    f.app.list.reveal_primary = false;
    f.act(a::Next{});
    EXPECT_EQ(f.app.session.primary_id, ids[1]);
    EXPECT_TRUE(f.app.list.reveal_primary);
    f.act(a::Next{});
    f.act(a::Next{});
    EXPECT_EQ(f.app.session.primary_id, ids[2]);  // clamped at the last
    EXPECT_EQ(f.app.session.selected_ids(), std::vector<PhotoId>{ids[2]});
    f.act(a::Previous{});
    f.act(a::Previous{});
    f.act(a::Previous{});
    EXPECT_EQ(f.app.session.primary_id, ids[0]);
    f.act(a::SelectAll{});
    EXPECT_EQ(f.app.session.selected_ids(), ids);
}

TEST(Dispatcher, RemoveSelectedEndsThePhotoShownAlone) {
    Fixture f;
    const auto ids = f.ids();
    f.select({ids[0], ids[1]});
    // The photo shown alone is one of those removed. Leaving solo set would point the viewer at a
    // photo that is no longer in the list.
    f.app.viewer.solo = ids[0];
    f.act(a::RemoveSelected{});
    EXPECT_FALSE(f.app.viewer.solo);
    EXPECT_EQ(f.app.session.visible_ids(), std::vector<PhotoId>{ids[2]});
}

TEST(Dispatcher, VariantsAndTheList) {
    Fixture f;
    f.select({f.ids()[1]});
    f.act(a::NewVariant{});
    EXPECT_EQ(f.app.session.list().size(), 4u);
    f.act(a::ToggleList{});
    EXPECT_TRUE(f.app.list.shown);

    // With no photos the list stays hidden. The second fixture gets there by removal, so the rule
    // has to look at the photos still in the list, not at whether any were ever added.
    Fixture empty(std::vector<fs::path>{});
    empty.act(a::ToggleList{});
    EXPECT_FALSE(empty.app.list.shown);
    Fixture removed({"/p/a.jpg"});
    removed.select(removed.ids());
    removed.act(a::RemoveSelected{});
    removed.act(a::ToggleList{});
    EXPECT_FALSE(removed.app.list.shown);
}

TEST(Dispatcher, StockAndPrintStage) {
    Fixture f;
    const auto ids = f.ids();
    f.set_stock(ids[0], Stock::Portra400);
    f.set_stock(ids[1], Stock::Velvia50);
    f.app.session.photo_mut(ids[1])->params.output = Output::Print;
    f.select({ids[0], ids[1]});

    const auto before = f.app.session.revision;
    f.act(a::SelectOutput{Output::Scan});
    EXPECT_EQ(f.photo(ids[0]).params.output, Output::Scan);
    EXPECT_EQ(f.photo(ids[1]).params.output, Output::Print);  // a slide has no print stage
    EXPECT_TRUE(f.app.session.tracker.dirty.count(ids[1]));    // both count as edited
    EXPECT_GT(f.app.session.revision, before);

    // A scanner word on a printed negative switches it to the scan first.
    f.act(a::SelectOutput{Output::Print});
    f.select({ids[0]});
    f.act(a::SetChoice{"scanner", "frontier"});
    EXPECT_EQ(f.photo(ids[0]).params.output, Output::Scan);
    EXPECT_EQ(f.photo(ids[0]).params.scanner, film::params::Scanner::Frontier);

    // Unknown keys and rows that are not choices change nothing.
    const auto settled = f.app.session.revision;
    // iso is a real key but takes a number, so SetChoice must not accept it; the other three calls
    // name no setting at all. The unchanged revision shows that none of the four counts as an
    // edit.
    f.act(a::SetChoice{"no_such_key", "x"});
    f.act(a::SetChoice{"iso", "400"});
    f.act(a::ResetSetting{"no_such_key"});
    f.act(a::TypeSetting{"no_such_key", "3"});
    EXPECT_EQ(f.app.session.revision, settled);

    f.app.viewer.navigation.split = 0.3f;
    f.act(a::SelectStock{Stock::TriX400});
    EXPECT_EQ(f.photo(ids[0]).params.stock, Stock::TriX400);
    EXPECT_EQ(f.photo(ids[1]).params.stock, Stock::Velvia50);  // not selected
    EXPECT_FALSE(f.app.viewer.navigation.split);
}

TEST(Dispatcher, AValueTypedForSomePhotosLandsOnlyOnThoseStillInTheList) {
    Fixture f;
    const std::vector<PhotoId> ids = f.ids();
    for (PhotoId id : ids) f.set_stock(id, Stock::Portra400);
    // Typed while the first two were selected, committed after a click
    // selected the third; the second was removed meanwhile.
    f.select({ids[2]});
    f.app.session.remove_one(ids[1]);
    const float second_before = f.photo(ids[1]).params.curve;
    const float third_before = f.photo(ids[2]).params.curve;
    // The third field names the photos the value was typed for and takes the place of the current
    // selection. 999 is an id no photo here has, and it must be skipped quietly; of the three
    // named, only ids[0] is still in the list.
    f.act(a::TypeSetting{"curve", "45", {ids[0], ids[1], 999}});
    EXPECT_FLOAT_EQ(f.photo(ids[0]).params.curve, 45.0f);
    EXPECT_FLOAT_EQ(f.photo(ids[1]).params.curve, second_before) << "removed from the list";
    EXPECT_FLOAT_EQ(f.photo(ids[2]).params.curve, third_before) << "the new selection keeps its value";
}

TEST(Dispatcher, ResetsAndTypedValues) {
    Fixture f;
    const PhotoId id = f.ids()[0];
    f.set_stock(id, Stock::Portra400);
    f.app.session.photo_mut(id)->style = fs::path("/s/Warm.kvstyle");
    f.app.session.photo_mut(id)->params.amount = 80;
    f.select({id});

    f.act(a::ResetSetting{"amount"});
    EXPECT_EQ(f.photo(id).params.amount, f.app.preferences.defaults.for_stock(Stock::Portra400).amount);

    // The two ISO checks fit a scale of 20 per doubling with 100 at zero: 400 is two doublings
    // above, so 40; 25 is held at 50, one doubling below, so -20.
    f.act(a::TypeSetting{"iso", "400"});
    EXPECT_FLOAT_EQ(f.photo(id).params.iso, 40.0f);
    f.act(a::TypeSetting{"iso", "25"});
    EXPECT_FLOAT_EQ(f.photo(id).params.iso, -20.0f);  // clamped to ISO 50
    // A decimal comma counts as a decimal point, so 37,5 is stored as 37.5.
    f.act(a::TypeSetting{"curve", "37,5"});
    EXPECT_FLOAT_EQ(f.photo(id).params.curve, 37.5f);
    f.act(a::TypeSetting{"curve", "-"});  // not a number: unchanged
    EXPECT_FLOAT_EQ(f.photo(id).params.curve, 37.5f);
    f.act(a::TypeSetting{"amount", "1"});  // the grain amount is typed as its multiplier
    EXPECT_FLOAT_EQ(f.photo(id).params.amount, 50.0f);

    // ResetAll takes the film away too: the result is the default for no stock, not for the stock
    // the photo had, and the link to its style goes with it.
    f.act(a::ResetAll{});
    EXPECT_EQ(f.photo(id).params, f.app.preferences.defaults.for_stock(Stock::None));
    EXPECT_FALSE(f.photo(id).style);
}

TEST(Dispatcher, LoupeTruthTable) {
    using app::loupe::SectionRequest;
    struct Case {
        bool panel, export_tab, loupe_on;
        SectionRequest request;
    };
    // Only the last row closes the loupe: panel shown, Edit tab in front, loupe on. If the panel
    // is hidden or on Export, a loupe that is already on gets an Open request again, and the
    // action brings the Edit tab into view instead.
    const std::vector<Case> cases = {
        {false, false, false, SectionRequest::Open}, {false, true, true, SectionRequest::Open},
        {true, true, true, SectionRequest::Open},    {true, false, false, SectionRequest::Open},
        {true, false, true, SectionRequest::Close},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.app.panel.shown = c.panel;
        f.app.panel.export_tab = c.export_tab;
        if (c.loupe_on) f.app.viewer.loupe.size = std::array<float, 2>{300.0f, 200.0f};
        f.act(a::ToggleLoupe{});
        EXPECT_EQ(f.app.viewer.loupe.request, c.request);
        // The panel ends on its Edit tab whenever it was hidden or on Export.
        EXPECT_TRUE(f.app.panel.shown);
        EXPECT_FALSE(f.app.panel.export_tab);
    }
}

TEST(Dispatcher, ExportTabTruthTable) {
    struct Case {
        bool panel, export_tab, export_after;
    };
    // Export is left only when it was in view. A hidden panel whose tab was Export, the second
    // row, opens on Export instead of flipping to Edit.
    const std::vector<Case> cases = {
        {true, true, false}, {false, true, true}, {true, false, true}, {false, false, true}};
    for (const Case& c : cases) {
        Fixture f;
        f.app.panel.shown = c.panel;
        f.app.panel.export_tab = c.export_tab;
        f.act(a::ToggleExportTab{});
        EXPECT_EQ(f.app.panel.export_tab, c.export_after) << c.panel << c.export_tab;
        EXPECT_TRUE(f.app.panel.shown);
    }
}

TEST(Dispatcher, ZoomActualFitsUnlessThePhotoIsSmaller) {
    using app::viewer::navigation::Frame;
    Fixture f;
    f.select({f.ids()[0]});
    f.act(a::ZoomActual{});
    EXPECT_FALSE(f.app.viewer.navigation.zoom);  // fit scale not known yet

    // With a fit scale of 0.5 the comparison gives 0.5 × 1.001 = 0.5005, below 1, so the zoom
    // becomes 1.0. An empty zoom stands for fit.
    f.app.viewer.navigation.frame = Frame{{1000, 800}, 0.5f};
    f.act(a::ZoomActual{});
    EXPECT_EQ(f.app.viewer.navigation.zoom, 1.0f);
    f.act(a::ZoomFit{});
    EXPECT_FALSE(f.app.viewer.navigation.zoom);

    f.app.viewer.navigation.frame = Frame{{1000, 800}, 0.9995f};  // fit × 1.001 ≥ 1: stays at fit
    f.act(a::ZoomActual{});
    EXPECT_FALSE(f.app.viewer.navigation.zoom);

    // Several photos shown: zoom and split are ignored, until one is shown alone.
    f.app.viewer.navigation.frame = Frame{{1000, 800}, 0.5f};
    // The same frame allowed a zoom above, so what stops it here is the second photo in the
    // selection.
    f.select({f.ids()[0], f.ids()[1]});
    f.act(a::ZoomActual{});
    f.act(a::ZoomIn{});
    f.act(a::ToggleSplit{});
    EXPECT_FALSE(f.app.viewer.navigation.zoom);
    EXPECT_FALSE(f.app.viewer.navigation.split);
    // Solo outranks the selection: two photos stay selected, yet one is shown and zooming works
    // again.
    f.app.viewer.solo = f.ids()[0];
    f.act(a::ZoomIn{});
    EXPECT_TRUE(f.app.viewer.navigation.zoom);
}

TEST(Dispatcher, SplitAndOriginal) {
    Fixture f;
    f.act(a::ToggleSplit{});
    EXPECT_EQ(f.app.viewer.navigation.split, 0.5f);
    f.app.viewer.navigation.split = 0.2f;
    f.act(a::ToggleSplit{});
    EXPECT_FALSE(f.app.viewer.navigation.split);
    f.act(a::ToggleSplit{});
    EXPECT_EQ(f.app.viewer.navigation.split, 0.5f);  // always in the middle again
    f.act(a::ToggleOriginal{});
    EXPECT_TRUE(f.app.viewer.navigation.show_original);
    f.act(a::TogglePanel{});
    EXPECT_FALSE(f.app.panel.shown);
}

TEST(Dispatcher, HelpTabsOpenSwitchAndClose) {
    using a::HelpTab;
    Fixture f;
    // One action both opens the window and switches its tab. Asking for the tab already open
    // closes the window, which is stored as an empty tab.
    f.act(a::Help{HelpTab::Glossary});
    EXPECT_EQ(f.app.help.tab, HelpTab::Glossary);
    f.act(a::Help{HelpTab::Films});
    EXPECT_EQ(f.app.help.tab, HelpTab::Films);
    f.app.help.raise = false;
    f.act(a::Help{HelpTab::Films});
    EXPECT_FALSE(f.app.help.tab);
    EXPECT_TRUE(f.app.help.raise);
}

TEST(Dispatcher, FocusAsksTheDevelopControl) {
    Fixture f;
    f.act(a::Focus{"grain_color"});
    EXPECT_FALSE(app::widgets::focus::pending_request(f.platform.ui_memory, f.platform.clock));

    f.select({f.ids()[0]});
    // Three things are put in the way first: a hidden panel, the Export tab and an open split. The
    // action must undo all three; a control in a hidden panel or behind the other tab could not
    // take the request.
    f.app.panel.shown = false;
    f.app.panel.export_tab = true;
    f.app.viewer.navigation.split = 0.5f;
    f.act(a::Focus{"grain_color"});
    EXPECT_TRUE(f.app.panel.shown);
    EXPECT_FALSE(f.app.panel.export_tab);
    EXPECT_FALSE(f.app.viewer.navigation.split);
    // The request is read with a clock passed in, so the test can move time by giving a later
    // value and needs no sleep.
    const auto pending = app::widgets::focus::pending_request(f.platform.ui_memory, f.platform.clock);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->key, "grain_color");
    EXPECT_FALSE(pending->quiet);
    // Not taken within a second: dropped.
    EXPECT_FALSE(app::widgets::focus::pending_request(f.platform.ui_memory, f.platform.clock + 1.5));
}

TEST(Dispatcher, McpPromptOnTheClipboard) {
    Fixture f;
    f.act(a::CopyMcpPrompt{});
    ASSERT_EQ(f.platform.copied.size(), 1u);
    EXPECT_EQ(f.platform.copied[0], a::mcp_prompt("/opt/kavrik/bin/kavrik"));
    ASSERT_TRUE(f.app.notice);
    EXPECT_EQ(f.app.notice->text, "Prompt copied, paste it into your agent");
    EXPECT_EQ(f.app.notice->left, 4.0);
    EXPECT_TRUE(f.app.help.prompt_copied);

    // With the Help window open the guide marks it instead of a notice.
    Fixture help;
    help.app.help.tab = a::HelpTab::Agents;
    help.act(a::CopyMcpPrompt{});
    EXPECT_FALSE(help.app.notice);
    EXPECT_TRUE(help.app.help.prompt_copied);

    Fixture lost;
    // The lookup of the program's path fails: nothing is copied, and the alert shows the raw error
    // as a sentence, with a capital and a full stop added.
    lost.platform.exe = util::fail(std::string("no such file or directory"));
    lost.act(a::CopyMcpPrompt{});
    EXPECT_TRUE(lost.platform.copied.empty());
    ASSERT_EQ(lost.app.alerts.size(), 1u);
    EXPECT_EQ(lost.app.alerts.front().title, "Couldn’t find where Kavrik is installed.");
    EXPECT_EQ(lost.app.alerts.front().detail, "No such file or directory.");
}

TEST(Dispatcher, ServicesOfThePlatform) {
    Fixture f;
    f.act(a::ContactByEmail{});
    EXPECT_EQ(f.platform.urls, std::vector<std::string>{"mailto:soporte@kavrik.app?subject=Kavrik%200.8.0"});
    f.act(a::About{});
    ASSERT_EQ(f.platform.abouts.size(), 1u);
    EXPECT_EQ(f.platform.abouts[0].version, "0.8.0");
    f.act(a::CheckForUpdates{});
    EXPECT_EQ(f.platform.update_checks, 0);  // no updater
    f.platform.updater = false;
    f.act(a::CheckForUpdates{});
    EXPECT_EQ(f.platform.update_checks, 1);
}

TEST(Dispatcher, RequestsForTheWindowsThatDrawThem) {
    Fixture f;
    f.app.omnibox.query = "old";
    f.act(a::Search{});
    EXPECT_TRUE(f.app.omnibox.shown);
    EXPECT_TRUE(f.app.omnibox.focus_request);
    EXPECT_TRUE(f.app.omnibox.query.empty());
    // A tour posed at step 3 and already started. Asking for the tour again must replace it with a
    // fresh one, at step 0 and not yet started, rather than resume it.
    app::tour::Tour posed = app::tour::Tour::at(3);
    posed.started = 3.0;
    f.app.tour = posed;
    f.act(a::Tour{});
    ASSERT_TRUE(f.app.tour);
    EXPECT_EQ(f.app.tour->step, 0u);
    EXPECT_FALSE(f.app.tour->started);
    f.act(a::Settings{});
    EXPECT_TRUE(f.app.settings.open && f.app.settings.focus);
    f.act(a::ReportProblem{});
    EXPECT_TRUE(f.app.report.open && f.app.report.raise && f.app.report.focus_what);
    f.act(a::ClearRecent{});
    EXPECT_TRUE(f.app.persisted.recent.empty());

    f.act(a::ExportStyles{});
    EXPECT_TRUE(f.app.styles.export_list);  // the Export Styles sheet opens
}

TEST(Dispatcher, SettingsClipboard) {
    Fixture f;
    const auto ids = f.ids();
    f.select({ids[1], ids[2]});
    const auto before = f.app.session.revision;
    f.act(a::PasteSettings{});
    EXPECT_EQ(f.app.session.revision, before);  // nothing copied: no edit

    f.set_stock(ids[0], Stock::Ektar100);
    // This path is in no library entry of the fixture, so the paste has to leave the style out
    // while still bringing the parameters.
    f.app.session.photo_mut(ids[0])->style = fs::path("/gone/Warm.kvstyle");
    f.select({});
    f.act(a::CopySettings{});  // no primary photo: nothing copied
    EXPECT_FALSE(f.app.panel.copied_settings);
    f.select({ids[0]});
    f.act(a::CopySettings{});
    ASSERT_TRUE(f.app.panel.copied_settings);

    f.select({ids[1], ids[2]});
    f.app.session.photo_mut(ids[1])->style = fs::path("/s/Other.kvstyle");
    f.act(a::PasteSettings{});
    for (PhotoId id : {ids[1], ids[2]}) {
        EXPECT_EQ(f.photo(id).params.stock, Stock::Ektar100);
        EXPECT_FALSE(f.photo(id).style);  // the copied style left the library
    }
}

TEST(Dispatcher, OpenDialogAddsWhatIsPicked) {
    const fs::path dir = testing_support::fresh_dir("open-dialog");
    testing_support::write_file(dir / "one.jpg", "x");
    Fixture f(std::vector<fs::path>{});
    // The dialog starts in the persisted folder. The fake answers with what picked holds; while
    // that is unset the dialog counts as cancelled, but the request is recorded all the same.
    f.app.persisted.open_dir = dir;
    f.act(a::Open{});  // cancelled
    f.take_answers();
    ASSERT_EQ(f.platform.pickers.size(), 1u);
    EXPECT_EQ(f.platform.pickers[0].filter_name, "Images");
    EXPECT_EQ(f.platform.pickers[0].extensions,
              (std::vector<std::string>{"jpg", "jpeg", "tif", "tiff", "png", "heic", "heif", "hif"}));
    EXPECT_EQ(f.platform.pickers[0].start, dir);
    EXPECT_TRUE(f.app.adding.idle());

    f.platform.picked = std::vector<fs::path>{dir / "one.jpg"};
    f.act(a::Open{});
    EXPECT_TRUE(f.app.adding.idle()) << "the answer is carried out in a frame, from the mailbox";
    f.take_answers();
    f.settle_additions();
    ASSERT_EQ(f.app.session.list().size(), 1u);
    // The session stores the canonical path, so the expected one is resolved too; a test folder
    // reached through a symbolic link would differ otherwise.
    EXPECT_EQ(f.app.session.list()[0]->path, fs::canonical(dir / "one.jpg"));
}

TEST(Dispatcher, AddPathsImportsStyleFilesFirst) {
    const fs::path dir = testing_support::fresh_dir("add-or-import");
    for (const char* name : {"a.jpg", "b.png", "Warm.kvstyle"}) testing_support::write_file(dir / name, "x");
    Fixture f(std::vector<fs::path>{});
    // The style file between the two photos is handled before act returns, so its import can be
    // checked at once, while the photos need the adding thread to settle.
    f.act(a::AddPaths{{dir / "a.jpg", dir / "Warm.kvstyle", dir / "b.png"}});
    ASSERT_TRUE(f.app.styles.import);
    EXPECT_EQ(f.app.styles.import->errors.size(), 1u);  // "x" is no style: the import says so
    f.settle_additions();
    EXPECT_EQ(f.app.session.list().size(), 2u);

    Fixture styles_only(std::vector<fs::path>{});
    styles_only.act(a::AddPaths{{dir / "Warm.kvstyle"}});
    EXPECT_TRUE(styles_only.app.styles.import);
    EXPECT_TRUE(styles_only.app.adding.idle());
    EXPECT_TRUE(styles_only.app.adding.queue.empty());
}

TEST(Dispatcher, ExportAsksThroughThePlatformWhenAFolderIsGone) {
    const fs::path dir = testing_support::fresh_dir("export-asks");
    std::vector<fs::path> files;
    for (const char* name : {"a.jpg", "b.jpg"}) {
        testing_support::write_file(dir / name, "x");
        files.push_back(dir / name);
    }
    Fixture f(files);
    app::export_tab::Preset preset;
    preset.name = "Web";
    preset.ticked = true;
    // {name} becomes the file name without its extension, so a.jpg is proposed as a_web.jpg in the
    // save dialog below.
    preset.options.template_ = "{name}_web";
    preset.options.folder = (dir / "gone").string();
    f.app.persisted.export_presets = std::vector<app::export_tab::Preset>{preset};
    const std::string title = "Can’t find the folder " + (dir / "gone").string() + ". Choose another";

    // One photo: the save dialog proposes its name; cancelled, nothing runs.
    f.select({f.ids()[0]});
    f.act(a::Export{});
    EXPECT_EQ(f.platform.dialogs, std::vector<std::string>{"save: " + title + " | a_web.jpg"});
    // A cancelled dialog answers too. Once that answer is taken, asking must be clear, and the
    // second export below shows that a new dialog can open afterwards.
    f.take_answers();
    EXPECT_FALSE(f.app.writing.export_run);
    EXPECT_FALSE(f.app.writing.asking);
    // Several: the folder picker.
    f.select(f.ids());
    // Several files can't share one save name, so the platform is asked for a folder instead.
    f.act(a::Export{});
    f.take_answers();
    ASSERT_EQ(f.platform.dialogs.size(), 2u);
    EXPECT_EQ(f.platform.dialogs[1], "folder: " + title);
    EXPECT_FALSE(f.app.writing.export_run);
}

TEST(Dispatcher, ShowInFinderSaveAndTheCommandLineLink) {
    Fixture f;
    f.act(a::ShowInFinder{});
    EXPECT_TRUE(f.platform.revealed.empty());  // nothing exported yet
    f.app.last_exported = fs::path("/out/a_web.jpg");
    f.act(a::ShowInFinder{});
    EXPECT_EQ(f.platform.revealed, std::vector<fs::path>{"/out/a_web.jpg"});

    // Nothing that can be saved over is selected: no save starts.
    f.select({f.ids()[0]});
    f.act(a::Save{});
    EXPECT_FALSE(f.app.writing.saving);

    // Each outcome of an installation comes back as the window's message.
    for (int i = 0; i < 3; ++i) f.act(a::InstallCli{});
    ASSERT_EQ(f.platform.installs.size(), 3u);
    // The fake keeps the callbacks of the three runs, and the test calls them in place of the
    // installer, one for each outcome.
    f.platform.installs[0]({app::InstallOutcome::Kind::Installed, {}});
    f.platform.installs[1]({app::InstallOutcome::Kind::Cancelled, {}});
    f.platform.installs[2]({app::InstallOutcome::Kind::Failed, "~/.local/bin/kavrik exists and is not a link"});
    // Messages come out in the order the callbacks were called. The cancelled run posts nothing,
    // so the second message belongs to the third run.
    std::optional<app::Message> first = f.app.mail.inbox.try_recv();
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::holds_alternative<app::message::CliInstalled>(*first));
    std::optional<app::Message> second = f.app.mail.inbox.try_recv();
    ASSERT_TRUE(second);
    const auto* error = std::get_if<app::message::Error>(&*second);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->title, "Couldn’t install the command.");
    EXPECT_EQ(error->detail, "~/.local/bin/kavrik exists and is not a link");
    EXPECT_FALSE(f.app.mail.inbox.try_recv());  // a cancelled prompt says nothing
}

TEST(Dispatcher, WhenNothingOnTheDesktopAnswersTheWindowSaysSo) {
    const fs::path styles = testing_support::fresh_dir("styles-unanswered");
    struct Case {
        const char* name;
        a::Action action;
        std::string notice;  // empty: something answered, nothing to say
        bool answered = false;
    };
    // A notice names the folder that holds the file, not the file: /out for /out/a_web.jpg. The
    // mail row gives the address instead, so the user can still write.
    const std::vector<Case> cases = {
        {"an export shown", a::ShowInFinder{}, "No file manager opened. The folder is /out"},
        {"a style shown", a::ShowStyleInFinder{style::library::StyleId{styles / "Warm.kvstyle"}},
         "No file manager opened. The folder is " + styles.string()},
        {"the styles folder", a::OpenStylesFolder{}, "No file manager opened. The folder is " + styles.string()},
        {"mail to the maker", a::ContactByEmail{}, "No mail program opened. Write to soporte@kavrik.app"},
        {"a file manager that answers", a::ShowInFinder{}, "", true},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.app.last_exported = fs::path("/out/a_web.jpg");
        f.app.styles.library.dir = styles;
        // The desktop's own error text must not reach the user: none of the expected notices
        // contains it.
        if (!c.answered) f.platform.unanswered = "Failed to find default application for content type ‘inode/directory’";
        f.act(c.action);
        std::optional<app::Message> m = f.app.mail.inbox.try_recv();
        if (c.notice.empty()) {
            EXPECT_FALSE(m) << c.name;
            continue;
        }
        ASSERT_TRUE(m) << c.name;
        const auto* said = std::get_if<app::message::Unanswered>(&*m);
        ASSERT_NE(said, nullptr) << c.name;
        EXPECT_EQ(said->notice, c.notice) << c.name;
        EXPECT_FALSE(f.app.mail.inbox.try_recv()) << c.name << ": once";
        EXPECT_TRUE(f.app.alerts.empty()) << c.name;
    }

    // Without GTK the Open and Import Styles dialogs say what is missing
    // instead of cancelling without a word.
    for (a::Action action : {a::Action{a::Open{}}, a::Action{a::ImportStyles{}}}) {
        Fixture f;
        f.platform.dialogs_missing = "Kavrik shows its file dialogs with GTK 3, which is not installed.";
        // With no dialog to show, the failure is known at once and goes straight to the alerts,
        // not through the mailbox; no picker is recorded.
        f.act(action);
        EXPECT_TRUE(f.platform.pickers.empty());
        ASSERT_EQ(f.app.alerts.size(), 1u);
        EXPECT_EQ(f.app.alerts.front().title, "Couldn’t show the file dialog.");
        EXPECT_EQ(f.app.alerts.front().detail, "Kavrik shows its file dialogs with GTK 3, which is not installed.");
    }
}

TEST(Dispatcher, UndoRestoresTheSelection) {
    Fixture f;
    const auto ids = f.ids();
    f.select({ids[0]});
    // The history learns of edits by looking at the session at times the caller gives, so no real
    // waiting is needed. The look before the edit gives undo a state to return to; the looks after
    // it take in the new stock.
    f.app.history.follow(f.app.session, 0.0);
    f.act(a::SelectStock{Stock::TriX400});
    f.app.history.follow(f.app.session, 5.0);
    f.app.history.follow(f.app.session, 10.0);
    f.app.list.reveal_primary = false;
    f.act(a::Undo{});
    EXPECT_NE(f.photo(ids[0]).params.stock, Stock::TriX400);
    EXPECT_TRUE(f.app.list.reveal_primary);
    f.act(a::Redo{});
    EXPECT_EQ(f.photo(ids[0]).params.stock, Stock::TriX400);
}

}  // namespace
