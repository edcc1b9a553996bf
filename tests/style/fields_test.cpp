/*
 * Checks how the text of a style turns into film settings and back. A test body goes through
 * `read`, which parses it, applies the style onto a stock's defaults and keeps the resulting
 * settings, the warnings as text and the style itself. A test that needs a different starting
 * point parses and applies by hand, since an applied style depends on the settings it lands on.
 * The capture test runs the other way, from settings to the tables of a group.
 */
#include "style/fields.hpp"

#include <gtest/gtest.h>

#include "film/params.hpp"

namespace {

using film::params::FilmParams;
using film::stock::Stock;
using namespace style;

// Keeps copies of the results, so a test can compare the value, the message and the rewritten text
// of one parse. After a failed parse it stays as default-constructed.
struct Read {
    FilmParams params;
    std::vector<std::string> warnings;
    Style style;
};

// Parses a file and applies it onto the defaults of `base`.
Read read(std::string_view body, Stock base = Stock::Portra400) {
    // The name line comes first because a style without a name is refused. It also stands before
    // any section header, where it still belongs to the top level.
    auto parsed = Style::parse(std::string("name = \"t\"\n") + std::string(body));
    // EXPECT rather than ASSERT, since ASSERT returns without a value and this function has to
    // return one. The early return below then keeps the failed result from being dereferenced.
    EXPECT_TRUE(parsed);
    Read out;
    if (!parsed) return out;
    for (const Warning& w : parsed->warnings) out.warnings.push_back(w.text());
    out.style = parsed->style;
    out.params = parsed->style.apply(FilmParams::defaults_for(base));
    return out;
}

// The file holds a film speed, the setting a slider position. The checked points fit 20 units per
// doubling: 400 is 40, three doublings up 3200 is 100, three halvings down 50 is -20.
TEST(StyleFields, IsoIsWrittenAndReadAsASpeed) {
    Read r = read("[grain]\niso = 400\n");
    EXPECT_EQ(r.params.iso, 40.0f);
    EXPECT_TRUE(r.warnings.empty());

    // The limit applies to the speed, and the warning quotes speeds as the user wrote them, not
    // slider positions: 6400 becomes 3200, stored as 100.
    r = read("[grain]\niso = 6400\n");
    EXPECT_EQ(r.params.iso, 100.0f);
    EXPECT_EQ(r.warnings, std::vector<std::string>{"“grain.iso = 6400” is out of range. Using 3200."});
    r = read("[grain]\niso = 25\n");
    EXPECT_EQ(r.params.iso, -20.0f);
    EXPECT_EQ(r.warnings, std::vector<std::string>{"“grain.iso = 25” is out of range. Using 50."});

    EXPECT_EQ(fields::write(fields::Scale::Iso, 40.0f), Value(400));
    // With the spacing above, 250 lies near 26.4 on the slider, so writing has to come back to a
    // whole speed and not to something like 249.99.
    EXPECT_EQ(fields::write(fields::Scale::Iso, film::params::default_iso(Stock::Vision250D)), Value(250));
    EXPECT_EQ(fields::write(fields::Scale::Plain, 12.5f), Value(12.5));
    EXPECT_EQ(fields::write(fields::Scale::Plain, 100.0f), Value(100));
}

TEST(StyleFields, TableFormOfASlider) {
    struct Case {
        const char* body;
        // A pointer to member lets a single loop check a different setting in each row.
        float FilmParams::*field;
        float expected;
    };
    // `enabled = false` wins over a value beside it: halation 60 reads as 0. The switched-off
    // result belongs to the setting, so it is 50 for scan_black and 40, the stock's own speed, for
    // iso. A table with only `value` counts as enabled.
    const Case cases[] = {
        {"[film]\nhalation = { value = 60, enabled = false }\n", &FilmParams::halation, 0.0f},
        {"[print]\nscan_black = { enabled = false }\n", &FilmParams::scan_black, 50.0f},
        {"[grain]\niso = { enabled = false }\n", &FilmParams::iso, 40.0f},
        {"[film]\ncurve = { value = 30 }\n", &FilmParams::curve, 30.0f},
        {"[grain]\namount = { value = 40, note = \"x\" }\n", &FilmParams::amount, 40.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.body).params.*c.field, c.expected) << c.body;

    // With the film moved to kodachrome64 first, a switched-off ISO takes its box speed.
    EXPECT_EQ(read("[film]\nstock = \"kodachrome64\"\n[grain]\niso = { enabled = false }\n").params.iso,
              film::params::default_iso(Stock::Kodachrome64));

    // An unknown key inside the table is reported but must survive rewriting, or saving a style
    // would drop what the user put there. The search text starts with a line break, so it matches
    // only a whole line.
    Read noted = read("[grain]\namount = { value = 40, note = \"x\" }\n");
    EXPECT_EQ(noted.warnings, std::vector<std::string>{"Unknown setting “grain.amount.note”. Ignored."});
    EXPECT_NE(noted.style.to_text().find("\namount = { value = 40, note = \"x\" }\n"), std::string::npos)
        << noted.style.to_text();

    // Each faulty member gets its own warning with its full dotted key, and the number 1 is not
    // taken for true.
    Read bad = read("[grain]\namount = { value = \"a\", enabled = 1 }\n");
    EXPECT_EQ(bad.warnings, (std::vector<std::string>{
                                "“grain.amount.value = \"a\"” isn’t valid (expected a number): using the default.",
                                "“grain.amount.enabled = 1” isn’t valid (expected true or false): using the default."}));
}

TEST(StyleFields, FallbacksAndFormerKeys) {
    Read r = read("[grain]\namount = \"high\"\n");
    EXPECT_EQ(r.params.amount, 50.0f);
    EXPECT_EQ(r.warnings, std::vector<std::string>{
                              "“grain.amount = \"high\"” isn’t valid (expected a number or { value = …, enabled = "
                              "false }): using the default."});

    // A section without a key: the stock's default, or curve's implied 100.
    FilmParams changed = FilmParams::defaults_for(Stock::Portra400);
    // Both values differ from what the empty sections should give, so a setting that was merely
    // left alone would show up as 90 or 10.
    changed.amount = 90;
    changed.curve = 10;
    auto parsed = Style::parse("name = \"t\"\n[grain]\n[film]\n");
    ASSERT_TRUE(parsed);
    FilmParams applied = parsed->style.apply(changed);
    EXPECT_EQ(applied.amount, 50.0f);
    EXPECT_EQ(applied.curve, 100.0f);

    // Former keys are read without a warning and come out under their current names when the style
    // is written again.
    r = read("[grain]\nintensity = 80\ncolor = 20\n");
    EXPECT_EQ(r.params.amount, 80.0f);
    EXPECT_EQ(r.params.grain_color, 20.0f);
    EXPECT_TRUE(r.warnings.empty());
    std::string text = r.style.to_text();
    EXPECT_NE(text.find("amount = 80\n"), std::string::npos);
    EXPECT_NE(text.find("grain_color = 20\n"), std::string::npos);
    EXPECT_EQ(text.find("intensity"), std::string::npos);

    // With both spellings present the current key wins, and the former one disappears from the
    // text without a warning.
    r = read("[grain]\namount = 30\nintensity = 80\n");
    EXPECT_EQ(r.params.amount, 30.0f);
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.style.to_text().find("intensity"), std::string::npos);

