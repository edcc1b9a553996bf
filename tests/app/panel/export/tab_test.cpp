// The Export tab drawn in a headless window: it touches the disk only when
// it looks again (focus back, shown again), stores nothing when nothing was
// edited, its button exports or cancels, and a cancel in the middle of a
// real export stops the rest with its notice.
#include "app/panel/export/tab.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/commands/dispatcher.hpp"
#include "app/fake_platform.hpp"
#include "app/document/presets.hpp"
#include "app/shell/frame_messages.hpp"
#include "app/theme/theme.hpp"
#include "app/widgets/modal.hpp"
#include "app/workers/export_queue/from_window.hpp"
#include "app/workers_support.hpp"
#include "i18n/i18n.hpp"
#include "window/headless.hpp"
// After the widgets: its window part names a namespace of its own.
#include "app/shell/state.hpp"

namespace {

namespace fs = std::filesystem;
using app::export_tab::Preset;

// The window must stay where the tests put it, because clicks are sent to fixed coordinates.
// NoSavedSettings keeps ImGui from bringing back a position stored by an earlier run.
constexpr ImGuiWindowFlags FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav;

// Runs the tab against a real State with a window that has no screen and a fake platform for the
// dialogs. open fills the session with photos, tab and button draw frames and collect what was
// asked, and run_to_end feeds the workers' messages to the app until the export is over. Nothing
// handles those messages by itself: a test that starts an export has to pump the inbox, or its
// state does not move on.
class ExportTab : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests find widgets and notices by their English texts.
        i18n::set_language(i18n::Lang::English);
        app::theme::install_fonts(h.ctx().fonts());
        dir = testing_support::fresh_dir("export-tab");
        out = dir / "out";
        // The output folder lies inside the folder of the photos, so a file that climbs out of it
        // by one level can be counted there.
        fs::create_directories(out);
    }
    void open(std::size_t n, std::uint32_t w = 24, std::uint32_t hgt = 16) {
        std::vector<fs::path> files;
        for (std::size_t i = 0; i < n; ++i) {
            files.push_back(dir / ("p" + std::to_string(i) + ".jpg"));
            workers_test::write_jpeg(files.back(), w, hgt);
        }
        state.session.add_all(files);
        state.session.select_all();
        // At least one photo is needed: front() on an empty list is undefined.
        state.session.primary_id = state.session.visible_ids().front();
    }
    // The whole tab in a panel-sized window.
    app::export_tab::Asked tab(std::vector<window::Event> events = {}) {
        app::export_tab::Asked asked;
        h.frame(
            [&](window::Context& ctx) {
                // ImGui applies the position and size to the next window begun, so both calls come
                // before Begin.
                ImGui::SetNextWindowPos({1000, 20});
                ImGui::SetNextWindowSize({340, 880});
                ImGui::Begin("panel", nullptr, FLAGS);
                asked = app::export_tab::export_tab(ctx, state, platform);
                ImGui::End();
                app::dialog::end_frame(ctx);
            },
            std::move(events));
        return asked;
    }
    // The button alone, at (10, 10), 300 points wide.
    app::export_tab::Asked button(std::size_t photos, std::size_t ticked, bool click) {
        app::export_tab::Asked asked;
        // Inside the window drawn below, which spans 10 to 310 across and 10 to 70 down. The
        // padding is taken away there so that the button starts at the window's corner.
        const window::Vec2 at{150, 27};
        std::vector<window::Event> events;
        if (click) {
            // The move comes first so that the press finds the pointer over the button, and the
            // release follows at the same point to complete the click.
            events = {window::PointerMoved{at}, window::PointerButtonEvent{at, window::PointerButton::Primary, true, {}},
                      window::PointerButtonEvent{at, window::PointerButton::Primary, false, {}}};
        }
        // The window must exist a frame before the pointer can be over it.
        for (int frame = 0; frame < 3; ++frame) {
            h.frame(
                [&](window::Context& ctx) {
                    ImGui::SetNextWindowPos({10, 10});
                    ImGui::SetNextWindowSize({300, 60});
                    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
                    ImGui::Begin("button", nullptr, FLAGS);
                    // Begin has read the padding by now. Taking it off the stack here leaves the
                    // button itself with the usual style.
                    ImGui::PopStyleVar();
                    const auto a = app::export_tab::export_button(ctx, state, photos, ticked);
                    // Gathered over all three frames; a plain assignment would let a later frame
                    // without a click wipe out the answer.
                    asked.export_ = asked.export_ || a.export_;
                    ImGui::End();
                },
                frame == 1 ? events : std::vector<window::Event>{});
        }
        return asked;
    }
    void run_to_end() {
        // The bound keeps a run that goes on reporting from holding the test for ever; the
        // assertion after the loop tells the two endings apart. An assertion here leaves this
        // helper and not the test that called it.
        for (int i = 0; i < 400 && state.writing.export_run; ++i) {
            auto m = workers_test::next_message(state.mail.inbox);
            ASSERT_TRUE(m) << "the export stopped reporting";
            app::handle(state, textures, std::move(*m));
        }
        ASSERT_FALSE(state.writing.export_run);
    }

    // Members are destroyed in reverse order, so the window outlives the state and the textures
    // declared after it.
    window::Headless h{{1400.0f, 900.0f}};
    testing_support::FakePlatform platform;
    app::State state;
    window::Textures textures{window::Textures::Backend::Headless};
    fs::path dir, out;
};

