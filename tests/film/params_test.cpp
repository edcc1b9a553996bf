/*
 * Checks the film parameter record: what each stock starts with, what a change of stock resets,
 * how a grain seed is read and used, and how enumerations map to text keys. The record's defaults
 * depend on the stock, and with_stock moves from one set to another while it keeps most of the
 * user's settings. A seed goes from text through parse to a GrainSeed, and resolve then turns it
 * into a 32-bit number, with the photo's path where the seed asks for it. Enumeration values are
 * positions in their key lists, so the order of the keys matters as much as their spelling.
 */
#include "film/params.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace {

using film::params::FilmFormat;
using film::params::FilmParams;
using film::params::GrainSeed;
using film::stock::Stock;

// The iso parameter is a distance from speed 100 at 20 units a stop, not a speed: 800 is three
// stops up and gives 60, 50 is one stop down and gives -20.
TEST(FilmParamsDefaults, FollowTheBoxSpeedAndClassOfEveryStock) {
    for (Stock s : film::stock::ALL) {
        const FilmParams p = FilmParams::defaults_for(s);
        SCOPED_TRACE(std::string(film::stock::slug(s)));
        EXPECT_EQ(p.stock, s);
        // The expected value is computed in double and narrowed to float once at the end. The
        // comparison is exact, so the same sum done in float throughout could fail in the last
        // bit.
        EXPECT_EQ(p.iso, float(20.0 * std::log2(film::stock::box_speed(s) / 100.0)));
        EXPECT_EQ(p.grain_color, film::stock::is_monochrome(s) ? 0.0f : 45.0f);
        EXPECT_EQ(p.halation, s == Stock::CineStill800T ? 100.0f : 0.0f);
        EXPECT_EQ(p.output, film::params::Output::Scan);
        EXPECT_EQ(p.grade, 2);
        EXPECT_EQ(p.film_color, 100.0f);
        EXPECT_EQ(p.curve, 50.0f);
        EXPECT_EQ(p.format, FilmFormat::Mm35);
        EXPECT_EQ(p.grain_seed, GrainSeed::random());
    }
    // The loop takes its speeds from box_speed and would not notice a wrong one; these written-out
    // numbers do. For 64 the sum is 20 * log2(0.64) = -12.877.
    EXPECT_EQ(FilmParams::defaults_for(Stock::Kodachrome64).iso, -12.877124f);
    EXPECT_EQ(FilmParams::defaults_for(Stock::Velvia50).iso, -20.0f);
    EXPECT_NEAR(FilmParams::defaults_for(Stock::Vision250D).iso, 26.4386f, 1e-4);
    EXPECT_NEAR(FilmParams::defaults_for(Stock::OrthoPlus80).iso, -6.4386f, 1e-4);
    EXPECT_EQ(FilmParams::defaults_for(Stock::CineStill800T).iso, 60.0f);
}

// Halation counts as untouched when it equals the old stock's default, and only then moves to the
// new stock's default. 100 on CineStill800T becomes 0 on Portra400, but 70 is the user's own value
// and stays.
TEST(FilmParamsWithStock, ResetsHalationOnlyWhenItWasTheOldDefault) {
    struct Case {
        Stock from;
        float halation;
        Stock to;
        float expected;
    };
    const Case cases[] = {
        {Stock::CineStill800T, 100, Stock::Portra400, 0},
        {Stock::CineStill800T, 70, Stock::Portra400, 70},
        {Stock::Portra400, 0, Stock::CineStill800T, 100},
        {Stock::Portra400, 30, Stock::CineStill800T, 30},
    };
    for (const Case& c : cases) {
        FilmParams p = FilmParams::defaults_for(c.from);
        p.halation = c.halation;
        EXPECT_EQ(p.with_stock(c.to).halation, c.expected);
    }
}

