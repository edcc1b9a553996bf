/*
 * Pins down the export options: how they become a file name, how stored values are repaired, and
 * what the writer receives. A template is expanded from the parts describing one photo, then
 * cleaned so that the result is a single name inside the chosen folder. Stored text passes through
 * from_text, which is strict about known fields, and then migrated, which clamps numbers and
 * updates old templates. For Instagram, most of the stored choices give way to fixed ones when the
 * writer's settings are derived.
 */
#include "export/options.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "export/writer.hpp"

namespace {

using export_::ExportFormat;
using export_::color_space::ColorSpace;
using export_::options::ExportOptions;
using export_::options::from_text;
using export_::options::Key;
using export_::options::NameParts;
using export_::options::path_safe;

// The baseline photo; push, ev, style and preset keep their defaults, and tests set those they
// need.
NameParts parts_for_img0042() {
    NameParts p;
    p.name = "IMG_0042";
    p.film = "portra400";
    p.format = "35mm";
    p.iso = 400;
    p.size = {6000, 4000};
    return p;
}

// An empty key takes one neighbouring separator with it, so "{name}_{style}_{iso}" without a style
// gives IMG_0042_400 and no double underscore. Unknown keys and an unclosed brace stay as literal
// text, and a template that comes out blank falls back to the photo's name. The style
// "../../etc/x" first becomes "..-..-etc-x" as slashes turn into dashes, then loses its leading
// dots: "-..-etc-x".
TEST(ExportFileName, TemplatesGiveTheWorkedNames) {
    struct Case {
        const char* tmpl;
        std::int8_t push;
        std::optional<std::string> style;
        const char* expected;
    };
    const Case cases[] = {
        {"{name}_{style}_{iso}", 0, std::nullopt, "IMG_0042_400.jpg"},
        {"{name}_{style}", 0, std::nullopt, "IMG_0042.jpg"},
        {"{name}_{style}_{iso}", 0, "Warm", "IMG_0042_Warm_400.jpg"},
        {"{push}-{name}", 0, std::nullopt, "IMG_0042.jpg"},
        {"{name}{push}-{iso}", 0, std::nullopt, "IMG_0042-400.jpg"},
        {"{name}_{push}", 2, std::nullopt, "IMG_0042_push+2.jpg"},
        {"{colour}_{name}", 0, std::nullopt, "{colour}_IMG_0042.jpg"},
        {"{name_{film}", 0, std::nullopt, "{name_portra400.jpg"},
        {"a/b:c", 0, std::nullopt, "a-b-c.jpg"},
        {".hidden", 0, std::nullopt, "hidden.jpg"},
        {"  ", 0, std::nullopt, "IMG_0042.jpg"},
        {".", 0, std::nullopt, "IMG_0042.jpg"},
        {"{film}_{format}_{size}", 0, std::nullopt, "portra400_35mm_6000px.jpg"},
        // Substituted values cannot leave the folder either.
        {"{style}", 0, "../../etc/x", "-..-etc-x.jpg"},
        {"{style}", 0, "..", "IMG_0042.jpg"},
    };
    for (const auto& c : cases) {
        ExportOptions o;
        o.template_ = c.tmpl;
        auto p = parts_for_img0042();
        p.push = c.push;
        p.style = c.style;
        EXPECT_EQ(o.file_name(p), c.expected) << c.tmpl;
    }
}

TEST(ExportFileName, NeverLeavesTheFolderAndFallsBackToKavrik) {
    ExportOptions o;
    // The template and the substituted value both try to climb out; just the two properties that
    // keep the file in its folder are checked, not the exact name.
    o.template_ = "../{preset}/..";
    auto p = parts_for_img0042();
    p.preset = "/root/.ssh";
    const auto name = o.file_name(p);
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_NE(name.substr(0, 1), ".") << name;

    // Neither the template nor the photo's name leaves a usable character, so the fixed last
    // fallback applies. The extension still follows the format.
    o.template_ = "..";
    p.name = "...";
    EXPECT_EQ(o.file_name(p), "Kavrik.jpg");
    o.format = ExportFormat::Tiff16;
    EXPECT_EQ(o.file_name(p), "Kavrik.tif");
    o.instagram = true;  // Instagram always writes a JPEG
    EXPECT_EQ(o.file_name(p), "Kavrik.jpg");
}

TEST(ExportFileName, KeyValues) {
    ExportOptions o;
    auto p = parts_for_img0042();
    struct EvCase {
        float ev;
        const char* expected;
    };
    // Exposure is rounded to one decimal and a result of zero gives no text: 0.04 vanishes, 0.05
    // becomes +0.1, and -0.04 does not turn into "-0". Whole values drop the decimal.
    for (auto c : {EvCase{0.04f, ""}, EvCase{0.05f, "ev+0.1"}, EvCase{-1.0f, "ev-1"}, EvCase{1.7f, "ev+1.7"},
                   EvCase{-0.04f, ""}, EvCase{2.0f, "ev+2"}}) {
        p.ev = c.ev;
        EXPECT_EQ(p.value(Key::Ev, o), c.expected) << c.ev;
    }
    p.push = -1;
    EXPECT_EQ(p.value(Key::Push, o), "push-1");
    p.push = 0;
    EXPECT_EQ(p.value(Key::Push, o), "");

    // The size is the long side of the file to be written, the smaller of the limit and the
    // photo's own: 8000 against 6000 gives 6000px, since photos are not enlarged.
    struct SizeCase {
        std::optional<std::uint32_t> long_side;
        std::array<std::uint32_t, 2> size;
        const char* expected;
    };
    for (auto c : {SizeCase{std::nullopt, {6000, 4000}, "6000px"}, SizeCase{2048, {6000, 4000}, "2048px"},
                   SizeCase{8000, {6000, 4000}, "6000px"}, SizeCase{2048, {1000, 800}, "1000px"}}) {
        o.long_side = c.long_side;
        p.size = c.size;
        EXPECT_EQ(p.value(Key::Size, o), c.expected);
    }
    // long_side is still 2048 and the photo 1000x800 from the last case; the canvas height
    // overrides both.
    o.instagram = true;
    EXPECT_EQ(p.value(Key::Size, o), "1440px");
    o.canvas = export_::instagram::Canvas::Portrait4x5;
    EXPECT_EQ(p.value(Key::Size, o), "1350px");
}

// Separators and control characters become dashes, including the two-byte control U+0085. Dots and
// spaces at the start are dropped, as are spaces at the end, with the no-break and ideographic
// spaces counted as spaces. Other non-ASCII letters pass unchanged.
TEST(ExportFileName, PathSafe) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (auto c : {Case{"a/b:c", "a-b-c"}, Case{"..", ""}, Case{"../x", "-x"}, Case{" .\xC2\xA0name \xE3\x80\x80", "name"},
                   Case{"tab\there", "tab-here"}, Case{"c1\xC2\x85x", "c1-x"}, Case{"caf\xC3\xA9", "caf\xC3\xA9"}}) {
        EXPECT_EQ(path_safe(c.in), c.out) << c.in;
    }
}

