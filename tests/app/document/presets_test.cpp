// Export presets: names as they are stored, the operations that keep the
// list sound (unique names, never empty, exactly the confirmed deletion),
// the start-up repair of a stored list and the check for presets that
// would write the same file.
#include "app/document/presets.hpp"

#include <gtest/gtest.h>

#include "app/document/persisted.hpp"
#include "i18n/i18n.hpp"

namespace {

namespace presets = app::presets;
using app::export_tab::Preset;
using export_::options::ExportOptions;

Preset named(std::string name, bool ticked = false) {
    Preset p;
    p.name = std::move(name);
    p.ticked = ticked;
    return p;
}

std::vector<std::string> names(const std::vector<Preset>& list) {
    std::vector<std::string> out;
    for (const Preset& p : list) out.push_back(p.name);
    return out;
}

struct PresetOps : ::testing::Test {
    void SetUp() override { i18n::set_language(i18n::Lang::English); }
};

TEST(PresetNames, Cleaned) {
    std::string sixty_e_acute;
    for (int i = 0; i < 60; ++i) sixty_e_acute += "\u00e9";
    const struct {
        std::string in, out;
    } cases[] = {
        {"   ", ""},
        {"\t\n\x01", ""},
        {"Web\tlarge\n", "Web large"},
        {"  Print  ", "Print"},
        {"a\u0085b", "a b"},  // a C1 control
        {std::string(59, 'a') + "  b" + std::string(8, 'c'), std::string(59, 'a')},  // cut at 60, then trimmed
        {sixty_e_acute + "z", sixty_e_acute},  // the limit counts characters, not bytes
        {"\u3000Wide\u3000", "Wide"},          // Unicode white space
    };
    for (const auto& c : cases) EXPECT_EQ(presets::clean_name(c.in), c.out) << c.in;
}

TEST_F(PresetOps, SaveRenameAndTakenNames) {
    std::vector<Preset> list{named("Web", true), named("Print")};
    ExportOptions tiff;
    tiff.format = export_::ExportFormat::Tiff16;

    EXPECT_EQ(presets::save(list, "  ", tiff), std::nullopt);
    EXPECT_EQ(presets::save(list, "\x01\x02", tiff), std::nullopt);
    EXPECT_EQ(list.size(), 2u);

    // Another case of an existing name overwrites its options, keeps its
    // name and tick.
    EXPECT_EQ(presets::save(list, "WEB", tiff), "Web");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].options.format, export_::ExportFormat::Tiff16);
    EXPECT_TRUE(list[0].ticked);
    EXPECT_EQ(presets::save(list, "Album\n", tiff), "Album");
    EXPECT_EQ(names(list), (std::vector<std::string>{"Web", "Print", "Album"}));
    EXPECT_FALSE(list[2].ticked);

    EXPECT_EQ(presets::rename(list, "Web", "WEB"), "WEB") << "its own name in capitals";
    EXPECT_EQ(presets::rename(list, "WEB", "print"), std::nullopt);
    EXPECT_EQ(presets::rename(list, "WEB", "   "), std::nullopt);
    EXPECT_EQ(presets::rename(list, "nothing", "Other"), std::nullopt);
    EXPECT_EQ(names(list), (std::vector<std::string>{"WEB", "Print", "Album"}));

    EXPECT_TRUE(presets::is_taken(list, "WEB", " album "));
    EXPECT_FALSE(presets::is_taken(list, "Album", "ALBUM"));
    EXPECT_FALSE(presets::is_taken({}, "a", "b"));
}

TEST_F(PresetOps, NewNamesAndDeletion) {
    EXPECT_EQ(app::export_tab::list::new_name({}), "New preset");
    std::vector<Preset> list{named("New preset"), named("new preset 2"), named("Web")};
    EXPECT_EQ(app::export_tab::list::new_name(list), "New preset 3");

    // Exactly the preset at the index goes, not its twin in another case.
    list.push_back(named("NEW PRESET"));
    EXPECT_TRUE(presets::delete_(list, 3));
    EXPECT_EQ(names(list), (std::vector<std::string>{"New preset", "new preset 2", "Web"}));
    EXPECT_FALSE(presets::delete_(list, 3)) << "beyond the list";
    EXPECT_TRUE(presets::delete_(list, 0));
    EXPECT_TRUE(presets::delete_(list, 0));
    EXPECT_FALSE(presets::delete_(list, 0)) << "the last preset stays";
    EXPECT_EQ(names(list), std::vector<std::string>{"Web"});
}

