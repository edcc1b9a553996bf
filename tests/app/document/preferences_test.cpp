/*
 * Checks the user's preferences: their text form, the starting settings they give a photo, and the
 * file that keeps them. Text is read key by key, so a bad value costs only itself, while text that
 * is not TOML at all gives the defaults. The saved settings are combined with a film's own
 * defaults when a photo gets a film, changes it or takes a style. The file object writes only when
 * the preferences differ from those last read or saved, and keeps unreadable text aside before
 * replacing it.
 */
#include "app/document/preferences.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag/diag.hpp"
#include "i18n/i18n.hpp"
#include "settings/settings.hpp"
#include "style/style.hpp"
#include "support/sandbox.hpp"

namespace {

using app::preferences::Defaults;
using app::preferences::Pane;
using app::preferences::Preferences;
using app::preferences::PreferencesFile;
using app::preferences::UpdateChannel;
using film::params::FilmParams;
using film::stock::Stock;
namespace fs = std::filesystem;

TEST(PreferencesText, RoundTrip) {
    Preferences p;
    p.viewer_lightness = 37.5f;
    p.accent = app::theme::Accent::Coral;
    p.pane = Pane::Defaults;
    p.update_channel = UpdateChannel::Alpha;
    p.show_keys = false;
    p.show_shot = false;
    p.hidden_films = {Stock::Velvia50, Stock::TriX400};
    p.defaults.initial_film = Stock::Portra400;
    p.defaults.same_iso = true;
    p.defaults.values.amount = 64;
    p.defaults.values.iso = 20;
    p.defaults.values.scanner = film::params::Scanner::Frontier;
    p.defaults.values.grade = 3;

    const std::string text = p.to_text();
    const std::vector<std::string> order = {"viewer_lightness", "accent", "pane", "update_channel", "show_keys",
                                            "show_shot", "hidden_films", "initial_film", "same_iso",
                                            "default_values"};
    std::vector<std::string> keys;
    // Collects what stands before " = " on each line. default_values holds a whole style text, so
    // it has to stay on one line, or its inner lines would show up here as extra keys.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        keys.push_back(line.substr(0, line.find(" = ")));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    EXPECT_EQ(keys, order) << text;
    EXPECT_NE(text.find("hidden_films = [ \"velvia50\", \"trix400\" ]"), std::string::npos) << text;
    EXPECT_EQ(Preferences::from_text(text), p);
}

TEST(PreferencesText, LenientKeyByKey) {
    struct Case {
        const char* name;
        const char* text;
        void (*check)(const Preferences&);
    };
    // A lightness must be a finite TOML float: 40 without a decimal point is an integer and leaves
    // the default of 5, as do nan and inf. A float out of range is clamped instead, 250.0 to 100
    // and -1.5 to 0.
    const Case cases[] = {
        {"lightness clamped", "viewer_lightness = 250.0",
         [](const Preferences& p) { EXPECT_EQ(p.viewer_lightness, 100.0f); }},
        {"lightness below", "viewer_lightness = -1.5",
         [](const Preferences& p) { EXPECT_EQ(p.viewer_lightness, 0.0f); }},
        {"lightness integer ignored", "viewer_lightness = 40",
         [](const Preferences& p) { EXPECT_EQ(p.viewer_lightness, 5.0f); }},
        {"lightness not finite", "viewer_lightness = nan",
         [](const Preferences& p) { EXPECT_EQ(p.viewer_lightness, 5.0f); }},
        {"lightness infinite", "viewer_lightness = inf",
         [](const Preferences& p) { EXPECT_EQ(p.viewer_lightness, 5.0f); }},
        {"hidden films, last mention, never ravev",
         "hidden_films = [\"velvia50\", \"trix400\", \"velvia50\", \"ravev\", \"nope\", 3]",
         [](const Preferences& p) {
             // The last mention of a film sets its place, so the first velvia50 goes and trix400
             // comes ahead of the other. The word ravev, the unknown word and the number are left
             // out.
             EXPECT_EQ(p.hidden_films, (std::vector<Stock>{Stock::TriX400, Stock::Velvia50}));
         }},
        {"unknown words", "accent = \"pink\"\npane = \"films2\"\nupdate_channel = \"nightly\"\ninitial_film = \"portra\"",
         [](const Preferences& p) {
             EXPECT_EQ(p.accent, app::theme::Accent::White);
             EXPECT_EQ(p.pane, Pane::General);
             EXPECT_EQ(p.update_channel, UpdateChannel::Stable);
             // Words must match whole: "portra" does not stand for portra400, just as "films2"
             // does not stand for films.
             EXPECT_EQ(p.defaults.initial_film, Stock::None);
         }},
        {"wrong types", "show_keys = \"no\"\nsame_iso = 1\naccent = 2\nhidden_films = \"trix400\"",
         [](const Preferences& p) {
             EXPECT_TRUE(p.show_keys);
             EXPECT_FALSE(p.defaults.same_iso);
             EXPECT_TRUE(p.hidden_films.empty());
         }},
        {"good keys beside bad ones", "show_shot = false\nviewer_lightness = \"dark\"\npane = \"films\"",
         [](const Preferences& p) {
             EXPECT_FALSE(p.show_shot);
             EXPECT_EQ(p.pane, Pane::Films);
             EXPECT_EQ(p.viewer_lightness, 5.0f);
         }},
        {"not toml", "viewer_lightness = = 3", [](const Preferences& p) { EXPECT_EQ(p, Preferences{}); }},
        {"defaults name another film",
         "default_values = \"version = 1\\nname = \\\"d\\\"\\n[film]\\nstock = \\\"portra400\\\"\\nfilm_color = 40\\n\"",
         [](const Preferences& p) {
             // The style text inside default_values may set film_color, but the film it names is
             // dropped, so the saved settings stay tied to no film.
             EXPECT_EQ(p.defaults.values.stock, Stock::None);
             EXPECT_EQ(p.defaults.values.film_color, 40);
         }},
        {"defaults that are no style", "default_values = \"[[[\"",
         [](const Preferences& p) { EXPECT_EQ(p.defaults.values, FilmParams::defaults_for(Stock::None)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(Preferences::from_text(c.text));
    }
}

TEST(Defaults, ForStockCarriesOnlyTheSavedSettings) {
    Defaults d;
    d.values.amount = 80;           // carried
    d.values.halation = 70;         // never carried
    d.values.grain_color = 10;      // only into colour stocks
    d.values.iso = 0;               // only with same_iso
    d.values.paper_tone = film::params::PaperTone::Warm;  // carried
    d.values.toning = film::params::Toning::Sepia;        // never carried

    const FilmParams trix = d.for_stock(Stock::TriX400);
    EXPECT_EQ(trix.stock, Stock::TriX400);
    EXPECT_EQ(trix.amount, 80);
    EXPECT_EQ(trix.paper_tone, film::params::PaperTone::Warm);
    EXPECT_EQ(trix.halation, FilmParams::defaults_for(Stock::TriX400).halation);
    EXPECT_EQ(trix.toning, film::params::Toning::None);
    EXPECT_EQ(trix.grain_color, FilmParams::defaults_for(Stock::TriX400).grain_color);
    EXPECT_EQ(trix.iso, film::params::default_iso(Stock::TriX400));

    const FilmParams portra = d.for_stock(Stock::Portra400);
    EXPECT_EQ(portra.grain_color, 10);
    EXPECT_EQ(d.for_stock(Stock::None).grain_color, 10);

    // The saved ISO now reaches each stock even at 0, which is a value here and not a sign of
    // being unset.
    d.same_iso = true;
    for (Stock s : film::stock::ALL) EXPECT_EQ(d.for_stock(s).iso, 0) << film::stock::slug(s);

    // The carried list is the settings table's, row by row.
    const std::vector<std::string> carried = {"film_color", "curve",   "format",     "character", "amount",
                                              "softness",   "fusion",  "highlights", "mids",      "shadows",
                                              "output",     "scanner", "chroma_nr",  "grade",     "print_development",
                                              "surface",    "paper_tone"};
    // Both lists are sorted, so the order of the table does not matter, but an added or removed
    // row does. iso and grain_color are not among the saved rows, since carrying them depends on
    // same_iso and on the stock.
    std::vector<std::string> saved;
    for (const settings::Spec& row : settings::table::rows)
        if (row.default_role == settings::DefaultRole::Saved) saved.emplace_back(row.key);
    std::sort(saved.begin(), saved.end());
    std::vector<std::string> expected = carried;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(saved, expected);
}

TEST(Defaults, FilmChangesAndStyles) {
    Defaults d;
    FilmParams trix = d.for_stock(Stock::TriX400);
    trix.amount = 77;
    // Moving a photo to another film keeps what was changed on it, here the amount of 77, while an
    // ISO still at the old film's default becomes the new film's default.
    const FilmParams moved = d.with_film(trix, Stock::Ektar100);
    EXPECT_EQ(moved.stock, Stock::Ektar100);
    EXPECT_EQ(moved.amount, 77);
    EXPECT_EQ(moved.iso, film::params::default_iso(Stock::Ektar100));
    EXPECT_EQ(moved.grain_color, film::params::default_grain_color(Stock::Ektar100));

    // A style that changes the film and has no grain section.
    auto parsed = style::Style::parse("version = 1\nname = \"e\"\n[film]\nstock = \"ektar100\"\n");
    ASSERT_TRUE(parsed);
    // The style names only a film, so ISO and grain colour come from what the saved settings give
    // Ektar, not from the Tri-X photo.
    const FilmParams styled = d.apply_style(parsed->style, trix);
    EXPECT_EQ(styled.stock, Stock::Ektar100);
    EXPECT_EQ(styled.iso, film::params::default_iso(Stock::Ektar100));
    EXPECT_EQ(styled.grain_color, d.for_stock(Stock::Ektar100).grain_color);

    FilmParams own_iso = trix;
    own_iso.iso = 90;
    EXPECT_EQ(d.apply_style(parsed->style, own_iso).iso, 90) << "a changed ISO survives";

    // With a grain section the style's own result stands.
    auto grained = style::Style::parse("version = 1\nname = \"g\"\n[film]\nstock = \"ektar100\"\n[grain]\niso = 200\n");
    ASSERT_TRUE(grained);
    // The style's ISO replaces even the photo's own 90. The setting holds 20 for ISO 200.
    EXPECT_EQ(d.apply_style(grained->style, own_iso).iso, 20) << "ISO 200";
}

TEST(Defaults, CopyFrom) {
    struct Case {
        std::uint8_t grade;
        std::uint8_t stored;
    };
    // Grade is held to the range 1 to 3 when copied: 5 is stored as 3, 0 as 1, and 2 stays.
    for (Case c : {Case{5, 3}, Case{0, 1}, Case{2, 2}}) {
        Defaults d;
        FilmParams p = FilmParams::defaults_for(Stock::TriX400);
        p.grade = c.grade;
        p.amount = 66;
        p.grain_color = 99;  // a black-and-white photo's grain colour is not taken
        p.halation = 55;
        // Copying filters the photo much as for_stock filters the saved settings: amount is taken,
        // halation is not, and the stock stays None so that the result is tied to no film.
        d.copy_from(p);
        EXPECT_EQ(d.values.grade, c.stored);
        EXPECT_EQ(d.values.amount, 66);
        EXPECT_EQ(d.values.grain_color, FilmParams::defaults_for(Stock::None).grain_color);
        EXPECT_EQ(d.values.halation, FilmParams::defaults_for(Stock::None).halation);
        EXPECT_EQ(d.values.stock, Stock::None);
    }
}

TEST(Preferences, FilmLabelsAndLists) {
    i18n::set_language(i18n::Lang::English);
    Preferences p;
    p.hidden_films = {Stock::Velvia50};
    EXPECT_EQ(p.film_label(Stock::None), "No film");
    EXPECT_EQ(p.film_label(Stock::Velvia50), film::stock::name(Stock::Velvia50) + " (hidden)");
    EXPECT_EQ(p.film_label(Stock::TriX400), film::stock::name(Stock::TriX400));

    const auto without = p.listed_films({});
    EXPECT_EQ(without.size(), 14u);
    EXPECT_EQ(std::find(without.begin(), without.end(), Stock::Velvia50), without.end());
    // The argument names films to list even though they are hidden. Velvia50 then returns to its
    // own place in the menu order.
    const std::vector<Stock> keep = {Stock::Velvia50};
    const auto with = p.listed_films(keep);
    EXPECT_EQ(with, std::vector<Stock>(film::stock::MENU_ORDER.begin(), film::stock::MENU_ORDER.end()));
}

TEST(PreferencesFile, WritesOnlyChangedText) {
    const fs::path dir = testing_support::fresh_dir("prefs");
    const fs::path path = dir / "sub" / "preferences.toml";
    Preferences p;
    PreferencesFile f = PreferencesFile::open_at(path, p);
    EXPECT_EQ(p, Preferences{});
    EXPECT_TRUE(f.save(p));
    EXPECT_FALSE(fs::exists(path)) << "nothing changed: no file is made";
    p.show_keys = false;
    EXPECT_TRUE(f.save(p));
    ASSERT_TRUE(fs::exists(path));
    // Taking the file away makes a second write visible. save compares with what it remembers and
    // not with the disk, so the file stays gone.
    fs::remove(path);
    EXPECT_TRUE(f.save(p));
    EXPECT_FALSE(fs::exists(path)) << "the same text is not written again";
    p.show_keys = true;
    EXPECT_TRUE(f.save(p));
    Preferences back;
    PreferencesFile::open_at(path, back);
    EXPECT_EQ(back, p);

    // A file written by hand stays as it is until something changes.
    const std::string by_hand = "# mine\naccent = \"green\"\nviewer_lightness = 40.0\n";
    testing_support::write_file(path, by_hand);
    Preferences read;
    PreferencesFile hand = PreferencesFile::open_at(path, read);
    EXPECT_EQ(read.viewer_lightness, 40.0f);
    // The hand-written text differs from what to_text gives, so the comparison has to be between
    // the preferences as read and as saved; otherwise this save would wipe out the comment.
    EXPECT_TRUE(hand.save(read));
    EXPECT_EQ(testing_support::read_file(path), by_hand);
    read.viewer_lightness = 50.0f;
    EXPECT_TRUE(hand.save(read));
    EXPECT_NE(testing_support::read_file(path), by_hand);

    // Posing without KAVRIK_PREFERENCES keeps no file.
    Preferences posed;
    PreferencesFile none = PreferencesFile::open_at(std::nullopt, posed);
    // Without a path there is nowhere to write, and save says so with false even though nothing
    // changed.
    EXPECT_FALSE(none.save(posed));
    EXPECT_EQ(app::preferences::file(), fs::path(std::getenv("KAVRIK_PREFERENCES")));
}

// A file the user may have edited by hand and broken is never lost to the
// defaults: its text is kept as ".bad" before anything is written, and when
// it cannot be kept (or the file cannot be read at all) nothing is written.
TEST(PreferencesFile, ABrokenFileIsKeptBeforeItIsReplaced) {
    const fs::path dir = testing_support::fresh_dir("prefs-bad");
    const fs::path path = dir / "preferences.toml";
    const std::string broken = "viewer_lightness = 40.0\naccent = \"coral\n";  // an unclosed string
    // Confirms the premise: the rest of the test means nothing unless this text fails as TOML. A
    // key with an odd value still parses and needs no copy.
    ASSERT_TRUE(Preferences::unreadable(broken));
    EXPECT_FALSE(Preferences::unreadable("viewer_lightness = \"not a number\"\n")) << "odd values are read, not kept";

    testing_support::write_file(path, broken);
    Preferences p;
    // Opening is what makes the copy, before any save, so the broken text is kept even if nothing
    // is saved afterwards.
    PreferencesFile f = PreferencesFile::open_at(path, p);
    EXPECT_EQ(p, Preferences{});
    EXPECT_EQ(testing_support::read_file(fs::path(path.native() + ".bad")), broken);
    p.show_keys = false;
    EXPECT_TRUE(f.save(p)) << "with the copy kept, the file is written anew";

    // The copy cannot be made: the broken file stays as it is.
    const fs::path stuck = dir / "stuck.toml";
    testing_support::write_file(stuck, broken);
    // A folder that is not empty holds the .bad name, so the copy fails on opening and the save
    // that follows is refused.
    fs::create_directories(fs::path(stuck.native() + ".bad") / "in-the-way");
    PreferencesFile g = PreferencesFile::open_at(stuck, p);
    EXPECT_FALSE(g.save(p));
    EXPECT_EQ(testing_support::read_file(stuck), broken);

    // A file that is there but cannot be read (here a folder) is left alone.
    const fs::path folder = dir / "folder.toml";
    // Something is there under the file's own name but does not read as text, which differs from a
    // missing file: saving is refused instead of starting anew.
    fs::create_directories(folder);
    PreferencesFile h = PreferencesFile::open_at(folder, p);
    EXPECT_FALSE(h.save(p));
    EXPECT_TRUE(fs::is_directory(folder));
}

// Keys nested deeper than the TOML reader can build without running out of
// stack: the defaults, as for any unreadable text (it used to crash).
TEST(PreferencesText, KeysNestedTooDeeplyGiveTheDefaults) {
    // The good first line shows that nothing is kept from such a text, as a lightness of 40 would
    // be seen if the part before the long key counted. The loop then builds one dotted key of
    // 100001 parts, each but the last a table inside the one before.
    std::string text = "viewer_lightness = 40.0\n";
    for (int i = 0; i < 100000; ++i) text += "x.";
    text += "y = 1\n";
    EXPECT_EQ(Preferences::from_text(text), Preferences{});
}

}  // namespace