TEST_F(ExportTab, TouchesTheDiskOnlyWhenItLooksAgain) {
    open(2);
    // The preset points to a folder that does not exist yet, so the first look has a negative
    // answer to remember.
    state.persisted.selected_preset().options.folder = (dir / "gone").string();
    tab();
    const auto looked = state.panel.export_ui.disk.lookups();
    EXPECT_GT(looked, 0u) << "the photo's folder, its profile and the preset's folder";
    // A full copy, to catch a draw that writes anything back, such as a default filled in or a
    // value rounded by a widget.
    const app::persisted::Persisted before = state.persisted;
    for (int i = 0; i < 20; ++i) tab();
    EXPECT_EQ(state.panel.export_ui.disk.lookups(), looked) << "no file I/O per frame";
    EXPECT_EQ(state.persisted, before) << "nothing edited, nothing stored";

    // The folder appears while the window is away: the tab sees it once the
    // focus is back.
    fs::create_directories(dir / "gone");
    // The folder exists by now, but the answer comes from the last look and not from the disk.
    // This shows that the check after the focus events is due to a new look.
    EXPECT_FALSE(state.panel.export_ui.disk.is_folder(dir / "gone")) << "still as last looked";
    // Losing the focus and getting it back are sent in separate frames, as the tab looks again on
    // the return.
    tab({window::FocusEvent{false}});
    tab({window::FocusEvent{true}});
    EXPECT_GT(state.panel.export_ui.disk.lookups(), looked);
    EXPECT_TRUE(state.panel.export_ui.disk.is_folder(dir / "gone"));
}

