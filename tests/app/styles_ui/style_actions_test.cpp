/*
 * Sends style actions through the dispatcher and checks what they leave in the session, the
 * library, the files, the alerts and the notice. Questions for files go out through the fixture's
 * platform, and the answers come back as messages in the app's mail, so a test has to call
 * take_answers before it can see their effect. The menu tests need neither: they call the item
 * builders and the drop arithmetic directly and compare the results without drawing.
 */
#include "app/styles_ui/style_actions.hpp"

#include <gtest/gtest.h>

#include "app/commands/dispatcher.hpp"
#include "app/styles_ui/applied.hpp"
#include "styles_fixture.hpp"

namespace {

using namespace styles_testing;
namespace a = app::actions;
using style::library::StyleId;

struct Acting : StylesFixture {
    using StylesFixture::StylesFixture;
    void act(a::Action action) { app::dispatcher::act(app, platform, std::move(action)); }
    // Runs until the inbox is empty. Only file answers are handed on; a message of another kind is
    // taken out and dropped.
    void take_answers() {
        while (auto m = app.mail.inbox.try_recv())
            if (auto* answer = std::get_if<app::message::Picked>(&*m)) app::dispatcher::picked(app, platform, *answer);
    }
    // Lists the names in the trash under XDG_DATA_HOME. The variable must be set, since a null
    // from getenv cannot be made into a path.
    std::vector<std::string> trashed() const {
        std::vector<std::string> out;
        const fs::path files = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash" / "files";
        std::error_code ec;
        // With the error code given, a trash folder that does not exist yet ends the loop at once
        // instead of throwing, and the list comes back empty.
        for (fs::directory_iterator it(files, ec), end; !ec && it != end; it.increment(ec))
            out.push_back(it->path().filename().string());
        return out;
    }
};

TEST(StyleActions, ApplyRevertAndUpdate) {
    Acting f("actions-apply");
    const fs::path warm = f.save("Warm", look(Stock::Portra400, 30), {Group::Film, Group::Grain});
    f.app.styles.hovered = warm;
    f.act(a::ApplyStyle{StyleId{warm}});
    EXPECT_FALSE(f.app.styles.hovered) << "cleared even with nothing selected";
    for (PhotoId id : f.ids) EXPECT_FALSE(f.app.session.find(id)->style);

    f.select({f.ids[0], f.ids[1]});
    f.act(a::ApplyStyle{StyleId{warm}});
    for (PhotoId id : {f.ids[0], f.ids[1]}) {
        EXPECT_EQ(f.app.session.find(id)->style, warm);
        EXPECT_EQ(f.app.session.find(id)->params.amount, 30.0f);
        EXPECT_EQ(f.app.session.find(id)->params.stock, Stock::Portra400);
    }
    EXPECT_FALSE(f.app.session.find(f.ids[2])->style);

    // Two photos that disagree: Update does nothing and says nothing.
    f.photo(f.ids[1]).params.amount = 70;
    // The first photo still has 30 and the second now has 70, so there is no single set of
    // settings to write into the style.
    const std::string before = testing_support::read_file(warm);
    f.act(a::UpdateStyle{});
    EXPECT_EQ(testing_support::read_file(warm), before);
    EXPECT_TRUE(f.app.alerts.empty());
    // Revert needs no agreement between the photos, as each one takes its values back from the
    // style: 70 becomes 30 again.
    f.act(a::RevertStyle{});
    EXPECT_EQ(f.app.session.find(f.ids[1])->params.amount, 30.0f);

    f.select({f.ids[0]});
    f.photo(f.ids[0]).params.amount = 64;
    // With one photo selected there is one set of settings to save. `changed` compares it with the
    // style: 64 against 30 here, and equal once the update has written 64.
    ASSERT_TRUE(app::styles_ui::applied_state(f.app)->changed);
    f.act(a::UpdateStyle{});
    EXPECT_NE(testing_support::read_file(warm).find("amount = 64"), std::string::npos);
    EXPECT_FALSE(app::styles_ui::applied_state(f.app)->changed);

    f.act(a::ApplyStyleAt{1});  // one style: index 1 is past the end
    // Index 0 is the style just updated, so applying it keeps the photo at 64 rather than bringing
    // back the first 30.
    f.act(a::ApplyStyleAt{0});
    EXPECT_EQ(f.app.session.find(f.ids[0])->params.amount, 64.0f);
}

TEST(StyleActions, NewStyleOffersPrintOnlyForNegatives) {
    Acting f("actions-new");
    // Takes the name “Tri-X 400” in advance, so the last case has to go on to “Tri-X 400 2”.
    f.save("Tri-X 400", look(Stock::TriX400), {Group::Film});
    struct Case {
        Stock stock;
        std::size_t groups;
        std::string name;
    };
    // Velvia is slide film and None is no film, so they get three groups; the two negative films
    // get print as a fourth. The stock also supplies the proposed name, with “My style” when there
    // is none.
    const Case cases[] = {{Stock::Velvia50, 3, "Velvia 50"},
                          {Stock::None, 3, "My style"},
                          {Stock::Portra400, 4, "Portra 400"},
                          {Stock::TriX400, 4, "Tri-X 400 2"}};
    f.select({f.ids[0]});
    for (const Case& c : cases) {
        // Each pass swaps the photo's settings and asks again while the draft of the pass before
        // is still open, so the new draft must replace the old one.
        f.photo(f.ids[0]).params = FilmParams::defaults_for(c.stock);
        f.act(a::NewStyle{});
        ASSERT_TRUE(f.app.styles.save_draft);
        EXPECT_EQ(f.app.styles.save_draft->groups.size(), c.groups);
        EXPECT_EQ(f.app.styles.save_draft->name, c.name);
        EXPECT_TRUE(f.app.styles.save_draft->focus);
    }
}

TEST(StyleActions, DuplicateMoveDeleteAndTheirFailures) {
    Acting f("actions-library");
    const fs::path warm = f.save("Warm", look(Stock::Portra400, 30), {Group::Grain});
    f.save("Cold", look(Stock::TriX400, 60), {Group::Grain});
    f.act(a::DuplicateStyle{StyleId{warm}});
    EXPECT_EQ(f.names(), (std::vector<std::string>{"Warm", "Cold", "Warm copy"}));
    // The copy is added at the end of the list and its name is opened for editing at once; to_show
    // points at the same file.
    ASSERT_TRUE(f.app.styles.rename);
    EXPECT_EQ(f.app.styles.rename->text, "Warm copy");
    EXPECT_EQ(f.app.styles.to_show, f.app.styles.rename->style);

    // The index is the row's place after the move: “Warm” goes from 0 past the two others to 2.
    f.act(a::MoveStyle{StyleId{warm}, 2});
    EXPECT_EQ(f.names(), (std::vector<std::string>{"Cold", "Warm copy", "Warm"}));

    f.wear(f.ids[0], warm, look(Stock::Portra400));
    // The trash is counted before and after, so whatever it already holds does not matter.
    const std::size_t in_trash = f.trashed().size();
    f.act(a::DeleteStyle{StyleId{warm}});
    EXPECT_EQ(f.names(), (std::vector<std::string>{"Cold", "Warm copy"}));
    EXPECT_EQ(f.trashed().size(), in_trash + 1) << "to the Trash, not unlinked";
    EXPECT_FALSE(f.app.session.find(f.ids[0])->style) << "the link goes with the style";
    EXPECT_TRUE(f.app.alerts.empty());

    // When the Trash refuses, the file stays and the alert says so.
    const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    const fs::path aside = trash.string() + ".aside";
    std::error_code ec;
    // The trash folder is moved aside and a plain file takes its name, so nothing can be put
    // inside it. The error code lets this line pass when there is no trash folder yet.
    fs::rename(trash, aside, ec);
    testing_support::write_file(trash, "not a folder");
    const fs::path cold = f.app.styles.library.entries[0].path;
    f.act(a::DeleteStyle{StyleId{cold}});
    // The trash is put back before the checks, because a failed ASSERT leaves the test at once and
    // would skip the repair.
    fs::remove(trash);
    if (fs::exists(aside)) fs::rename(aside, trash);
    EXPECT_TRUE(fs::exists(cold));
    EXPECT_EQ(f.names(), (std::vector<std::string>{"Cold", "Warm copy"}));
    ASSERT_EQ(f.app.alerts.size(), 1u);
    EXPECT_EQ(f.app.alerts.front().title, "Couldn’t move “Cold” to the Trash.");

    // A path the library does not hold has no name to quote, hence the empty quotes in the title.
    // A move that fails this way is still reported.
    f.act(a::MoveStyle{StyleId{f.dir / "Gone.kvstyle"}, 0});
    ASSERT_EQ(f.app.alerts.size(), 2u);
    EXPECT_EQ(f.app.alerts.back().title, "Couldn’t move “”.");
    f.act(a::DeleteStyle{StyleId{f.dir / "Gone.kvstyle"}});
    EXPECT_EQ(f.app.alerts.size(), 2u) << "a style no longer listed is not deleted";
}

TEST(StyleActions, ExportTicksAndDialogs) {
    Acting f("actions-export");
    const fs::path warm = f.save("Warm", look(Stock::Portra400, 30), {Group::Grain});
    const fs::path cold = f.save("Cold", look(Stock::TriX400, 60), {Group::Grain});
    // Reads the export list in the app state, so ExportStyles must have run first to fill it.
    auto ticks = [&] {
        std::vector<bool> out;
        for (const auto& line : *f.app.styles.export_list) out.push_back(line.ticked);
        return out;
    };
    // With no style given and no photo selected, every style is ticked.
    f.act(a::ExportStyles{});
    EXPECT_EQ(ticks(), (std::vector<bool>{true, true}));
    f.wear(f.ids[0], cold, look(Stock::TriX400));
    f.select({f.ids[0]});
    f.act(a::ExportStyles{});
    EXPECT_EQ(ticks(), (std::vector<bool>{false, true})) << "the selection's style";
    // The photo wearing “Cold” is still selected, but a style given in the action goes before the
    // selection.
    f.act(a::ExportStyles{StyleId{warm}});
    EXPECT_EQ(ticks(), (std::vector<bool>{true, false}));

    // The sheet's choice goes to a dialog whose answer arrives later.
    const fs::path out = testing_support::fresh_dir("actions-export-out");
    // The answer carries only a path, so the styles to export have to be noted here before it
    // arrives.
    f.app.styles.exporting = app::styles_ui::PendingExport{{StyleId{warm}}};
    f.platform.saved = out / "Mine.kvstyle";
    // The callback only posts a message, and nothing is exported until take_answers hands it on. A
    // cancelled dialog is posted as well, with no paths.
    f.platform.pick_save("Export Style", std::nullopt, "Warm.kvstyle", [&](std::optional<fs::path> path) {
        f.app.mail.outbox.send(app::message::Picked{app::message::Picking::StyleExport,
                                                    path ? std::optional(std::vector{*path}) : std::nullopt});
    });
    f.take_answers();
    // The exported file is compared with the library's as a whole, so it must have the same text.
    EXPECT_EQ(testing_support::read_file(out / "Mine.kvstyle"), testing_support::read_file(warm));
    ASSERT_TRUE(f.app.notice);
    EXPECT_EQ(f.app.notice->text, "Exported: “Mine.kvstyle”");
    EXPECT_TRUE(f.app.notice->show_finder);
    EXPECT_EQ(f.app.last_exported, out / "Mine.kvstyle");
    EXPECT_FALSE(f.app.styles.exporting);

    // A name typed without the extension gets it, but never over a file the dialog did not ask about.
    f.app.notice.reset();
    testing_support::write_file(out / "Theirs.kvstyle", "theirs");
    f.app.styles.exporting = app::styles_ui::PendingExport{{StyleId{warm}}};
    // The answer is passed straight to the handler, without the platform or the mail, so nothing
    // has to be drained first.
    app::styles_ui::picked(f.app, {app::message::Picking::StyleExport, std::vector{out / "Theirs"}});
    EXPECT_EQ(testing_support::read_file(out / "Theirs.kvstyle"), "theirs");
    ASSERT_EQ(f.app.alerts.size(), 1u);
    EXPECT_EQ(f.app.alerts.front().title, "Couldn’t export the styles.");

    // Several styles are exported into a folder, which has its own kind of answer; no paths means
    // the dialog was cancelled.
    f.app.styles.exporting = app::styles_ui::PendingExport{{StyleId{warm}, StyleId{cold}}};
    app::styles_ui::picked(f.app, {app::message::Picking::StyleExportFolder, std::nullopt});
    EXPECT_FALSE(f.app.notice) << "a cancelled dialog says nothing";
    f.app.styles.exporting = app::styles_ui::PendingExport{{StyleId{warm}, StyleId{cold}}};
    // In a folder export each style gets a file of its own name, and the notice gives their number
    // instead of a file name.
    app::styles_ui::picked(f.app, {app::message::Picking::StyleExportFolder, std::vector{out}});
    EXPECT_EQ(f.app.notice->text, "2 styles exported");
    EXPECT_TRUE(fs::exists(out / "Warm.kvstyle") && fs::exists(out / "Cold.kvstyle"));
}

TEST(StyleActions, ImportAsksForFilesAndTheFolderOpensThroughThePlatform) {
    Acting f("actions-import");
    // No file has been set for the platform to pick, so the dialog answers with nothing and no
    // import starts.
    f.act(a::ImportStyles{});  // cancelled
    f.take_answers();
    ASSERT_EQ(f.platform.pickers.size(), 1u);
    EXPECT_EQ(f.platform.pickers[0].title, "Import Styles");
    EXPECT_EQ(f.platform.pickers[0].filter_name, "Kavrik styles");
    EXPECT_EQ(f.platform.pickers[0].extensions, std::vector<std::string>{"kvstyle"});
    EXPECT_FALSE(f.app.styles.import);

    const fs::path file = testing_support::fresh_dir("actions-import-in") / "Mine.kvstyle";
    testing_support::write_file(file, style::Style::capture(look(Stock::Portra400), "Mine", std::vector{Group::Grain}).to_text());
    // From here on the platform answers its dialogs with this file.
    f.platform.picked = std::vector{file};
    f.act(a::ImportStyles{});
    EXPECT_FALSE(f.app.styles.import) << "the answer comes in a frame";
    f.take_answers();
    ASSERT_TRUE(f.app.styles.import);
    EXPECT_EQ(f.app.styles.import->candidates.size(), 1u);

    fs::remove_all(f.dir);
    f.act(a::OpenStylesFolder{});
    EXPECT_TRUE(fs::is_directory(f.dir)) << "made when missing";
    EXPECT_EQ(f.platform.revealed, std::vector<fs::path>{f.dir});
}

TEST(StyleMenus, ItemsAndTheirStates) {
    Acting f("menus-items");
    const fs::path one = f.save("One", look(Stock::Portra400, 30), {Group::Grain});
    f.save("Two", look(Stock::Portra400, 40), {Group::Grain});
    const fs::path three = f.save("Three", look(Stock::Portra400, 50), {Group::Grain});
    const auto& entries = f.app.styles.library.entries;
    // Turns each item into one string: a dash for a separator, and “ (off)” after the text of a
    // disabled item.
    auto texts = [](const std::vector<app::styles_ui::MenuItem>& items) {
        std::vector<std::string> out;
        for (const auto& it : items) out.push_back(it.separator ? "—" : it.text + (it.enabled ? "" : " (off)"));
        return out;
    };
    using Texts = std::vector<std::string>;
    EXPECT_EQ(texts(app::styles_ui::row_menu_items(f.app, 0, entries[0])),
              (Texts{"Apply", "—", "Rename", "Duplicate", "Move Up (off)", "Move Down", "Export…", "Show in Folder", "—",
                     "Move to Trash"}));
    // The last row has nothing below it. Index 5 is Move Down as long as the menu has no Update
    // item.
    EXPECT_EQ(texts(app::styles_ui::row_menu_items(f.app, 2, entries[2]))[5], "Move Down (off)");
    // No photo is selected, so there is no applied style to name, and both Update and Revert are
    // off.
    EXPECT_EQ(texts(app::styles_ui::more_menu_items(f.app)),
              (Texts{"Save as Style…", "Update Style (off)", "Revert to Style (off)", "—", "Import Styles…",
                     "Export Styles…", "Open Styles Folder"}));
    EXPECT_EQ(app::styles_ui::more_menu_items(f.app)[0].shortcut, "Shift+Ctrl+N");

    f.wear(f.ids[0], one, look(Stock::Portra400));
    f.wear(f.ids[1], one, look(Stock::Portra400));
    f.select({f.ids[0], f.ids[1]});
    // Both photos wear “One”, but one now has 99 and the other still has the style's 30. Revert
    // stays possible, as it does not need them to agree.
    f.photo(f.ids[1]).params.amount = 99;
    EXPECT_EQ(texts(app::styles_ui::more_menu_items(f.app))[1], "Update “One” (off)") << "the photos disagree";
    EXPECT_EQ(texts(app::styles_ui::more_menu_items(f.app))[2], "Revert to “One”");
    EXPECT_EQ(texts(app::styles_ui::row_menu_items(f.app, 0, entries[0]))[1], "—") << "no Update for disagreeing photos";
    // Both photos now have 99, so they agree with each other and differ from the style, which is
    // what Update needs.
    f.photo(f.ids[0]).params.amount = 99;
    EXPECT_EQ(texts(app::styles_ui::more_menu_items(f.app))[1], "Update “One”");
    // Update goes in right after Apply and moves the items behind it down by one, so fixed indexes
    // hold only for rows without it.
    EXPECT_EQ(texts(app::styles_ui::row_menu_items(f.app, 0, entries[0]))[1], "Update");
    EXPECT_EQ(texts(app::styles_ui::row_menu_items(f.app, 2, entries[2]))[1], "—") << "only on the applied style";
    // This comes to index 4, Move Up, since the third row has no Update item. It asks for index 1,
    // one place above the row's own 2.
    const auto move_up = app::styles_ui::row_menu_items(f.app, 2, entries[2])[5 + 0 - 1];
    EXPECT_EQ(move_up.action, a::Action(a::MoveStyle{StyleId{three}, 1}));
}

TEST(StyleMenus, DroppingARowMovesItOnlyWhenItsPlaceChanges) {
    using app::styles_ui::drop_target;
    using app::styles_ui::insertion_at;
    // The second argument is a gap, where gap 0 is above the first row and gap 3 below the third.
    // Moving down, the row's own removal shifts the others up, so gap 3 becomes index 2; moving
    // up, the gap is the index.
    EXPECT_EQ(drop_target(0, 3), 2u) << "the first of three below the last";
    EXPECT_EQ(drop_target(2, 0), 0u) << "the last above the first";
    // Gaps 1 and 2 both touch row 1, so a drop in either would leave it in place, and no target is
    // returned.
    EXPECT_FALSE(drop_target(1, 2)) << "just below itself";
    EXPECT_FALSE(drop_target(1, 1)) << "just above itself";
    EXPECT_EQ(drop_target(1, 3), 2u);
    // The middles of three 22-point rows spaced 24 apart, starting at 0.
    const std::vector<float> middles{11, 35, 59};
    EXPECT_EQ(insertion_at(middles, 0), 0u);
    EXPECT_EQ(insertion_at(middles, 11), 1u) << "on a middle: below it";
    // The result is the number of middles at or above the pointer: 40 is past 11 and 35 but not
    // 59, which gives gap 2.
    EXPECT_EQ(insertion_at(middles, 40), 2u);
    EXPECT_EQ(insertion_at(middles, 500), 3u);
}

}  // namespace
