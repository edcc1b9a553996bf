// What the presets section does with what a row or a header button asked:
// selecting, ticking, a new preset with its rename begun, renames that
// follow the selection or wait for a free name, and deletions that take
// exactly the confirmed preset and never the last one.
#include "app/panel/export/list.hpp"

#include <gtest/gtest.h>

#include "app/document/persisted.hpp"
#include "i18n/i18n.hpp"

namespace {

namespace list = app::export_tab::list;
using app::export_tab::ExportUi;
using app::export_tab::Preset;
using app::persisted::Persisted;

// The other options keep their defaults. Without a long side the optional stays empty, which is
// different from a side of 0.
Preset named(std::string name, bool ticked = false, std::optional<std::uint32_t> long_side = std::nullopt) {
    Preset p;
    p.name = std::move(name);
    p.ticked = ticked;
    p.options.long_side = long_side;
    return p;
}

// Reads through the optional list, so the list must have been set; SetUp does that.
std::vector<std::string> names(const Persisted& p) {
    std::vector<std::string> out;
    for (const Preset& preset : *p.export_presets) out.push_back(preset.name);
    return out;
}

// Each test gets a new fixture, so changes do not carry over. A is both selected and ticked, and B
// is the one with a long side, which lets the tests tell these properties apart.
struct PresetsSection : ::testing::Test {
    Persisted persisted;
    ExportUi ui;
    void SetUp() override {
        i18n::set_language(i18n::Lang::English);
        persisted.export_presets = std::vector<Preset>{named("A", true), named("B", false, 3000), named("C")};
        persisted.export_preset = "A";
    }
};

TEST_F(PresetsSection, SelectAndTick) {
    // Selecting ignores case, but what gets stored is the preset's own spelling. A name that
    // matches nothing leaves the selection alone.
    list::carry_out(persisted, ui, list::ask::Select{"b"});
    EXPECT_EQ(persisted.export_preset, "B") << "the name as stored";
    EXPECT_EQ(ui.long_side, 3000u) << "a preset's long side is remembered";
    list::carry_out(persisted, ui, list::ask::Select{"nothing"});
    EXPECT_EQ(persisted.export_preset, "B");

    list::carry_out(persisted, ui, list::ask::Tick{"C", true});
    list::carry_out(persisted, ui, list::ask::Tick{"a", false});  // ticks match exactly
    // The two are A, ticked from the start, and C. Had the request for "a" matched A, one would be
    // left.
    EXPECT_EQ(persisted.ticked_presets().size(), 2u);
    EXPECT_TRUE((*persisted.export_presets)[2].ticked);
}

TEST_F(PresetsSection, NewPresetTakesTheSelectedSettingsAndItsRenameBegins) {
    (*persisted.export_presets)[0].options.quality = 70;
    list::carry_out(persisted, ui, list::ask::New{});
    // A new preset becomes the selected one, so A is selected again to have it copied a second
    // time. The name is taken by then and gets a 2.
    list::carry_out(persisted, ui, list::ask::Select{"A"});
    list::carry_out(persisted, ui, list::ask::New{});
    EXPECT_EQ(names(persisted), (std::vector<std::string>{"A", "B", "C", "New preset", "New preset 2"}));
    EXPECT_EQ(persisted.export_preset, "New preset 2");
    EXPECT_EQ((*persisted.export_presets)[4].options.quality, 70);
    // The options are copied from A but not its tick, so a new preset does not join the next
    // export by itself.
    EXPECT_FALSE((*persisted.export_presets)[4].ticked);
    EXPECT_EQ(ui.rename, (app::export_tab::Rename{"New preset 2", "New preset 2"}));
}

TEST_F(PresetsSection, RenamesWaitForAFreeNameAndTheSelectionFollows) {
    list::carry_out(persisted, ui, list::ask::Rename{"A"});
    // A name counts as taken without regard to case: "b" collides with B. The commit then returns
    // false and leaves ui.rename set, and it takes a cancel to close the field with the names
    // unchanged.
    ui.rename->text = "b";
    EXPECT_FALSE(list::end_rename(persisted, ui, list::RenameEnd::Commit)) << "a taken name keeps the field open";
    ASSERT_TRUE(ui.rename);
    EXPECT_TRUE(list::end_rename(persisted, ui, list::RenameEnd::Cancel));
    EXPECT_EQ(names(persisted), (std::vector<std::string>{"A", "B", "C"}));

    list::carry_out(persisted, ui, list::ask::Rename{"A"});
    // The tab becomes a space in the stored name. The selection is kept by name, so it has to be
    // rewritten along with the preset.
    ui.rename->text = "Album\t2";
    EXPECT_TRUE(list::end_rename(persisted, ui, list::RenameEnd::Commit));
    EXPECT_EQ(names(persisted), (std::vector<std::string>{"Album 2", "B", "C"}));
    EXPECT_EQ(persisted.export_preset, "Album 2") << "the selected preset keeps its selection";

    list::carry_out(persisted, ui, list::ask::Rename{"C"});
    ui.rename->text = "Cards";
    list::end_rename(persisted, ui, list::RenameEnd::Commit);
    EXPECT_EQ(persisted.export_preset, "Album 2") << "renaming another leaves the selection";

    list::carry_out(persisted, ui, list::ask::Rename{"Cards"});
    // Blank text still ends the rename, with true, unlike a taken name, which holds the field
    // open.
    ui.rename->text = "  ";
    EXPECT_TRUE(list::end_rename(persisted, ui, list::RenameEnd::Commit));
    EXPECT_EQ(names(persisted), (std::vector<std::string>{"Album 2", "B", "Cards"})) << "an empty name keeps the old one";
}

TEST_F(PresetsSection, DeletingTakesExactlyTheConfirmedPreset) {
    // A twin in another case (as an old state may hold) stays.
    persisted.export_presets->push_back(named("b"));
    // Deleting has two steps: the request notes the name in ui.deleting, and confirm_delete
    // removes that preset and clears the note. The match is exact here, where selecting ignores
    // case; otherwise the twin "b" could go in place of B.
    persisted.export_preset = "B";
    list::carry_out(persisted, ui, list::ask::Delete{"B"});
    EXPECT_EQ(ui.deleting, "B") << "nothing goes before the question is answered";
    EXPECT_EQ(persisted.export_presets->size(), 4u);
    list::confirm_delete(persisted, ui);
    EXPECT_FALSE(ui.deleting);
    EXPECT_EQ(names(persisted), (std::vector<std::string>{"A", "C", "b"}));
    EXPECT_EQ(persisted.export_preset, "C") << "the one that followed";

    list::carry_out(persisted, ui, list::ask::Delete{"b"});
    list::confirm_delete(persisted, ui);
    EXPECT_EQ(persisted.export_preset, "C") << "the last one: the new last";
    // A name that is no longer in the list can still be asked for and confirmed; the list stays as
    // it was.
    list::carry_out(persisted, ui, list::ask::Delete{"gone"});
    list::confirm_delete(persisted, ui);
    EXPECT_EQ(names(persisted), (std::vector<std::string>{"A", "C"}));

    list::carry_out(persisted, ui, list::ask::Delete{"A"});
    list::confirm_delete(persisted, ui);
    // C is alone by now. The request and its confirmation go through as usual, and the list must
    // still keep it.
    list::carry_out(persisted, ui, list::ask::Delete{"C"});
    list::confirm_delete(persisted, ui);
    EXPECT_EQ(names(persisted), std::vector<std::string>{"C"}) << "the last preset is never deleted";
    EXPECT_EQ(persisted.export_preset, "C");
}

}  // namespace
