/*
 * Takes settings through the whole life of a style, captured, written as TOML text, parsed and
 * applied again, and pins the exact text, warnings and errors on the way. Parsing has two
 * outcomes: an error that yields no style at all, or a Parsed holding the style and its warnings.
 * Most checks go through parse_ok, which expects the first outcome not to occur, and many feed the
 * written text back in to show that nothing is lost. The later tests cover the helpers around that
 * path: shortening, key quoting, depth limits, file names and comparing a style with an edit.
 */
#include "style/style.hpp"

#include <gtest/gtest.h>

#include "film/params.hpp"
#include "style/fields.hpp"
#include "support/sandbox.hpp"

namespace {

using film::params::FilmParams;
using film::stock::Stock;
using namespace style;

// A failed parse is recorded but does not end the test, and the caller gets an empty Parsed.
// Callers that index the warnings therefore assert their number first.
Parsed parse_ok(std::string_view text) {
    auto r = Style::parse(text);
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    return r ? *r : Parsed{};
}

// The order is kept, so comparing the result pins the order of the warnings as well as their
// wording.
std::vector<std::string> texts(const std::vector<Warning>& warnings) {
    std::vector<std::string> out;
    for (const Warning& w : warnings) out.push_back(w.text());
    return out;
}

// An edit with every stored setting away from its default, deterministic per stock.
FilmParams unusual(Stock stock) {
    using namespace film::params;
    FilmParams p = FilmParams::defaults_for(stock);
    // The index shifts some values from stock to stock, so a round trip that mixed up stocks would
    // not pass by having equal numbers.
    float k = static_cast<float>(film::stock::index(stock));
    p.film_color = 12.5f + k;
    p.curve = 33.3f;
    p.halation = 7.0f + k;
    p.amount = 61.25f;
    // Values such as 26.1 and 0.1 have no exact float form, so the writer must give enough digits
    // for the same float to be read back.
    p.iso = 26.1f + k;
    p.softness = 0.1f;
    p.grain_color = 99.9f - k;
    p.fusion = 3.0f;
    p.shadows = 41.0f;
    p.mids = 58.5f;
    p.highlights = 100.0f;
    // The negative values here and in push check that the sign survives the text form.
    p.shot_ev = -1.7f;
    p.print_ev = 0.3f;
    p.bleach_bypass = 80.0f;
    p.toning_strength = 1.0f;
    p.toning2_strength = 2.0f;
    p.expired_years = 24.9f;
    p.scan_black = 0.0f;
    p.print_sharpness = 55.5f;
    p.surface = PaperSurface::Matte;
    p.chroma_nr = ChromaNr::Off;
    p.character = GrainCharacter::Coarse;
    p.paper_tone = PaperTone::Warm;
    p.paper_saturation = PaperSaturation::Vivid;
    p.image_tone = ImageTone::Cold;
    p.output = Output::Cinema;
    p.scanner = Scanner::Noritsu;
    p.format = FilmFormat::Large4x5;
    p.print_development = PrintDevelopment::Min3_5;
    p.toning = Toning::IronBlue;
    p.toning2 = Toning::Sepia;
    p.filter = BwFilter::Green;
    p.push = -1;
    p.grade = 5;
    return p;
}

TEST(StyleFile, CaptureWriteParseApplyReproducesEveryStoredFieldOnEveryStock) {
    for (Stock stock : film::stock::ALL) {
        FilmParams edit = unusual(stock);
        Style captured = Style::capture(edit, "Round trip", all_groups);
        Parsed back = parse_ok(captured.to_text());
        // The message may index the first warning because gtest evaluates it only when the
        // expectation fails, which is when the list is not empty.
        EXPECT_TRUE(back.warnings.empty()) << film::stock::slug(stock) << ": " << back.warnings[0].text();
        // Comparing the styles before applying separates a fault in writing or reading from one in
        // apply.
        EXPECT_EQ(back.style, captured) << captured.to_text();
        // Onto another stock's defaults: everything but the grain seed comes back.
        FilmParams applied = back.style.apply(FilmParams::defaults_for(Stock::Acros100));
        // The seed is no part of a style. Copying it lets one comparison of the whole struct cover
        // all the other fields, the stock included.
        applied.grain_seed = edit.grain_seed;
        EXPECT_EQ(applied, edit) << film::stock::slug(stock) << "\n" << captured.to_text();
    }
}

TEST(StyleFile, WriterOutputOfAFilmOnlyCapture) {
    // The spaces around the name must be trimmed and the repeated group must give one section, not
    // two.
    Style warm = Style::capture(FilmParams::defaults_for(Stock::Portra400), "  Warm ", std::vector{Group::Film, Group::Film});
    // A captured group is written in full, defaults included, so the style does not depend on what
    // it is later applied to. Whole floats appear without a decimal point: 100, not 100.0.
    EXPECT_EQ(warm.to_text(),
              "version = 1\n"
              "name = \"Warm\"\n"
              "app = \"Kavrik 0.8.0\"\n"
              "\n"
              "[film]\n"
              "stock = \"portra400\"\n"
              "film_color = 100\n"
              "curve = 50\n"
              "halation = 0\n"
              "expired_years = 0\n");
    EXPECT_EQ(warm.stock(), Stock::Portra400);
}

TEST(StyleFile, NameOnlyAndNotes) {
    // Neither a version nor a section is required, and leaving them out gives no warning. The
    // writer adds the version and app lines itself.
    Parsed soft = parse_ok("name = \"  Soft \"\n");
    EXPECT_EQ(soft.style.name, "Soft");
    EXPECT_TRUE(soft.style.groups.empty());
    EXPECT_TRUE(soft.warnings.empty());
    EXPECT_EQ(soft.style.to_text(), "version = 1\nname = \"Soft\"\napp = \"Kavrik 0.8.0\"\n");

    // Unlike the name, notes keep their outer spaces. The second parse shows that the line break
    // is escaped on writing and comes back as one.
    Parsed noted = parse_ok("name = \"N\"\nnotes = \"  two\\nlines \"\n");
    EXPECT_EQ(noted.style.notes, "  two\nlines ");
    EXPECT_EQ(parse_ok(noted.style.to_text()).style.notes, "  two\nlines ");
}

TEST(StyleFile, ErrorsThatStopReading) {
    // A name that is empty, not text, absent or only blanks counts as missing in each case. This
    // is an error and not a warning, even where the rest of the text is readable.
    for (std::string_view text : {"name = \"\"\n[film]\ncurve = 3\n", "name = 5\n", "[film]\ncurve = 3\n",
                                  "name = \" \t\"\n"}) {
        auto r = Style::parse(text);
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error().kind, Error::Kind::MissingName);
        EXPECT_EQ(r.error().message(), "the style has no name (name = \"…\")");
    }
    auto r = Style::parse("name = \"x\"\nnotes = \"a\"\n= 3\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Error::Kind::Syntax);
    EXPECT_TRUE(r.error().text.starts_with("line 3: ")) << r.error().text;
    EXPECT_TRUE(r.error().message().starts_with("not a readable style (line 3: ")) << r.error().message();

    // The message shows just the last part of the path. A path ending in \"..\" has no file name
    // to show, so the whole path stands in.
    EXPECT_EQ(Error::io("/x/y/Warm.kvstyle", "Permission denied").message(), "Warm.kvstyle: Permission denied");
    EXPECT_EQ(Error::io("/x/..", "gone").message(), "/x/..: gone");
    EXPECT_EQ(Error::not_found().message(), "the style no longer exists");
}

TEST(StyleFile, VersionNotesAndSectionWarnings) {
    Parsed newer = parse_ok("version = 2\nname = \"V\"\n[grain]\namount = 70\n");
    ASSERT_EQ(newer.warnings.size(), 1u);
    EXPECT_EQ(newer.warnings[0].text(), "Style from a newer version of Kavrik (format 2). Some settings may not apply.");
    // A newer version number only warns: the settings this reader knows are still applied.
    EXPECT_EQ(newer.style.apply(FilmParams::defaults_for(Stock::Portra400)).amount, 70.0f);

    // A bad version or note is dropped with a warning while the parse succeeds. The warning quotes
    // the entry as it would stand in the file, so the text \"1\" keeps its quotes and differs from
    // the number 1.
    EXPECT_EQ(texts(parse_ok("version = 0\nname = \"V\"\n").warnings),
              std::vector<std::string>{"“version = 0” isn’t valid (expected a whole number from 1): ignored."});
    EXPECT_EQ(texts(parse_ok("version = \"1\"\nname = \"V\"\nnotes = 3\n").warnings),
              (std::vector<std::string>{"“version = \"1\"” isn’t valid (expected a whole number from 1): ignored.",
                                        "“notes = 3” isn’t valid (expected text): ignored."}));

    Parsed film5 = parse_ok("name = \"F\"\nfilm = 5\n[print]\n");
    EXPECT_EQ(texts(film5.warnings),
              std::vector<std::string>{"“film = 5” isn’t valid (expected a section): ignored."});
    // A number where a section belongs does not make the film group stored, whereas a bare section
    // header is enough for print.
    EXPECT_EQ(film5.style.stored_groups(), std::vector<Group>{Group::Print});
    // The misplaced entry is still written back, ahead of the first section.
    EXPECT_EQ(film5.style.to_text(),
              "version = 1\nname = \"F\"\napp = \"Kavrik 0.8.0\"\nfilm = 5\n\n[print]\n");
    // An empty print section resets every print setting to the stock's defaults.
    FilmParams printed = FilmParams::defaults_for(Stock::TriX400);
    // All three fields belong to the print group, so applying the empty section must undo each of
    // them.
    printed.output = film::params::Output::Print;
    printed.grade = 4;
    printed.toning = film::params::Toning::Sepia;
    EXPECT_EQ(film5.style.apply(printed), FilmParams::defaults_for(Stock::TriX400));
}

TEST(StyleFile, UnknownEntriesAreReportedAndWrittenBack) {
    // Two kinds of leftovers are mixed here. The entries app, storage and focus pass without a
    // warning and their values are not written back; foo, the odd key, zeta and extra are each
    // reported and kept. The warnings list the entries inside a known section before those of the
    // top level.
    Parsed p = parse_ok("name = \"U\"\napp = 3\nzeta = [1, 2]\n[negative]\nstorage = 1\n[grain]\nfocus = 3\nfoo = 1\n\"odd key\" = \"x\"\n[extra]\na = 1\n");
    EXPECT_EQ(texts(p.warnings),
              (std::vector<std::string>{"Unknown setting “grain.foo”. Ignored.", "Unknown setting “grain.odd key”. Ignored.",
                                        "Unknown setting “zeta”. Ignored.", "Unknown setting “extra”. Ignored."}));
    // Unknown entries keep the file's own order, not the reader's sorted one.
    Parsed rev = parse_ok("name = \"R\"\nzz = 1\naa = 2\n[grain]\nzoo = 1\nabc = 2\n[zsec]\nb = 1\na = 2\n[asec]\nx = 1\n");
    // Top-level entries must come before the first header, since TOML would otherwise read them as
    // part of that section.
    EXPECT_EQ(rev.style.to_text(),
              "version = 1\nname = \"R\"\napp = \"Kavrik 0.8.0\"\nzz = 1\naa = 2\n\n[grain]\nzoo = 1\nabc = 2\n"
              "\n[zsec]\nb = 1\na = 2\n\n[asec]\nx = 1\n");
    std::string text = p.style.to_text();
    // The negative section keeps its header although its one entry is dropped, so the group still
    // counts as stored.
    EXPECT_NE(text.find("app = \"Kavrik 0.8.0\"\nzeta = [ 1, 2 ]\n\n[negative]\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("storage"), std::string::npos) << text;
    EXPECT_EQ(text.find("focus"), std::string::npos) << text;
    EXPECT_NE(text.find("[grain]\nfoo = 1\n\"odd key\" = \"x\"\n\n[extra]\na = 1\n"), std::string::npos) << text;
    // Reading the written text again must give an equal style, so repeated saving loses no unknown
    // entries.
    EXPECT_EQ(parse_ok(text).style, p.style);
}

TEST(StyleFile, ShownShortensLongTextsByCharacters) {
    std::string key(45, 'k');
    Parsed p = parse_ok("name = \"S\"\n[grain]\n" + key + " = 1\n");
    ASSERT_EQ(p.warnings.size(), 1u);
    // The limit of 40 characters covers the whole path: \"grain.\" takes 6, which leaves 34 of the
    // 45 letters before the ellipsis.
    EXPECT_EQ(p.warnings[0].key, "grain." + std::string(34, 'k') + "…");
    std::string accents;
    // Each of these letters takes two bytes in UTF-8, so a cut by bytes would keep half as many.
    // Forty letters, 80 bytes, fit exactly and get no ellipsis; the forty-first brings it on.
    for (int i = 0; i < 41; ++i) accents += "é";
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += "é";
    EXPECT_EQ(shown(accents), forty + "…");
    EXPECT_EQ(shown(forty), forty);
}

TEST(StyleFile, LineQuotesKeysThatAreNotBare) {
    // Letters, digits, hyphen and underscore need no quotes in a TOML key. An empty key does, or
    // the line would start with the equals sign.
    EXPECT_EQ(line("a-b_C9", Value(1)), "a-b_C9 = 1\n");
    EXPECT_EQ(line("", Value(true)), "\"\" = true\n");
    // The bytes C2 85 are one character, the control U+0085, and are escaped as such, while the
    // accented letter after them stays as it is. Escaping has to work on characters, not on bytes.
    EXPECT_EQ(line("a b\"\\\x01\xc2\x85é", Value("x")), "\"a b\\\"\\\\\\u0001\\u0085é\" = \"x\"\n");
}

// Found by the style fuzz target: an unrecognised key with a capital accented
// letter (É is C3 89) had its second byte escaped as a control character,
// so the written file no longer read.
TEST(StyleFile, KeysWithAnyLettersAreWrittenBackReadable) {
    Parsed p = parse_ok(testing_support::read_file(std::filesystem::path(KAVRIK_TEST_DATA) /
                                                   "style/keys-with-capital-accents.kvstyle"));
    const std::string text = p.style.to_text();
    // The second bytes of these capitals, 89, 99 and 80, fall in the range 80 to 9F, which holds
    // control characters only when read as code points of their own.
    EXPECT_NE(text.find("\"\xc3\x89lan \xc3\xa0 la carte\" = 1\n"), std::string::npos) << text;
    // The literal is split after \\x99 because the letters b and e would otherwise be taken as
    // further hex digits of the escape.
    EXPECT_NE(text.find("[\"\xc3\x99" "ber\"]\n\"\xc3\x80\" = 2\n"), std::string::npos) << text;
    EXPECT_EQ(parse_ok(text).style, p.style);
}

TEST(StyleFile, DeepKeyPathsAreMeasuredOutsideStringsAndComments) {
    // A key with n dots lies n tables deep. This one has MAX_KEY_DEPTH + 1 dots, one too many;
    // dropping its first two characters below brings it exactly to the limit, which is allowed.
    const std::string deep = std::string("a") + [] {
        std::string t;
        for (std::size_t i = 0; i < MAX_KEY_DEPTH + 1; ++i) t += ".a";
        return t;
    }();
    const std::string fits = deep.substr(2);  // one dot fewer
    struct Case {
        const char* name;
        std::string text;
        // The line, counted from 1, on which the first entry with a too deep key starts, or
        // nothing if all keys fit.
        std::optional<std::size_t> line;
    };
    const std::vector<Case> cases = {
        {"a key that fits", fits + " = 1\n", std::nullopt},
        {"a key one table deeper", "name = \"x\"\n" + deep + " = 1\n", 2},
        {"a header", "x = 1\n\n[" + deep + "]\n", 3},
        {"an inline table's keys", "x = { a = 1, " + deep + " = 2 }\n", 1},
        {"after an empty inline table", "x = {}\ny = 2\n" + deep + " = 3\n", 3},
        {"dots in a quoted key", "\"" + deep + "\" = 1\n", std::nullopt},
        {"dots in values", "x = \"" + deep + "\"\ny = [" + [] {
             // With the last number this makes 101 decimal points, more than the limit, so
             // counting them as key dots would fail the case.
             std::string t;
             for (int i = 0; i < 100; ++i) t += "1.5, ";
             return t;
         }() + "2.5]\nz = 1979-05-27T07:32:00.999Z\n", std::nullopt},
        {"dots in a comment", "# " + deep + "\nx = 1\n", std::nullopt},
        {"a multi-line string", "x = \"\"\"\n" + deep + " = 1\n\"\"\"\n" + deep + " = 2\n", 4},
        {"a literal string with a quote", "x = 'a\"b'\n" + deep + " = 1\n", 2},
        {"an array over lines", "x = [\n  { a = 1 },\n  { " + deep + " = 2 },\n]\n", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(deep_keys_line(c.text), c.line) << c.name;
}

// Found by the style fuzz target: a section entry under a 300-table dotted key
// was written back as 300 nested inline tables, which no reader takes. A few
// kilobytes more of the same made the TOML reader overflow the stack: such
// texts are refused before it sees them.
TEST(StyleFile, DeeplyNestedKeysAndValuesAreRefusedAsUnreadable) {
    auto found = Style::parse(testing_support::read_file(std::filesystem::path(KAVRIK_TEST_DATA) /
                                                         "style/dotted-key-300-deep.kvstyle"));
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().kind, Error::Kind::Syntax);
    EXPECT_EQ(found.error().text, "line 7: keys nested more than 64 tables deep");

    // The long key is the second line, and the error must name that line rather than the process
    // running out of stack.
    std::string huge = "name = \"Deep\"\n";
    for (int i = 0; i < 200000; ++i) huge += "a.";
    huge += "b = 1\n";
    auto crash = Style::parse(huge);
    ASSERT_FALSE(crash);
    EXPECT_EQ(crash.error().text, "line 2: keys nested more than 64 tables deep");

    // Within the key limit, but too deep to write back inline.
    std::string values = "name = \"V\"\n[grain]\n";
    // The dotted key has 60 dots, within the limit of 64, and the inline tables add no dots.
    // Together they nest 60 + 140 = 200 deep, past the separate limit of 192 for values.
    for (int i = 0; i < 60; ++i) values += "a.";
    values += "b = ";
    for (int i = 0; i < 140; ++i) values += "{ c = ";
    values += "1";
    for (int i = 0; i < 140; ++i) values += " }";
    values += "\n";
    auto deep = Style::parse(values);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().text, "line 3: values nested more than 192 deep");
}

TEST(StyleFile, IsStyleFile) {
    struct Case {
        const char* path;
        bool style;
    };
    // The extension is matched without regard to case and only the last one counts. Something must
    // stand before it, so a file named just \".kvstyle\" is not a style.
    for (Case c : {Case{"Warm.kvstyle", true}, {"/a/Warm.KVStyle", true}, {".kvstyle", false}, {"Warm", false},
                   {"Warm.kvstyle.bak", false}, {"..", false}, {"dir/", false}, {"a.b.kvstyle", true},
                   {"Warm.kvstyl", false}})
        EXPECT_EQ(is_style_file(c.path), c.style) << c.path;
}

TEST(StyleCompare, ChangedGroupsSettingsAndModifiedGroups) {
    FilmParams p = FilmParams::defaults_for(Stock::Gold200);
    // A changed seed alone must not mark the edit as changed, since styles do not hold it.
    p.grain_seed = film::params::GrainSeed::of_number(3);
    EXPECT_TRUE(changed_groups(p).empty());
    EXPECT_TRUE(changed_settings(p).empty());
    p.amount = 25;
    p.softness = 12.5f;
    p.output = film::params::Output::Print;
    // The groups come in a fixed order, not the order of the edits: print is first although amount
    // was set before output. The settings follow the same order.
    EXPECT_EQ(changed_groups(p), (std::vector<Group>{Group::Print, Group::Grain}));
    EXPECT_EQ(changed_settings(p), (std::vector<std::pair<std::string, std::string>>{
                                       {"output", "print"}, {"amount", "25"}, {"softness", "12.5"}}));

    // Only grain is captured, so the print output that also differs from the defaults is left out
    // of later comparisons.
    Style s = Style::capture(p, "Mod", std::vector{Group::Grain});
    EXPECT_TRUE(s.modified_groups(p).empty());
    FilmParams moved = p;
    moved.mids = 10;
    moved.output = film::params::Output::Scan;  // not a stored group
    EXPECT_EQ(s.modified_groups(moved), std::vector<Group>{Group::Grain});
    // Recapturing keeps the name and the choice of groups and takes fresh values from the edit,
    // which is why nothing counts as modified afterwards.
    Style again = s.recaptured(moved);
    EXPECT_EQ(again.name, "Mod");
    EXPECT_EQ(again.stored_groups(), std::vector<Group>{Group::Grain});
    EXPECT_TRUE(again.modified_groups(moved).empty());
}

TEST(StyleCompare, StockOfAStyle) {
    // The stock must match its slug exactly, capitals included. A style with an unknown stock
    // still parses, but has none to report.
    EXPECT_EQ(parse_ok("name = \"a\"\n[film]\nstock = \"trix400\"\n").style.stock(), Stock::TriX400);
    EXPECT_EQ(parse_ok("name = \"a\"\n[film]\nstock = \"Trix400\"\n").style.stock(), std::nullopt);
    EXPECT_EQ(parse_ok("name = \"a\"\n[grain]\n").style.stock(), std::nullopt);
}

}  // namespace
