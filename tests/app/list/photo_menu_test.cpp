// The photo menu: what it counts on a photo of the selection and on any
// other, its texts, and each item carried out.
#include "app/list/photo_menu.hpp"

#include <gtest/gtest.h>

#include "app/shell/state.hpp"
#include "app/commands/dispatcher.hpp"
#include "app/fake_platform.hpp"
#include "i18n/i18n.hpp"

namespace {

using app::photo_menu::Item;
using film::params::FilmParams;
using film::stock::Stock;

// Four photos cover both cases of the menu: a, b and c form the selection and d lies outside it.
// Tests name a photo by its place in ids, which is taken once in SetUp and does not follow later
// changes to the list.
class PhotoMenu : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests compare whole English texts, so the language is fixed before each of them.
        i18n::set_language(i18n::Lang::English);
        const std::vector<std::filesystem::path> files = {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg", "/p/d.jpg"};
        state.session.add_all(files);
        ids = state.session.visible_ids();
        // a, b and c selected, c primary; d not selected.
        state.session.selected = {ids[0], ids[1], ids[2]};
        state.session.primary_id = ids[2];
        state.session.anchor = ids[0];
    }
    // Looks the record up anew on each call, so it shows the state after an edit. The result of
    // find is used unchecked: the id must still be in the session, which holds for a removed photo
    // too, since removal only sets a flag.
    const app::session::Photo& photo(std::size_t i) { return *state.session.find(ids[i]); }

    app::State state;
    std::vector<app::session::PhotoId> ids;
    testing_support::FakePlatform platform;
};

TEST_F(PhotoMenu, ItCountsTheSelectionOnlyOnASelectedPhoto) {
    auto texts = [](const app::photo_menu::Figures& f) {
        std::vector<std::string> out;
        for (const auto& e : app::photo_menu::entries(f)) out.push_back(e.text);
        return out;
    };
    // b is selected but not the primary, so the count of 3 comes from belonging to the selection.
    // Copy Settings and Show in Folder carry no count, as they act on the one photo under the
    // menu.
    const auto on_selected = app::photo_menu::figures(state, ids[1]);
    EXPECT_EQ(on_selected.count, 3u);
    EXPECT_EQ(texts(on_selected), (std::vector<std::string>{"Copy Settings", "Paste Settings to 3 Photos",
                                                            "3 New Variants", "Clone 3 Variants", "Remove 3 from List",
                                                            "Show in Folder"}));
    const auto on_other = app::photo_menu::figures(state, ids[3]);
    EXPECT_EQ(on_other.count, 1u) << "an unselected photo counts itself, whatever is selected";
    EXPECT_EQ(texts(on_other), (std::vector<std::string>{"Copy Settings", "Paste Settings", "New Variant",
                                                         "Clone Variant", "Remove from List", "Show in Folder"}));

    // Paste waits for copied settings; variants are refused to hand-over copies.
    auto enabled = [](const app::photo_menu::Figures& f, Item item) {
        // An item that is not among the entries counts as disabled.
        for (const auto& e : app::photo_menu::entries(f))
            if (e.item == item) return e.enabled;
        return false;
    };
    EXPECT_FALSE(enabled(on_other, Item::PasteSettings));
    app::dispatcher::copy_settings(state, ids[0]);
    // The figures are a snapshot of the state, so they are taken again after the copy; on_other
    // still describes the time before it.
    EXPECT_TRUE(enabled(app::photo_menu::figures(state, ids[3]), Item::PasteSettings));
    state.session.photo_mut(ids[3])->host = app::session::HandOver{std::nullopt, app::host::Host::Lightroom};
    const auto handed = app::photo_menu::figures(state, ids[3]);
    EXPECT_FALSE(enabled(handed, Item::NewVariant));
    EXPECT_FALSE(enabled(handed, Item::CloneVariant));
    // Index 2 is New Variant, in the order of the texts checked above; 0 and 5 below are Copy
    // Settings and Show in Folder.
    EXPECT_EQ(app::photo_menu::entries(handed)[2].disabled_tip,
              "A photo sent from another editor can\u2019t have variants");
    EXPECT_TRUE(enabled(handed, Item::Remove));
    // The shortcuts come from the command table.
    EXPECT_EQ(app::photo_menu::entries(handed)[0].shortcut, "Shift+Ctrl+C");
    EXPECT_FALSE(app::photo_menu::entries(handed)[5].shortcut);
}