TEST(FilmParamsWithStock, ResetsGrainIsoAndColourButKeepsTheRest) {
    FilmParams p = FilmParams::defaults_for(Stock::Portra400);
    p.iso = 90;
    p.grain_color = 10;
    p.amount = 80;
    p.push = 2;
    p.grain_seed = GrainSeed::of_number(7);
    p.toning = film::params::Toning::Sepia;
    const FilmParams q = p.with_stock(Stock::TriX400);
    EXPECT_EQ(q.stock, Stock::TriX400);
    // Unlike halation, iso and grain_color are replaced even when the user has set them: 90
    // becomes 20 * log2(400 / 100) = 40, and 10 becomes 0 because the new stock is monochrome.
    EXPECT_EQ(q.iso, 40.0f);
    EXPECT_EQ(q.grain_color, 0.0f);
    EXPECT_EQ(q.amount, 80.0f);
    EXPECT_EQ(q.push, 2);
    EXPECT_EQ(q.grain_seed, GrainSeed::of_number(7));
    EXPECT_EQ(q.toning, film::params::Toning::Sepia);
}

TEST(FilmParams, ComparesFloatsByValueSoNaNIsNeverEqual) {
    FilmParams a, b;
    EXPECT_EQ(a, b);
    // Both records hold the same NaN, so a bytewise comparison would call them equal. Code that
    // looks for changes with this operator sees one on every comparison while a NaN is present.
    a.shot_ev = b.shot_ev = std::nanf("");
    EXPECT_NE(a, b);
}

TEST(GrainSeedParse, AcceptsWordsAndThirtyTwoBitNumbers) {
    EXPECT_EQ(*GrainSeed::parse("random"), GrainSeed::random());
    EXPECT_EQ(*GrainSeed::parse("name"), GrainSeed::name());
    EXPECT_EQ(*GrainSeed::parse("+7"), GrainSeed::of_number(7));
    EXPECT_EQ(*GrainSeed::parse("0"), GrainSeed::of_number(0));
    EXPECT_EQ(*GrainSeed::parse("4294967295"), GrainSeed::of_number(4294967295u));
    // The limit applies to the value and not to the number of digits, so leading zeros are
    // accepted.
    EXPECT_EQ(*GrainSeed::parse("0004294967295"), GrainSeed::of_number(4294967295u));
}

