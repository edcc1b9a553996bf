// What the Export tab says about a preset: summaries, the card's size
// line, the Export button's labels, folder names, the colour-space rule
// of a format change and the template's edits at the cursor.
#include "app/panel/export/texts.hpp"

#include <gtest/gtest.h>

#include "app/document/presets.hpp"
#include "i18n/i18n.hpp"

namespace {

namespace tab = app::export_tab;
using export_::ExportFormat;
using export_::color_space::ColorSpace;
using export_::options::ExportOptions;

// The expected strings below are English literals, so the language is set before each test that
// uses this fixture. The folder and template tests compare no translated words and do without it.
struct ExportTexts : ::testing::Test {
    void SetUp() override { i18n::set_language(i18n::Lang::English); }
};

TEST_F(ExportTexts, ShortSummaries) {
    const auto factory = app::presets::factory();
    EXPECT_EQ(tab::short_summary(factory[0].options), "JPEG 95");
    EXPECT_EQ(tab::short_summary(factory[1].options), "JPEG 90 · 2048 px");
    EXPECT_EQ(tab::short_summary(factory[2].options), "TIFF · Same as original");

    ExportOptions p3;
    p3.color_space = ColorSpace::DisplayP3;
    p3.long_side = 1600;
    EXPECT_EQ(tab::short_summary(p3), "JPEG 95 · 1600 px · Display P3");

    // The preset is a TIFF one and the long side is set to 3000, yet neither shows: with the
    // Instagram flag on, the summary is made of the canvas ratio alone.
    ExportOptions insta = factory[2].options;  // whatever its own format and size
    insta.instagram = true;
    insta.long_side = 3000;
    EXPECT_EQ(tab::short_summary(insta), "Instagram · 3:4");
    insta.canvas = export_::instagram::Canvas::Portrait4x5;
    EXPECT_EQ(tab::short_summary(insta), "Instagram · 4:5");
}

TEST_F(ExportTexts, ShownColourSpaceAndTheFormatSwitch) {
    ExportOptions o;
    // With no space chosen, the format decides what is shown: sRGB for the default JPEG, the
    // original's own space for TIFF.
    o.color_space.reset();
    EXPECT_EQ(tab::shown_space(o), ColorSpace::Srgb);
    o.format = ExportFormat::Tiff16;
    EXPECT_EQ(tab::shown_space(o), ColorSpace::Original);
    EXPECT_EQ(tab::offered_spaces(ExportFormat::Tiff16).size(), 5u);
    EXPECT_EQ(tab::offered_spaces(ExportFormat::Jpeg).size(), 4u);

    // A ProPhoto TIFF switched to JPEG keeps a wide space, and back to TIFF
    // stays there.
    o.color_space = ColorSpace::ProPhoto;
    // Assigning the format leaves ProPhoto stored. shown_space only reads the options and answers
    // sRGB for a space JPEG does not offer, while settle_format rewrites the stored value, to
    // Adobe RGB here. Code that changes the format has to settle it afterwards.
    o.format = ExportFormat::Jpeg;
    EXPECT_EQ(tab::shown_space(o), ColorSpace::Srgb) << "before the switch is settled";
    tab::settle_format(o);
    EXPECT_EQ(o.color_space, ColorSpace::AdobeRgb);
    // The earlier ProPhoto choice is not remembered: settling for TIFF finds Adobe RGB valid and
    // leaves it.
    o.format = ExportFormat::Tiff16;
    tab::settle_format(o);
    EXPECT_EQ(o.color_space, ColorSpace::AdobeRgb);
}

TEST_F(ExportTexts, CardSizeLines) {
    const auto factory = app::presets::factory();
    // The limit applies to the longer side, whichever it is: 4000 × 2048 / 6000 = 1365.3, shown as
    // 1365. The portrait photo gives the same numbers swapped.
    EXPECT_EQ(tab::size_line(factory[1].options.resolved(), 6000, 4000, std::nullopt), "2048 × 1365 px · JPEG 90 · sRGB");
    EXPECT_EQ(tab::size_line(factory[1].options.resolved(), 4000, 6000, std::nullopt), "1365 × 2048 px · JPEG 90 · sRGB");

    ExportOptions up;
    up.long_side = 2048;
    // A limit of 2048 over a 1600-pixel photo changes nothing, and the line says so. A limit equal
    // to the photo's long side needs no such note.
    EXPECT_EQ(tab::size_line(up, 1600, 1200, std::nullopt), "1600 × 1200 px · JPEG 95 · sRGB · not enlarged");
    up.long_side = 1600;
    EXPECT_EQ(tab::size_line(up, 1600, 1200, std::nullopt), "1600 × 1200 px · JPEG 95 · sRGB");

    ExportOptions insta = factory[2].options;
    insta.instagram = true;
    insta.canvas = export_::instagram::Canvas::Portrait4x5;
    // The canvas fixes the pixels at 1080 × 1350 whatever the photo measures, and the resolved
    // options read JPEG 95 and sRGB although the preset was a TIFF one.
    EXPECT_EQ(tab::size_line(insta.resolved(), 6000, 4000, std::nullopt), "1080 × 1350 px · JPEG 95 · sRGB · white border");
    // The border is named only when it has a width: at 0 the black background goes unmentioned, at
    // 3 it returns as "black border".
    insta.border = 0.0f;
    insta.background = export_::instagram::Background::Black;
    EXPECT_EQ(tab::size_line(insta.resolved(), 6000, 4000, std::nullopt), "1080 × 1350 px · JPEG 95 · sRGB");
    insta.border = 3.0f;
    EXPECT_EQ(tab::size_line(insta.resolved(), 6000, 4000, std::nullopt), "1080 × 1350 px · JPEG 95 · sRGB · black border");

    // The last argument names the photo's own colour space, needed here because this preset keeps
    // the original's.
    EXPECT_EQ(tab::size_line(factory[2].options, 3000, 2000, "Display P3"),
              "3000 × 2000 px · 16-bit TIFF · Display P3 (same as original)");
    EXPECT_EQ(tab::size_line(factory[2].options, 3000, 2000, "sRGB"), "3000 × 2000 px · 16-bit TIFF · sRGB (same as original)");
    EXPECT_EQ(tab::output_size(up, 1, 1), (std::array<std::uint32_t, 2>{1, 1}));
    // Scaling 8000 to 256 is a factor of 0.032, which leaves 0.32 of a pixel for the short side of
    // 10. It is raised to 1 so the image keeps a height.
    up.long_side = 256;
    EXPECT_EQ(tab::output_size(up, 8000, 10), (std::array<std::uint32_t, 2>{256, 1})) << "never below one pixel";
}

TEST_F(ExportTexts, ButtonLabels) {
    // The number of files is photos times ticked presets, so 2 × 3 gives 6. One preset lets the
    // label count photos instead, and a product of one or zero leaves the bare word.
    const struct {
        std::size_t photos, ticked;
        std::string label;
    } cases[] = {
        {1, 1, "Export"}, {2, 1, "Export 2 photos"}, {2, 3, "Export 6 files"}, {1, 2, "Export 2 files"}, {0, 0, "Export"},
    };
    for (const auto& c : cases) EXPECT_EQ(tab::export_label(c.photos, c.ticked), c.label) << c.photos << " × " << c.ticked;
    // The first number counts finished files, and the label shows the next one, held at the total:
    // 2 becomes 3, but 10 of 10 does not become 11.
    EXPECT_EQ(tab::cancel_label(2, 10, false), "Cancel · 3 of 10") << "the third file is in progress";
    EXPECT_EQ(tab::cancel_label(10, 10, false), "Cancel · 10 of 10");
    EXPECT_EQ(tab::cancel_label(2, 10, true), "Canceling…");
}

TEST_F(ExportTexts, HeaderSummaryAndTheOtherTickedPresets) {
    using V = std::vector<std::string>;
    EXPECT_EQ(tab::ticked_summary(V{}), "None checked");
    EXPECT_EQ(tab::ticked_summary(V{"Web"}), "Web");
    EXPECT_EQ(tab::ticked_summary(V{"a", "b", "c"}), "3 checked");

    EXPECT_EQ(tab::also_line(V{"Web"}, "Web"), std::nullopt);
    // The preset named second is left out wherever it stands, and the others keep their order.
    // From three others on, only the first is named and the rest are counted.
    EXPECT_EQ(tab::also_line(V{"Web", "A"}, "Web"), "Also with A");
    EXPECT_EQ(tab::also_line(V{"A", "Web", "B"}, "Web"), "Also with A and B");
    EXPECT_EQ(tab::also_line(V{"A", "B", "Web", "C"}, "Web"), "Also with A and 2 more");
}

TEST(FolderLabels, LastComponent) {
    // A trailing slash is ignored, and a path ending in "." or ".." is shown whole, since that
    // component names no folder. The byte 0xff is not valid UTF-8 and comes out as the replacement
    // character.
    const struct {
        std::string in, out;
    } cases[] = {
        {"/Volumes/Work/Export/", "Export"}, {"/", "/"}, {"", ""},          {"~/Pictures", "Pictures"},
        {"/a/..", "/a/.."},                  {"a/.", "a/."}, {"Exports", "Exports"}, {"/x/\xff", "\ufffd"},
    };
    for (const auto& c : cases) EXPECT_EQ(tab::folder_label(c.in), c.out) << c.in;
}

TEST(TemplateEdits, ControlCharactersGoAndTheCursorStays) {
    std::string t = "IMG\t{film}\n";
    // The text is edited in place and the new cursor is returned. Without a cursor the answer is
    // the end of the text, 9 characters.
    EXPECT_EQ(tab::strip_controls(t, std::nullopt), 9u);
    EXPECT_EQ(t, "IMG{film}");

    t = "a\tb\u0085c";  // the cursor after "b": three characters in
    // Only the tab stood before the cursor, so 3 becomes 2. U+0085 lies after it and goes without
    // moving it.
    EXPECT_EQ(tab::strip_controls(t, 3), 2u);
    EXPECT_EQ(t, "abc");

    t = "IMG_{iso}";
    // The cursor lands behind the inserted key, 4 + 6 = 10. With no cursor the key is appended: 15
    // + 4 = 19.
    EXPECT_EQ(tab::insert_at(t, 4, "{film}"), 10u);
    EXPECT_EQ(t, "IMG_{film}{iso}");
    EXPECT_EQ(tab::insert_at(t, std::nullopt, "{ev}"), 19u);
    EXPECT_EQ(t, "IMG_{film}{iso}{ev}");
    t = "é_";
    EXPECT_EQ(tab::insert_at(t, 1, "{name}"), 7u) << "positions count characters";
    EXPECT_EQ(t, "é{name}_");
    // A position past the end is held to the length, 8 characters here, so the result is 9.
    EXPECT_EQ(tab::insert_at(t, 99, "x"), 9u);
    EXPECT_EQ(t, "é{name}_x");
}

TEST_F(ExportTexts, KeyTips) {
    ExportOptions o;
    // Without a photo's name parts the tip has only its general line. With them a second line
    // gives the value, and an empty one is spelled out as "(empty)".
    EXPECT_EQ(tab::key_tip(export_::options::Key::Name, std::nullopt, o), "{name} · original’s name");
    export_::options::NameParts parts;
    parts.name = "IMG_1";
    EXPECT_EQ(tab::key_tip(export_::options::Key::Push, parts, o), "{push} · push, or empty if not pushed\nFor this photo: (empty)");
    EXPECT_EQ(tab::key_tip(export_::options::Key::Name, parts, o), "{name} · original’s name\nFor this photo: IMG_1");
}

}  // namespace