// Only the last extension counts, in either case of letters. A name that is just a dot and
// letters, like ".jpg", has no extension.
TEST(ExportFormat, FromPath) {
    struct Case {
        const char* path;
        std::optional<ExportFormat> format;
    };
    for (auto c : {Case{"photo.JPEG", ExportFormat::Jpeg}, Case{"a/b.Tiff", ExportFormat::Tiff16},
                   Case{".jpg", std::nullopt}, Case{"photo", std::nullopt}, Case{"photo.tif.bak", std::nullopt},
                   Case{"photo.", std::nullopt}, Case{"dir/..", std::nullopt}}) {
        EXPECT_EQ(export_::format_from_path(c.path), c.format) << c.path;
    }
}

// Values below and above the limits are pulled to the nearest one: quality 60 to 100, long side
// 256 to 8192, dpi 72 to 1200, border 0 to 15. Spanish keys in a template are translated.
TEST(ExportOptionsRecord, MigratedRepairsStoredValues) {
    ExportOptions o;
    o.quality = 30;
    o.long_side = 100;
    o.dpi = 0;
    o.border = -3.0f;
    o.template_ = "{nombre}-{película}";
    auto m = o.migrated();
    EXPECT_EQ(m.quality, 60);
    EXPECT_EQ(m.long_side, 256u);
    EXPECT_EQ(m.dpi, 72u);
    EXPECT_EQ(m.border, 0.0f);
    EXPECT_EQ(m.template_, "{name}-{film}");

    o.quality = 255;
    o.long_side = 10000;
    o.dpi = 5000;
    o.border = 40.0f;
    o.template_ = "{name}_{film}";
    m = o.migrated();
    EXPECT_EQ(m.quality, 100);
    EXPECT_EQ(m.long_side, 8192u);
    EXPECT_EQ(m.dpi, 1200u);
    EXPECT_EQ(m.border, 15.0f);
    EXPECT_EQ(m.template_, "{name}_{film}_{iso}");
    // The former template is replaced on an exact match alone; one trailing space makes it the
    // user's own, and it is kept.
    o.template_ = "{name}_{film} ";
    EXPECT_EQ(o.migrated().template_, "{name}_{film} ");

    // An unset colour space becomes Original for TIFF and sRGB for JPEG, and a JPEG is brought
    // back to sRGB even when ProPhoto is stored. writer applies the same rule without migrated
    // being called first.
    for (auto [format, space, expected] :
         {std::tuple{ExportFormat::Tiff16, std::optional<ColorSpace>{}, ColorSpace::Original},
          std::tuple{ExportFormat::Jpeg, std::optional<ColorSpace>{}, ColorSpace::Srgb},
          std::tuple{ExportFormat::Jpeg, std::optional<ColorSpace>{ColorSpace::ProPhoto}, ColorSpace::Srgb},
          std::tuple{ExportFormat::Tiff16, std::optional<ColorSpace>{ColorSpace::ProPhoto}, ColorSpace::ProPhoto}}) {
        ExportOptions c;
        c.format = format;
        c.color_space = space;
        EXPECT_EQ(c.migrated().color_space, expected);
        EXPECT_EQ(c.writer().color_space, expected);
    }
}