TEST_F(ExportTab, PresetRowsHeaderButtonsAndTheInstagramBoxReportThemselves) {
    open(1);
    state.persisted.selected_preset().options.instagram = true;
    tab();
    tab();
    const window::AccessTree& tree = h.ctx().access();
    const std::string selected = state.persisted.selected_preset().name;
    ASSERT_GT(state.persisted.export_presets->size(), 1u);
    for (const app::persisted::Preset& p : *state.persisted.export_presets) {
        const window::AccessNode* row = tree.find(window::Role::Item, p.name);
        ASSERT_NE(row, nullptr) << p.name;
        // Goes over every preset, so it also shows that the other rows do not report themselves as
        // selected.
        EXPECT_EQ(row->selected, p.name == selected) << p.name;
    }
    const window::AccessNode* box = tree.find(window::Role::CheckBox, i18n::text("export_tab.instagram"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->checked, true);
    // The header's icon buttons are named by their labels.
    EXPECT_NE(tree.find(window::Role::Button, "New preset"), nullptr);
    EXPECT_NE(tree.find(window::Role::Button, "Delete"), nullptr);
}

TEST_F(ExportTab, ARenameIsTypedInPlaceAndATakenNameWaits) {
    using window::KeyEvent;
    using window::TextEvent;
    // Pressing and letting go of the key arrive in the same frame.
    auto press = [](window::Key key) { return std::vector<window::Event>{KeyEvent{key, true, false, {}}, KeyEvent{key, false, false, {}}}; };
    state.persisted.selected_preset();
    state.panel.export_ui.rename = app::export_tab::Rename{"Web 2048 px", "Web 2048 px"};
    tab();
    tab();  // the field has the keyboard, its whole text selected
    // The whole text is selected, so what is typed replaces it and is not added to it.
    tab({TextEvent{"Album"}});
    tab(press(window::Key::Enter));
    tab();
    EXPECT_FALSE(state.panel.export_ui.rename);
    EXPECT_EQ((*state.persisted.export_presets)[1].name, "Album");
    EXPECT_EQ(state.persisted.export_preset, "Full-size JPEG") << "another preset's rename leaves the selection";

    state.panel.export_ui.rename = app::export_tab::Rename{"Album", "Album"};
    tab();
    tab();
    // Differs from the name of the first preset in case alone, and still counts as taken.
    tab({TextEvent{"FULL-SIZE jpeg"}});
    tab(press(window::Key::Enter));
    tab();
    ASSERT_TRUE(state.panel.export_ui.rename) << "a taken name keeps the field open";
    tab(press(window::Key::Escape));
    tab();
    EXPECT_FALSE(state.panel.export_ui.rename);
    EXPECT_EQ((*state.persisted.export_presets)[1].name, "Album");
}

TEST_F(ExportTab, TheButtonExportsOnlyWithPhotosAndTickedPresets) {
    // Photos and ticked presets are both needed; the last line shows that drawing the button
    // without a click asks for nothing.
    EXPECT_TRUE(button(1, 1, true).export_);
    EXPECT_FALSE(button(0, 1, true).export_);
    EXPECT_FALSE(button(2, 0, true).export_);
    EXPECT_FALSE(button(1, 1, false).export_);
}

TEST_F(ExportTab, CancelSetsTheFlagOnce) {
    workers_test::LogCapture log;
    // No worker stands behind this run: the receiving end of the channel goes away with the
    // temporary pair. The run therefore stays at 2 of 10 and the button can be tried at leisure.
    app::export_queue::ExportRun run(util::channel<export_::job::Job>().first);
    run.total = 10;
    run.done = 2;
    state.writing.export_run.emplace(std::move(run));
    // The same arguments start an export when none is running. With a run in the state, the click
    // raises its cancel flag and asks for no export.
    EXPECT_FALSE(button(1, 1, true).export_) << "the running export's button cancels";
    EXPECT_TRUE(state.writing.export_run->cancel->load());
    button(1, 1, true);  // "Canceling…", disabled
    // Two clicks were sent, but the second met a disabled button, so the cancel is logged once.
    EXPECT_EQ(log.count("export cancelled by the user"), 1u);
}

TEST_F(ExportTab, CancelInTheMiddleStopsTheRestWithItsNotice) {
    // Ten large photos, so that the export is still at work when the cancel comes; the default 24
    // by 16 pixels would be written almost at once.
    open(10, 1600, 1200);
    Preset p;
    p.name = "Out";
    p.ticked = true;
    p.options.folder = out.string();
    state.persisted.export_presets = std::vector<Preset>{p};
    app::export_(state, state.session, state.persisted, {}, {});
    ASSERT_TRUE(state.writing.export_run);
    ASSERT_EQ(state.writing.export_run->total, 10u);
    // Handles messages until two photos are reported done. The loop also stops if the run is
    // already over, which the assertion after it reports.
    while (state.writing.export_run && state.writing.export_run->done < 2) {
        auto m = workers_test::next_message(state.mail.inbox);
        ASSERT_TRUE(m);
        app::handle(state, textures, std::move(*m));
    }
    ASSERT_TRUE(state.writing.export_run) << "the photos were written faster than the test could cancel";
    button(10, 1, true);  // "Cancel · 3 of 10"
    // The click does no more than raise the flag. The run ends through the messages that
    // run_to_end handles next.
    ASSERT_TRUE(state.writing.export_run->cancel->load());
    run_to_end();

    std::size_t written = 0;
    for (const auto& e : fs::directory_iterator(out)) {
        // Searching backwards from position 0 can match at the start of the name alone, so a
        // result of 0 means that the name begins with the prefix.
        EXPECT_NE(e.path().filename().string().rfind(".kavrik-", 0), 0u) << "a temporary was left";
        ++written;
    }
    // A range and not an exact number, since a photo already being written when the flag goes up
    // may still be finished. The notice must then agree with the files found on the disk.
    EXPECT_GE(written, 2u);
    EXPECT_LT(written, 10u) << "the rest was skipped";
    ASSERT_TRUE(state.notice);
    EXPECT_EQ(state.notice->text, "Export canceled: " + std::to_string(written) + " of 10 exported");
}

TEST_F(ExportTab, TheChosenFolderGoesToThePresetThatAskedForIt) {
    // The result is dropped: the call is there to fill the list of presets, which is read below
    // without a frame having been drawn.
    state.persisted.selected_preset();
    // The chooser answers through the mailbox, in a later frame.
    platform.folder = out;
    app::export_tab::choose_folder(state, platform, "Web 2048 px", dir);
    EXPECT_EQ(platform.dialogs, std::vector<std::string>{"folder: Folder for This Preset"});
    EXPECT_EQ(state.panel.export_ui.choosing, "Web 2048 px") << "the button waits for the answer";
    state.persisted.export_preset = "16-bit TIFF";  // the selection moved meanwhile
    // Taken without waiting: the fake platform has already put its answer in the inbox when
    // choose_folder returns.
    auto answer = state.mail.inbox.try_recv();
    ASSERT_TRUE(answer);
    app::dispatcher::picked(state, platform, std::get<app::message::Picked>(*answer));
    const auto& list = *state.persisted.export_presets;
    EXPECT_EQ(list[1].options.folder, out.string());
    // The third preset is the one selected when the answer came. Its folder staying empty shows
    // that the answer follows the remembered name and not the selection.
    EXPECT_FALSE(list[2].options.folder);
    EXPECT_FALSE(state.panel.export_ui.choosing);

    platform.folder.reset();  // cancelled
    app::export_tab::choose_folder(state, platform, "Full-size JPEG", std::nullopt);
    // A cancelled chooser answers too, and it has to: that message is what clears choosing and
    // frees the button.
    answer = state.mail.inbox.try_recv();
    ASSERT_TRUE(answer);
    app::dispatcher::picked(state, platform, std::get<app::message::Picked>(*answer));
    EXPECT_FALSE(list[0].options.folder) << "a cancelled chooser changes nothing";
    EXPECT_FALSE(state.panel.export_ui.choosing);
}

TEST_F(ExportTab, NamesFromPresetsAndTemplatesStayInTheFolder) {
    open(1);
    Preset p;
    // Both the preset's name and the template try to climb out of the folder, and the template
    // inserts the name through {preset}, so slashes and dots reach the file name by two ways.
    p.name = "../../up/and away";
    p.ticked = true;
    p.options.folder = out.string();
    p.options.template_ = "../{preset}/..\t{name}";
    state.persisted.export_presets = std::vector<Preset>{p};
    tab();  // the card and the clash check build the same name
    app::export_(state, state.session, state.persisted, {}, {});
    run_to_end();
    ASSERT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
    const fs::path written = fs::directory_iterator(out)->path();
    EXPECT_EQ(written.parent_path(), out);
    EXPECT_EQ(written.filename().string().find('/'), std::string::npos);
    EXPECT_NE(written.filename().string()[0], '.') << "no hidden or parent name";
    // One level above the output folder is dir, so a file that had got out would be a third entry
    // here.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "the photo and out/ alone";
}

}  // namespace