    // The warning names the key as it stands in the file, so the user can find it there.
    r = read("[grain]\nintensity = 150\n");
    EXPECT_EQ(r.warnings, std::vector<std::string>{"“grain.intensity = 150” is out of range. Using 100."});
}

TEST(StyleFields, WholeNumbersAndChoices) {
    // A float with no fraction counts as a whole number, while 2.5 below is refused rather than
    // rounded.
    Read r = read("[print]\ngrade = 2.0\n");
    EXPECT_EQ(r.params.grade, 2);
    EXPECT_TRUE(r.warnings.empty());
    for (const char* bad : {"grade = 2.5", "grade = \"normal\"", "grade = true"}) {
        FilmParams base = FilmParams::defaults_for(Stock::Portra400);
        r = read(std::string("[print]\n") + bad + "\n");
        EXPECT_EQ(r.params.grade, base.grade) << bad;
        // ASSERT, because the next line indexes the first warning.
        ASSERT_EQ(r.warnings.size(), 1u) << bad;
        EXPECT_NE(r.warnings[0].find("(expected a whole number): using the default."), std::string::npos) << r.warnings[0];
    }
    r = read("[negative]\npush = 7\n");
    EXPECT_EQ(r.params.push, 3);
    EXPECT_EQ(r.warnings, std::vector<std::string>{"“negative.push = 7” is out of range. Using 3."});
    // 1e300 does not fit an integer, and converting such a double is undefined in C++. The limit
    // therefore has to be applied before the conversion.
    r = read("[negative]\npush = 1e300\n");
    EXPECT_EQ(r.params.push, 3);

    // "1" and "pearl" are accepted as other spellings of a choice. The comparison with a single
    // warning also proves that these two stay silent.
    r = read("[grain]\ncharacter = \"1\"\n[print]\nsurface = \"pearl\"\noutput = \"TV\"\n");
    EXPECT_EQ(r.params.character, film::params::GrainCharacter::Smooth);
    EXPECT_EQ(r.params.surface, film::params::PaperSurface::Glossy);
    EXPECT_EQ(r.params.output, film::params::Output::Scan);
    EXPECT_EQ(r.warnings, std::vector<std::string>{
                              "“print.output = \"TV\"” isn’t valid (expected one of: print, scan, cinema): using the "
                              "default."});
    // A bad value costs only its own key: format is still read after shot_ev was refused.
    r = read("[negative]\nshot_ev = \"x\"\nformat = \"6x7\"\n");
    EXPECT_EQ(r.params.format, film::params::FilmFormat::Medium);
    EXPECT_EQ(r.warnings,
              std::vector<std::string>{"“negative.shot_ev = \"x\"” isn’t valid (expected a number): using the default."});
}