TEST(GrainSeedParse, RefusesEverythingElseWithTheQuotedText) {
    // The first text is one above the 32-bit maximum. The last one does not fit in 64 bits either,
    // so a parser that let its running total wrap could take it for a valid number.
    for (const char* bad : {"4294967296", "-1", "+", "", "Random", "++1", "1.5", " 1", "99999999999999999999"}) {
        auto r = GrainSeed::parse(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error(), std::string("grain_seed: expected random, name or a whole number from 0 to 4294967295, got \"") +
                                 bad + "\"");
    }
    // The quotation mark, the backslash and the newline appear escaped in the message, which keeps
    // it on one line and shows where the quoted text ends.
    auto quoted = GrainSeed::parse("a\"b\\c\n");
    ASSERT_FALSE(quoted);
    EXPECT_NE(quoted.error().find(R"(got "a\"b\\c\n")"), std::string::npos) << quoted.error();
}

// The number takes part in the comparison only when the kind is a number; a leftover value in a
// random seed must not make two equal settings differ.
TEST(GrainSeed, EqualityIgnoresTheNumberOfOtherVariants) {
    EXPECT_EQ((GrainSeed{GrainSeed::Kind::Random, 3}), (GrainSeed{GrainSeed::Kind::Random, 9}));
    EXPECT_NE(GrainSeed::of_number(3), GrainSeed::of_number(9));
    EXPECT_NE(GrainSeed::name(), GrainSeed::random());
}

TEST(GrainSeedResolve, NameHashesTheFileStemWithFnv1a) {
    // Reference values of 32-bit FNV-1a.
    EXPECT_EQ(film::params::fnv1a(""), 2166136261u);
    // FNV-1a xors each byte into the hash before it multiplies; the older FNV-1 order gives other
    // values for these texts. With no bytes at all, the starting value 2166136261 comes back
    // unchanged.
    EXPECT_EQ(film::params::fnv1a("a"), 0xe40c292cu);
    EXPECT_EQ(film::params::fnv1a("foobar"), 0xbf9cf968u);

    const GrainSeed name = GrainSeed::name();
    using film::params::fnv1a;
    // Only the last extension is removed and the folder does not count, so a photo keeps its grain
    // when it is moved or saved in another format under the same name.
    EXPECT_EQ(name.resolve("/photos/IMG_01.final.jpg"), fnv1a("IMG_01.final"));
    EXPECT_EQ(name.resolve("IMG_01.final.jpg"), fnv1a("IMG_01.final"));
    // A dot at the start of a name does not begin an extension, so the whole name is hashed.
    EXPECT_EQ(name.resolve("/photos/.hidden"), fnv1a(".hidden"));
    EXPECT_EQ(name.resolve("/photos/noext"), fnv1a("noext"));
    EXPECT_EQ(name.resolve("/photos/dir/"), fnv1a("dir"));
    // Trailing slashes and a final single dot are dropped before the name is taken, which leaves
    // a.jpg and then its stem.
    EXPECT_EQ(name.resolve("/photos/a.jpg/."), fnv1a("a"));
    // These paths have no file name, so the empty text is hashed and they all share one seed.
    for (const char* none : {"", "/", "/photos/..", ".."}) EXPECT_EQ(name.resolve(none), 2166136261u) << none;
    EXPECT_EQ(GrainSeed::of_number(42).resolve("/x/y.jpg"), 42u);
}

TEST(Enumerations, ParseExactKeysAndTheListedAliasesOnly) {
    using namespace film::params;
    // The three medium sizes are aliases of a single value whose own key is medium, so the size
    // that was typed cannot be recovered afterwards.
    EXPECT_EQ(film_format_from_key("6x7"), FilmFormat::Medium);
    EXPECT_EQ(film_format_from_key("645"), FilmFormat::Medium);
    EXPECT_EQ(film_format_from_key("6x6"), FilmFormat::Medium);
    EXPECT_EQ(film_format_from_key("110"), FilmFormat::Pocket110);
    EXPECT_EQ(film_format_from_key("4x5"), FilmFormat::Large4x5);
    EXPECT_EQ(film_format_from_key("35MM"), std::nullopt);
    EXPECT_EQ(toning_from_key("sepia"), Toning::Sepia);
    EXPECT_EQ(toning_from_key("Sepia"), std::nullopt);
    EXPECT_EQ(toning_from_key("iron_blue"), Toning::IronBlue);
    EXPECT_EQ(from_key<PaperSurface>("pearl"), PaperSurface::Glossy);
    EXPECT_EQ(from_key<PrintDevelopment>("3.5"), PrintDevelopment::Min3_5);
    EXPECT_EQ(from_key<ChromaNr>("off"), ChromaNr::Off);
    // An alias belongs to one enumeration: pearl is known to PaperSurface and refused by Output.
    EXPECT_EQ(from_key<Output>("pearl"), std::nullopt);
    EXPECT_EQ(key(GrainCharacter::Smooth), "smooth");
    // A label key joins the type name and the value's text key, so renaming either one also
    // changes the label that is looked up.
    EXPECT_EQ(label_key(Output::Scan), "enums.Output.scan");
    EXPECT_EQ(label_key(Toning::IronBlue), "enums.Toning.iron_blue");
    // Every key parses back to its own value.
    for (std::size_t i = 0; i < keys<BwFilter>().size(); ++i)
        EXPECT_EQ(from_key<BwFilter>(keys<BwFilter>()[i]), static_cast<BwFilter>(i));
}

// Stored files and the GPU tables use the numeric values: the key order is fixed.
TEST(Enumerations, KeysInValueOrder) {
    using namespace film::params;
    auto listed = [](auto span) { return std::vector<std::string_view>(span.begin(), span.end()); };
    using V = std::vector<std::string_view>;
    // The parentheses around V are needed because the preprocessor would otherwise split the
    // macro's arguments at the commas inside the braces.
    EXPECT_EQ(listed(keys<Toning>()), (V{"none", "selenium", "sepia", "gold", "iron_blue"}));
    EXPECT_EQ(listed(keys<FilmFormat>()), (V{"110", "half", "35mm", "medium", "4x5"}));
    EXPECT_EQ(listed(keys<Output>()), (V{"print", "scan", "cinema"}));
    EXPECT_EQ(listed(keys<Scanner>()), (V{"none", "frontier", "noritsu"}));
    EXPECT_EQ(listed(keys<BwFilter>()), (V{"none", "yellow", "orange", "red", "green", "blue"}));
    EXPECT_EQ(listed(keys<PaperTone>()), (V{"cool", "neutral", "warm"}));
    EXPECT_EQ(listed(keys<PaperSurface>()), (V{"glossy", "matte"}));
    EXPECT_EQ(listed(keys<PaperSaturation>()), (V{"portrait", "normal", "vivid"}));
    EXPECT_EQ(listed(keys<ImageTone>()), (V{"cold", "neutral", "warm"}));
    EXPECT_EQ(listed(keys<PrintDevelopment>()), (V{"2", "3.5", "5", "7", "9"}));
    EXPECT_EQ(listed(keys<GrainCharacter>()), (V{"fine", "smooth", "coarse"}));
    EXPECT_EQ(listed(keys<ChromaNr>()), (V{"on", "off"}));
    EXPECT_EQ(int(Output::Cinema), 2);
    EXPECT_EQ(int(BwFilter::Blue), 5);
    // The value is the position in the list and not the minutes: key 5 is the third entry and
    // therefore 2.
    EXPECT_EQ(int(PrintDevelopment::Min5), 2);
    EXPECT_EQ(debug_name(Output::Print), "Print");
    EXPECT_EQ(debug_name(Output::Scan), "Scan");
    // The defaults of the record that are enumerations.
    const FilmParams d;
    EXPECT_EQ(d.surface, PaperSurface::Glossy);
    EXPECT_EQ(d.chroma_nr, ChromaNr::On);
    EXPECT_EQ(d.character, GrainCharacter::Fine);
    EXPECT_EQ(d.paper_tone, PaperTone::Neutral);
    EXPECT_EQ(d.paper_saturation, PaperSaturation::Normal);
    EXPECT_EQ(d.image_tone, ImageTone::Neutral);
    EXPECT_EQ(d.scanner, Scanner::None);
    EXPECT_EQ(d.print_development, PrintDevelopment::Min5);
    EXPECT_EQ(d.toning, Toning::None);
    EXPECT_EQ(d.toning2, Toning::None);
    EXPECT_EQ(d.filter, BwFilter::None);
    // The fourteen floats are compared as one array, so the two lists must keep the same order.
    EXPECT_EQ((std::array<float, 14>{d.amount, d.softness, d.fusion, d.shadows, d.mids, d.highlights, d.shot_ev,
                                     d.print_ev, d.bleach_bypass, d.toning_strength, d.toning2_strength,
                                     d.expired_years, d.scan_black, d.print_sharpness}),
              (std::array<float, 14>{50, 0, 100, 50, 50, 50, 0, 0, 0, 50, 50, 0, 50, 100}));
    EXPECT_EQ(d.push, 0);
}

// Lengths are in micrometres, so 36000 is 36 mm. All the medium aliases share one length: 645 and
// 6x7 both give 56000.
TEST(FilmFormat, FrameLongSides) {
    using film::params::frame_long_side_um;
    EXPECT_EQ(frame_long_side_um(FilmFormat::Pocket110), 17000.0f);
    EXPECT_EQ(frame_long_side_um(FilmFormat::Half), 24000.0f);
    EXPECT_EQ(frame_long_side_um(FilmFormat::Mm35), 36000.0f);
    EXPECT_EQ(frame_long_side_um(FilmFormat::Medium), 56000.0f);
    EXPECT_EQ(frame_long_side_um(FilmFormat::Large4x5), 120000.0f);
}

}  // namespace