TEST_F(PresetOps, SettleMakesStoredNamesUniqueAndFollowsTheSelection) {
    std::vector<Preset> list{named("Web"), named("web", true), named(" \t"), named("Print\n"), named("WEB")};
    std::optional<std::string> selected = "WEB";
    app::export_tab::settle(selected, list);
    EXPECT_EQ(names(list), (std::vector<std::string>{"Web", "web 2", "New preset", "Print", "WEB 3"}));
    EXPECT_EQ(selected, "WEB 3") << "the selected preset keeps its selection under its new name";
    EXPECT_TRUE(list[1].ticked);

    // Names already sound are left alone.
    std::vector<Preset> fine{named("A"), named("B")};
    std::optional<std::string> b = "B";
    app::export_tab::settle(b, fine);
    EXPECT_EQ(names(fine), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(fine[1].ticked);
}

TEST_F(PresetOps, OneBadStoredPresetLeavesTheOthers) {
    const std::string text =
        "Persisted(export_preset: Some(\"Web\"), export_presets: Some(["
        "(name: \"Full\", ticked: true), "
        "(options: ExportOptions(quality: 80), ticked: true), "  // no name
        "(name: \"Web\", options: ExportOptions(format: Png), ticked: maybe), "
        "(name: \"web\", ticked: false)]), toured: true)";
    app::persisted::Read read = app::persisted::read(text);
    EXPECT_FALSE(read.clean);
    EXPECT_TRUE(read.record.toured) << "the rest of the state still reads";
    app::persisted::complete(read.record);
    ASSERT_TRUE(read.record.export_presets);
    EXPECT_EQ(names(*read.record.export_presets), (std::vector<std::string>{"Full", "Web", "web 2"}));
    EXPECT_EQ(read.record.export_preset, "Web");
    EXPECT_EQ((*read.record.export_presets)[1].options, ExportOptions{}.migrated());
}

TEST(SameFiles, PresetsWritingOneFileNameEachOther) {
    export_::options::NameParts parts;
    parts.name = "IMG_1";
    parts.film = "portra400";
    parts.iso = 400;
    parts.size = {6000, 4000};
    const std::filesystem::path folder = "/photos";

    Preset a = named("A", true), b = named("B", true), c = named("C", true);
    auto clashes = app::export_tab::same_files(std::vector<Preset>{a, b}, parts, folder);
    EXPECT_EQ(clashes, (std::map<std::string, std::string>{{"A", "B"}, {"B", "A"}}));

    // Three on one file: each names one other.
    clashes = app::export_tab::same_files(std::vector<Preset>{a, b, c}, parts, folder);
    EXPECT_EQ(clashes, (std::map<std::string, std::string>{{"A", "B"}, {"B", "A"}, {"C", "A"}}));

    // {size} with another long side, {preset}, another format or a folder of
    // its own that is the photo's own make no clash or one, as the paths say.
    Preset sized = named("Sized", true);
    sized.options.template_ += "_{size}";
    sized.options.long_side = 2048;
    Preset by_name = named("Named", true);
    by_name.options.template_ = "{name}_{preset}";
    Preset tiff = named("Tiff", true);
    tiff.options.format = export_::ExportFormat::Tiff16;
    Preset here = named("Here", true);
    here.options.folder = "/photos/";
    clashes = app::export_tab::same_files(std::vector<Preset>{a, sized, by_name, tiff, here}, parts, folder);
    EXPECT_EQ(clashes, (std::map<std::string, std::string>{{"A", "Here"}, {"Here", "A"}}));

    EXPECT_TRUE(app::export_tab::same_files({}, parts, folder).empty());
}

}  // namespace