TEST(ExportOptionsRecord, InstagramForcesASmallSrgbJpegWithoutExif) {
    ExportOptions o;
    o.instagram = true;
    o.format = ExportFormat::Tiff16;
    o.quality = 70;
    o.long_side = 2000;
    o.color_space = ColorSpace::AdobeRgb;
    o.template_ = "{name}";
    const auto w = o.writer();
    EXPECT_EQ(w.format, ExportFormat::Jpeg);
    EXPECT_EQ(w.quality, 95);
    EXPECT_EQ(w.dpi, 72u);
    EXPECT_TRUE(w.clean_exif);
    EXPECT_TRUE(w.instagram);
    EXPECT_EQ(w.color_space, ColorSpace::Srgb);
    EXPECT_EQ(w.long_side, std::nullopt);
    // The template is among the choices that survive, because the file still needs its name.
    EXPECT_EQ(o.resolved().template_, "{name}");
    ExportOptions plain;
    plain.long_side = 2000;
    EXPECT_EQ(plain.resolved(), plain);
    // The writer gets no size limit even without Instagram; the photo is fitted earlier, in the
    // job.
    EXPECT_EQ(plain.writer().long_side, std::nullopt);
}

// A relative folder is taken from the home directory, not the working directory, so the test needs
// HOME to be set.
TEST(ExportOptionsRecord, FolderPath) {
    ExportOptions o;
    EXPECT_EQ(o.folder_path(), std::nullopt);
    o.folder = "/abs/out";
    EXPECT_EQ(o.folder_path(), std::filesystem::path("/abs/out"));
    o.folder = "Pictures/out";
    EXPECT_EQ(o.folder_path(), std::filesystem::path(std::getenv("HOME")) / "Pictures/out");
}

TEST(ExportOptionsText, RoundTripsAndFillsMissingFields) {
    ExportOptions o;
    o.format = ExportFormat::Tiff16;
    o.long_side = 2048;
    // Quotes, a backslash and a newline must be escaped on the way out and restored on the way
    // back.
    o.template_ = "say \"hi\"\\{name}\n";
    o.folder = "/out/ñ";
    o.color_space = std::nullopt;
    o.border = 2.5f;
    o.canvas = export_::instagram::Canvas::Portrait4x5;
    auto back = from_text(export_::options::to_text(o));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, o);

    // Absent fields take the defaults. The default colour space is sRGB, not unset, so this TIFF
    // stays sRGB after migration instead of becoming Original.
    auto only = from_text("(format: Tiff16)");
    ASSERT_TRUE(only) << only.error();
    ExportOptions expected;
    expected.format = ExportFormat::Tiff16;
    EXPECT_EQ(*only, expected);
    EXPECT_EQ(only->migrated().color_space, ColorSpace::Srgb);

    // An unknown field is skipped together with its nested value, the fields after it are still
    // read, and a trailing comma is allowed.
    auto unknown = from_text("ExportOptions(dpi: 600, later: Some([1, (a: \"x\")]), color_space: Some(ProPhoto),)");
    ASSERT_TRUE(unknown) << unknown.error();
    EXPECT_EQ(unknown->dpi, 600u);
    EXPECT_EQ(unknown->color_space, ColorSpace::ProPhoto);
}

// Known fields are read strictly: repeated fields, a bare number where Some(...) is needed, and 1
// in place of a boolean all fail. Quality 300 is refused here, whereas migrated would clamp 255.
// Names must match in case, and the accepted case differs by field: jpeg fails for the format,
// White for the background.
TEST(ExportOptionsText, RefusesWhatItCannotTrust) {
    for (const char* bad : {"(format: jpeg)", "(format: Jpeg, format: Tiff16)", "(color_space: Some(Prophoto))",
                            "(canvas: 1)", "(quality: 300)", "(long_side: 5)", "(clean_exif: 1)",
                            "(template: \"open", "Other(format: Jpeg)", "(background: White)"}) {
        EXPECT_FALSE(from_text(bad)) << bad;
    }
}

}  // namespace