TEST(StyleFields, StockChoiceMovesIsoAndGrainColourOnlyWhenAtDefault) {
    // Choices are matched with their case, so "Portra400" is refused although "portra400" is in
    // the list.
    Read r = read("[film]\nstock = \"Portra400\"\n");
    EXPECT_EQ(r.params.stock, Stock::Portra400);
    EXPECT_EQ(r.warnings, std::vector<std::string>{
                              "“film.stock = \"Portra400\"” isn’t valid (expected one of: ravev, cinestill800t, "
                              "pro400h, ektar100, gold200, portra400, vision250d, velvia50, kodachrome64, acros100, "
                              "hp5plus400, orthoplus80, doublex5222, tmax400, trix400): keeping the current film."});
    // The base is Portra400 too, so the applied stock alone would not show the refusal. The style
    // itself must hold no stock.
    EXPECT_EQ(r.style.stock(), std::nullopt);

    auto parsed = Style::parse("name = \"t\"\n[film]\nstock = \"trix400\"\n");
    ASSERT_TRUE(parsed);
    // Only the film group is applied: iso and grain colour are not overwritten by a grain section.
    FilmParams p = FilmParams::defaults_for(Stock::Portra400);
    FilmParams moved = parsed->style.apply(p);
    EXPECT_EQ(moved.stock, Stock::TriX400);
    EXPECT_EQ(moved.iso, 40.0f);
    EXPECT_EQ(moved.grain_color, 0.0f);
    // Now both values are off the film's defaults, so they count as chosen and survive the same
    // change of film.
    p.grain_color = 30;
    p.iso = 10;
    moved = parsed->style.apply(p);
    EXPECT_EQ(moved.grain_color, 30.0f);
    EXPECT_EQ(moved.iso, 10.0f);
}

TEST(StyleFields, CaptureBeginsWithTheStockAndSkipsTheSeed) {
    FilmParams p = FilmParams::defaults_for(Stock::Ektar100);
    Table film = fields::capture_group(Group::Film, p);
    // Guards the access to the first entry below, where the position of `stock` is checked and not
    // just its presence.
    ASSERT_FALSE(film.entries.empty());
    EXPECT_EQ(film.entries[0].first, "stock");
    Table grain = fields::capture_group(Group::Grain, p);
    // The counts are exact, so a setting added to a group or taken out of it has to be reflected
    // here.
    EXPECT_EQ(grain.size(), 9u);
    EXPECT_FALSE(grain.contains("grain_seed"));
    // Capturing converts to the speed as well: the table holds 100, not the slider position.
    EXPECT_EQ(*grain.find("iso"), Value(100));
    EXPECT_EQ(fields::capture_group(Group::Print, p).size(), 17u);
    EXPECT_EQ(fields::capture_group(Group::Negative, p).size(), 4u);
}

}  // namespace