TEST_F(PhotoMenu, CopyAndPasteOnOnePhotoOrTheSelection) {
    // d gets a film of its own, so the copied stock tells whether the settings came from d or from
    // the selection.
    state.session.photo_mut(ids[3])->params = FilmParams::defaults_for(Stock::TriX400);
    app::photo_menu::carry_out(state, platform, ids[3], Item::CopySettings);
    ASSERT_TRUE(state.panel.copied_settings);
    EXPECT_EQ(state.panel.copied_settings->params.stock, Stock::TriX400) << "this photo's, whatever the selection";

    // Pasted on a photo outside the selection: that photo alone.
    state.session.photo_mut(ids[0])->params = FilmParams::defaults_for(Stock::Velvia50);
    app::photo_menu::carry_out(state, platform, ids[0], Item::CopySettings);
    // a leaves the selection, so b and c are the only targets of the later paste on a selected
    // photo.
    state.session.selected = {ids[1], ids[2]};
    app::photo_menu::carry_out(state, platform, ids[3], Item::PasteSettings);
    EXPECT_EQ(photo(3).params.stock, Stock::Velvia50);
    // b is selected but was not clicked, so the paste on d must leave it as it was.
    EXPECT_NE(photo(1).params.stock, Stock::Velvia50);
    // On a selected photo: every selected one, as one edit.
    const auto revision = state.session.revision;
    app::photo_menu::carry_out(state, platform, ids[1], Item::PasteSettings);
    EXPECT_EQ(photo(1).params.stock, Stock::Velvia50);
    EXPECT_EQ(photo(2).params.stock, Stock::Velvia50);
    // Two photos change but the revision rises by one, so the paste went through as a single edit
    // and not photo by photo.
    EXPECT_EQ(state.session.revision, revision + 1);
}

TEST_F(PhotoMenu, AVariantOfAnUnselectedPhotoSelectsItAloneFirst) {
    app::photo_menu::carry_out(state, platform, ids[3], Item::NewVariant);
    // A variant is one more entry in the list with the same path: 4 + 1 = 5. Had the old selection
    // of three been used, there would be 7.
    ASSERT_EQ(state.session.list().size(), 5u);
    ASSERT_EQ(state.session.selection().size(), 1u) << "one variant, of d only";
    EXPECT_EQ(state.session.selection()[0]->path, "/p/d.jpg");
    EXPECT_TRUE(state.list.reveal_primary);

    state.session.selected = {ids[0], ids[1]};
    app::photo_menu::carry_out(state, platform, ids[0], Item::CloneVariant);
    // Two photos are selected and the clicked one is among them, so 5 + 2 = 7.
    EXPECT_EQ(state.session.list().size(), 7u) << "a clone of each selected photo";
}

TEST_F(PhotoMenu, RemoveAndShowInFolder) {
    // An unselected photo leaves alone; the selection stays.
    app::photo_menu::carry_out(state, platform, ids[3], Item::Remove);
    // The record stays in the session with its flag set, which is why it can still be read here.
    EXPECT_TRUE(photo(3).removed);
    EXPECT_EQ(state.session.selection().size(), 3u);
    // A selected one takes the whole selection with it, and ends solo.
    state.viewer.solo = ids[1];
    app::photo_menu::carry_out(state, platform, ids[1], Item::Remove);
    EXPECT_TRUE(photo(0).removed && photo(1).removed && photo(2).removed);
    EXPECT_FALSE(state.viewer.solo);

    // c was removed just above, yet its record is still found and its folder can be shown.
    app::photo_menu::carry_out(state, platform, ids[2], Item::ShowInFolder);
    EXPECT_EQ(platform.revealed, (std::vector<std::filesystem::path>{"/p/c.jpg"})) << "through the file manager";
    // No photo has this id, so the list of revealed paths keeps its single entry.
    app::photo_menu::carry_out(state, platform, 999, Item::ShowInFolder);
    EXPECT_EQ(platform.revealed.size(), 1u) << "a photo no longer in the session: nothing";
}

}  // namespace
