/*
 * Pins the settings table row by row and the ways a value gets into FilmParams. A key goes through
 * find to a Spec, whose set parses the text, clamps or rounds it and stores it through the
 * accessors held in its kind; settings::set adds the handling of retired and unknown keys. The
 * tests check the lookup, the shape of the rows, the labels, the accessors, the parsing and
 * finally the predicates that say when a setting applies. Most start from the defaults of a stock
 * and compare whole records, so a stray write to another field shows up. The label test also
 * changes the current i18n language.
 */
#include "settings/settings.hpp"

#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "film/params.hpp"
#include "i18n/i18n.hpp"

namespace {

using film::params::FilmParams;
using film::stock::Stock;
using namespace settings;

TEST(SettingsTable, EveryKeyAndAliasReachesItsOwnRowAndNoNameRepeats) {
    ASSERT_EQ(table::rows.size(), 35u);
    // One set holds keys and aliases together, so an alias that equals another row's key fails
    // just like a repeated key.
    std::set<std::string_view> names;
    for (const Spec& spec : table::rows) {
        EXPECT_TRUE(names.insert(spec.key).second) << spec.key;
        // Compares addresses, not contents: find has to return the row inside the table, and the
        // named constants such as table::SURFACE have to be those same rows.
        EXPECT_EQ(find(spec.key), &spec);
        for (std::string_view alias : spec.aliases) {
            EXPECT_TRUE(names.insert(alias).second) << alias;
            EXPECT_EQ(find(alias), &spec);
        }
    }
    EXPECT_EQ(find("expired"), &table::EXPIRED_YEARS);
    EXPECT_EQ(find("paper"), &table::SURFACE);
    EXPECT_EQ(&table::TONING2_STRENGTH, &table::rows[34]);
    // Lookup is exact: no case folding and no trimming. The retired keys storage and focus have no
    // row either, though settings::set accepts them.
    for (std::string_view miss : {"Surface", " surface", "storage", "focus", ""}) EXPECT_EQ(find(miss), nullptr) << miss;
    // A retired key still has a predicate, always, while an unknown one gives an empty optional.
    // Callers can tell the two apart here although find returns null for both.
    ASSERT_TRUE(applies_to("storage").has_value());
    EXPECT_EQ(*applies_to("storage"), &applies::always);
    EXPECT_FALSE(applies_to("nope").has_value());
}

// The table is a contract shared by the window, the style files, the
// command line and the agent tools: pin every row's shape and behaviour.
std::string shape(const Spec& spec) {
    // std::visit needs a call operator for each alternative of kind, so a new kind stops the build
    // until it is described here.
    struct Visitor {
        std::string operator()(const Slider& s) const {
            // Indexed by the numeric value of read_out, so the words must stand in the order of
            // the enumerators and a new enumerator needs a new word.
            const char* read_out[] = {"plain", "percent", "signed", "multiplier"};
            return fmt::format("slider {}{}", read_out[static_cast<int>(s.read_out)], s.iso_scale ? " iso" : "");
        }
        std::string operator()(const Number& n) const {
            return fmt::format("number {}..{}", plain_number(n.min), plain_number(n.max));
        }
        std::string operator()(const Int& i) const {
            std::string out = fmt::format("int {}..{}", i.min, i.max);
            for (const IntName& n : i.names) out += fmt::format(" {}={}", n.word, n.value);
            return out;
        }
        std::string operator()(const Enum& e) const { return fmt::format("enum {}", e.type_name); }
        std::string operator()(const Seed&) const { return "seed"; }
    };
    return std::visit(Visitor{}, spec.kind);
}

TEST(SettingsTable, EveryRowHasItsGroupKindPredicateAndRoles) {
    using style::Group;
    using M = InStyle::Mode;
    using D = DefaultRole;
    // The expected side of one table row. An empty alias or former means that the row has none,
    // and applies is compared as a function pointer, so another predicate with the same result
    // would not pass.
    struct Row {
        const char* key;
        const char* alias;
        Group group;
        const char* shape;
        Applies applies;
        M in_style;
        const char* former;
        bool late;
        D role;
    };
    // The order is part of the check: entry i is compared with table row i, so a row that is added
    // or moved in the table has to be added or moved here too.
    const Row rows[] = {
        {"film_color", "", Group::Film, "slider percent", applies::film, M::Kept, "", false, D::Saved},
        {"curve", "", Group::Film, "slider percent", applies::film, M::Implied, "", false, D::Saved},
        {"halation", "", Group::Film, "slider percent", applies::film, M::Kept, "", false, D::Stock},
        {"expired_years", "expired", Group::Film, "number 0..25", applies::film, M::Kept, "", false, D::Stock},
        {"format", "", Group::Negative, "enum FilmFormat", applies::always, M::Kept, "", false, D::Saved},
        {"filter", "", Group::Negative, "enum BwFilter", applies::monochrome, M::Kept, "", false, D::Stock},
        {"shot_ev", "", Group::Negative, "number -2..3", applies::film, M::Kept, "", false, D::Stock},
        {"push", "", Group::Negative, "int -1..3", applies::film, M::Kept, "", false, D::Stock},
        {"character", "", Group::Grain, "enum GrainCharacter", applies::always, M::Kept, "", false, D::Saved},
        {"amount", "", Group::Grain, "slider multiplier", applies::always, M::Kept, "intensity", false, D::Saved},
        {"iso", "", Group::Grain, "slider plain iso", applies::always, M::Kept, "", false, D::Conditional},
        {"softness", "", Group::Grain, "slider percent", applies::always, M::Kept, "", false, D::Saved},
        {"grain_color", "", Group::Grain, "slider percent", applies::colour, M::Kept, "color", false,
         D::Conditional},
        {"fusion", "", Group::Grain, "slider percent", applies::always, M::Kept, "", false, D::Saved},
        {"highlights", "", Group::Grain, "slider signed", applies::always, M::Kept, "", false, D::Saved},
        {"mids", "", Group::Grain, "slider signed", applies::always, M::Kept, "", false, D::Saved},
        {"shadows", "", Group::Grain, "slider signed", applies::always, M::Kept, "", false, D::Saved},
        {"grain_seed", "", Group::Grain, "seed", applies::always, M::Never, "", false, D::Stock},
        {"output", "", Group::Print, "enum Output", applies::print, M::Kept, "", false, D::Saved},
        {"scanner", "", Group::Print, "enum Scanner", applies::scanned, M::Kept, "", true, D::Saved},
        {"scan_black", "", Group::Print, "slider signed", applies::scan_any, M::Kept, "", false, D::Stock},
        {"chroma_nr", "", Group::Print, "enum ChromaNr", applies::scanned_colour, M::Kept, "", true, D::Saved},
        {"grade", "", Group::Print, "int 0..5 soft=1 normal=2 hard=3", applies::graded, M::Kept, "", false,
         D::Saved},
        {"print_development", "", Group::Print, "enum PrintDevelopment", applies::cinema_mono, M::Kept, "", true,
         D::Saved},
        {"print_ev", "", Group::Print, "number -1..1", applies::print, M::Kept, "", false, D::Stock},
        {"bleach_bypass", "", Group::Print, "slider percent", applies::cinema_colour, M::Kept, "", true, D::Stock},
        {"surface", "paper", Group::Print, "enum PaperSurface", applies::printed, M::Kept, "", false, D::Saved},
        {"print_sharpness", "", Group::Print, "slider percent", applies::printed, M::Kept, "", true, D::Stock},
        {"paper_tone", "", Group::Print, "enum PaperTone", applies::printed, M::Kept, "", false, D::Saved},
        {"paper_saturation", "", Group::Print, "enum PaperSaturation", applies::printed_colour, M::Kept, "",
         false, D::Stock},
        {"image_tone", "", Group::Print, "enum ImageTone", applies::printed_mono, M::Kept, "", false, D::Stock},
        {"toning", "", Group::Print, "enum Toning", applies::tonable, M::Kept, "", false, D::Stock},
        {"toning_strength", "", Group::Print, "slider percent", applies::toned, M::Kept, "", true, D::Stock},
        {"toning2", "", Group::Print, "enum Toning", applies::toned, M::Kept, "", true, D::Stock},
        {"toning2_strength", "", Group::Print, "slider percent", applies::toned2, M::Kept, "", true, D::Stock},
    };
    // Has to stop the test on a mismatch, because the loop uses one index for both arrays and
    // would run past the shorter table.
    ASSERT_EQ(std::size(rows), table::rows.size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& want = rows[i];
        const Spec& got = table::rows[i];
        EXPECT_EQ(got.key, want.key) << i;
        // Only the first alias is compared, and the next check limits the list to one; together
        // they cover the whole list.
        EXPECT_EQ(got.aliases.empty() ? "" : got.aliases[0], std::string_view(want.alias)) << want.key;
        EXPECT_LE(got.aliases.size(), 1u) << want.key;
        EXPECT_EQ(got.group, want.group) << want.key;
        EXPECT_EQ(shape(got), want.shape) << want.key;
        EXPECT_EQ(got.applies, want.applies) << want.key;
        EXPECT_EQ(got.in_style.mode, want.in_style) << want.key;
        EXPECT_EQ(got.former_keys.empty() ? "" : got.former_keys[0], std::string_view(want.former)) << want.key;
        EXPECT_EQ(got.late, want.late) << want.key;
        EXPECT_EQ(got.default_role, want.role) << want.key;
        EXPECT_FALSE(got.about.empty()) << want.key;
        EXPECT_TRUE(got.about.ends_with(".")) << want.key;
    }
    // CURVE is the one row with mode Implied in the list above, so its implied value is checked by
    // itself.
    EXPECT_EQ(table::CURVE.in_style.implied, 100.0f);
}

// Every choice word has a label in both catalogs, and the English ones read as the window shows them.
TEST(SettingsTable, EveryChoiceWordHasALabel) {
    // English comes last on purpose: set_language stays in force after the loop, and the texts
    // checked below are the English ones.
    for (i18n::Lang lang : {i18n::Lang::Spanish, i18n::Lang::English}) {
        i18n::set_language(lang);
        for (const Spec& spec : table::rows) {
            const auto* e = std::get_if<Enum>(&spec.kind);
            if (e == nullptr) continue;
            for (const std::string& label : e->labels()) EXPECT_TRUE(i18n::lookup(label)) << label;
        }
    }
    EXPECT_EQ(i18n::text("enums.FilmFormat.4x5"), "4×5″ (large format)");
    // The choice word is itself "3.5", so the key has a dot inside its last part, and lookup must
    // still find it.
    EXPECT_EQ(i18n::text("enums.PrintDevelopment.3.5"), "3½");
    EXPECT_EQ(i18n::text("enums.ChromaNr.on"), "Removed");
    EXPECT_EQ(i18n::text("enums.Scanner.none"), "Desktop");
}

// Each row's setter writes its own field: set every numeric row to a
// distinctive value and read it back through the row and the record.
TEST(SettingsTable, AccessorsTouchOnlyTheirField) {
    for (const Spec& spec : table::rows) {
        FilmParams p = FilmParams::defaults_for(Stock::Portra400);
        FilmParams before = p;
        if (const auto* s = std::get_if<Slider>(&spec.kind)) {
            s->set(p, 13.0f);
            EXPECT_EQ(s->get(p), 13.0f) << spec.key;
            // Putting the old value back is what exposes a stray write: if the setter had also
            // touched another field, that field would stay changed and the comparison with before
            // at the end of the loop would fail.
            s->set(p, s->get(before));
        } else if (const auto* n = std::get_if<Number>(&spec.kind)) {
            n->set(p, 0.5f);
            EXPECT_EQ(n->get(p), 0.5f) << spec.key;
            n->set(p, n->get(before));
        } else if (const auto* e = std::get_if<Enum>(&spec.kind)) {
            std::vector<std::string> words = e->words();
            // Words and labels are parallel lists, matched by position, so their lengths have to
            // agree.
            ASSERT_EQ(words.size(), e->labels().size());
            EXPECT_TRUE(e->set(p, words.back())) << spec.key;
            EXPECT_EQ(e->get(p), words.back());
            // Relies on the last word differing from the Portra 400 default. If a default ever
            // becomes the last choice, this check fails although the setter works.
            EXPECT_NE(p, before) << spec.key << " stored nothing";
            e->set(p, e->get(before));
        }
        EXPECT_EQ(p, before) << spec.key;
    }
}

TEST(SettingsTable, EnumWordsAliasesAndLabels) {
    FilmParams p = FilmParams::defaults_for(Stock::TriX400);
    const auto& format = std::get<Enum>(table::FORMAT.kind);
    for (std::string_view alias : {"645", "6x6", "6x7"}) {
        // Reset before each alias, so that a setter that accepts the word but stores nothing can't
        // pass on the value left by the previous round. Reading back gives the main word, medium,
        // not the alias.
        p.format = film::params::FilmFormat::Mm35;
        EXPECT_TRUE(format.set(p, alias));
        EXPECT_EQ(format.get(p), "medium");
    }
    const auto& surface = std::get<Enum>(table::SURFACE.kind);
    p.surface = film::params::PaperSurface::Matte;
    EXPECT_TRUE(surface.set(p, "pearl"));
    EXPECT_EQ(surface.get(p), "glossy");

    const auto& output = std::get<Enum>(table::OUTPUT.kind);
    // A copy to try refused words on; after two failed calls it must still equal p, so a refusal
    // may not leave a partial write.
    FilmParams q = p;
    EXPECT_FALSE(output.set(q, "Scan"));
    EXPECT_FALSE(output.set(q, "tv"));
    EXPECT_EQ(q, p);
    EXPECT_EQ(output.labels()[1], "enums.Output.scan");

    const auto& t1 = std::get<Enum>(table::TONING.kind);
    const auto& t2 = std::get<Enum>(table::TONING2.kind);
    // The two toning rows offer the same choices but write different fields: gold set through the
    // second must leave the first at None.
    EXPECT_EQ(t1.words(), t2.words());
    EXPECT_EQ(t1.labels(), t2.labels());
    t2.set(p, "gold");
    EXPECT_EQ(p.toning2, film::params::Toning::Gold);
    EXPECT_EQ(p.toning, film::params::Toning::None);
}

struct SetCase {
    const char* key;
    const char* value;
    const char* message;  // empty: succeeds
};

// At this level a number outside its range succeeds, because it is clamped, so iso -50 has no
// message here while request::build refuses even -21. The messages also differ: most leave out the
// range that build prints.
TEST(SpecSet, ParsesClampsAndWordsItsMessages) {
    const SetCase cases[] = {
        {"iso", "-50", ""},
        {"amount", "-1", ""},
        {"shot_ev", "inf", "shot_ev: expected a number, got \"inf\""},
        {"shot_ev", "NaN", "shot_ev: expected a number, got \"NaN\""},
        {"shot_ev", "", "shot_ev: expected a number, got \"\""},
        {"shot_ev", " 1", "shot_ev: expected a number, got \" 1\""},
        {"grade", "x", "grade: expected 0 to 5, soft, normal or hard, got \"x\""},
        {"push", "x", "push: expected a number, got \"x\""},
        {"output", "Print", "output: unknown value \"Print\" (one of: print, scan, cinema)"},
        {"expired", "a\"b\n", "expired: expected a number, got \"a\\\"b\\n\""},
        {"output", "a\x01\xc2\x85", "output: unknown value \"a\\u{1}\\u{85}\" (one of: print, scan, cinema)"},
        {"shot_ev", "1e-50", ""},
        {"grain_seed", "-1",
         "grain_seed: expected random, name or a whole number from 0 to 4294967295, got \"-1\""},
    };
    for (const SetCase& c : cases) {
        FilmParams p = FilmParams::defaults_for(Stock::Portra400);
        FilmParams before = p;
        // The result of find is used without a check, so each key in the cases has to exist in the
        // table. The key is passed again because set puts it into its message.
        auto r = find(c.key)->set(p, c.key, c.value);
        if (*c.message == 0) {
            EXPECT_TRUE(r) << c.key << "=" << c.value;
        } else {
            ASSERT_FALSE(r) << c.key << "=" << c.value;
            EXPECT_EQ(r.error(), c.message);
            EXPECT_EQ(p, before) << "a refused value changed the edit";
        }
    }
}

// Follows accepted texts down to the stored value. Numbers are limited to the row's range, so
// "1e1" is read as 10 and shot_ev ends at 3; exponents and a leading plus are valid.
TEST(SpecSet, StoredValues) {
    FilmParams p = FilmParams::defaults_for(Stock::Portra400);
    ASSERT_TRUE(table::ISO.set(p, "iso", "-50"));
    EXPECT_EQ(p.iso, -20.0f);
    ASSERT_TRUE(table::ISO.set(p, "iso", "250"));
    EXPECT_EQ(p.iso, 100.0f);
    ASSERT_TRUE(table::AMOUNT.set(p, "amount", "-1"));
    EXPECT_EQ(p.amount, 0.0f);
    ASSERT_TRUE(table::SHOT_EV.set(p, "shot_ev", "1e1"));
    EXPECT_EQ(p.shot_ev, 3.0f);
    ASSERT_TRUE(table::SHOT_EV.set(p, "shot_ev", "+0.5"));
    EXPECT_EQ(p.shot_ev, 0.5f);
    // Too small for a float is still a number: it rounds to zero.
    ASSERT_TRUE(table::SHOT_EV.set(p, "shot_ev", "-1e-60"));
    // The sign of the tiny input does not matter here, since -0.0f and 0.0f compare equal.
    EXPECT_EQ(p.shot_ev, 0.0f);
    ASSERT_TRUE(table::GRADE.set(p, "grade", "hard"));
    EXPECT_EQ(p.grade, 3);
    // Whole-number settings round halves away from zero: 2.5 becomes 3, and -0.5 for push below
    // becomes -1. Rounding to even would give 2 and 0.
    ASSERT_TRUE(table::GRADE.set(p, "grade", "2.5"));
    EXPECT_EQ(p.grade, 3);
    ASSERT_TRUE(table::GRADE.set(p, "grade", "9"));
    EXPECT_EQ(p.grade, 5);
    ASSERT_TRUE(table::PUSH.set(p, "push", "-0.5"));
    EXPECT_EQ(p.push, -1);
    // Set to Coarse first and then to Fine, so at least one of the two calls has to change the
    // field, whatever the default is.
    ASSERT_TRUE(table::CHARACTER.set(p, "character", "0"));
    EXPECT_EQ(p.character, film::params::GrainCharacter::Coarse);
    ASSERT_TRUE(table::CHARACTER.set(p, "character", "2"));
    EXPECT_EQ(p.character, film::params::GrainCharacter::Fine);
    ASSERT_TRUE(table::GRAIN_SEED.set(p, "grain_seed", "+7"));
    EXPECT_EQ(p.grain_seed, film::params::GrainSeed::of_number(7));

    // The Int setter keeps the field's own width.
    std::get<Int>(table::PUSH.kind).set(p, -1);
    EXPECT_EQ(std::get<Int>(table::PUSH.kind).get(p), -1);
    // The accessor itself does not clamp to 0..5 as Spec::set does. 0x104 is 260, and keeping its
    // low eight bits leaves 4. The push case above needs a signed field, since -1 must come back
    // as -1.
    std::get<Int>(table::GRADE.kind).set(p, 0x104);
    EXPECT_EQ(p.grade, 4);
}

TEST(SettingsSet, RetiredKeysAliasesAndUnknownKeys) {
    FilmParams p = FilmParams::defaults_for(Stock::Portra400);
    FilmParams before = p;
    // Retired keys succeed with any text, even an empty one, because the value is ignored; the
    // comparison below shows that nothing was stored.
    EXPECT_TRUE(settings::set(p, "storage", "whatever"));
    EXPECT_TRUE(settings::set(p, "focus", ""));
    EXPECT_EQ(p, before);
    ASSERT_TRUE(settings::set(p, "paper", "matte"));
    EXPECT_EQ(p.surface, film::params::PaperSurface::Matte);
    ASSERT_TRUE(settings::set(p, "surface", "pearl"));
    EXPECT_EQ(p.surface, film::params::PaperSurface::Glossy);
    auto r = settings::set(p, "sharpness", "1");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "unknown parameter sharpness");
    // The text is a tail for a message, which is why it starts with a comma: "expected 0 to 5"
    // followed by it gives the full wording. A row without names, like push, adds nothing.
    EXPECT_EQ(table::GRADE.words(), ", soft, normal or hard");
    EXPECT_EQ(table::PUSH.words(), "");
}

TEST(Applies, PredicatesByStockAndOutput) {
    using film::params::Output;
    using film::params::Toning;
    // With no film stock, all the predicates in this list are false whatever the output is. colour
    // and always are left out of it because they stay true.
    FilmParams p = FilmParams::defaults_for(Stock::None);
    const Applies all[] = {applies::film,           applies::monochrome,     applies::print,
                           applies::printed,        applies::scanned,        applies::graded,
                           applies::scan_any,       applies::printed_colour, applies::scanned_colour,
                           applies::cinema_colour,  applies::printed_mono,   applies::cinema_mono,
                           applies::tonable,        applies::toned,          applies::toned2};
    for (Output o : {Output::Print, Output::Scan, Output::Cinema}) {
        p.output = o;
        for (Applies a : all) EXPECT_FALSE(a(p));
        EXPECT_TRUE(applies::colour(p));
        EXPECT_TRUE(applies::always(p));
    }

    // For this slide stock the output field makes no difference: scan_any holds and print does
    // not, even when output says Print or Cinema.
    FilmParams slide = FilmParams::defaults_for(Stock::Velvia50);
    for (Output o : {Output::Print, Output::Scan, Output::Cinema}) {
        slide.output = o;
        EXPECT_TRUE(applies::scan_any(slide));
        EXPECT_FALSE(applies::print(slide));
    }

    FilmParams bw = FilmParams::defaults_for(Stock::Hp5Plus400);
    bw.output = Output::Cinema;
    EXPECT_TRUE(applies::cinema_mono(bw));
    EXPECT_FALSE(applies::tonable(bw));
    EXPECT_FALSE(applies::toned(bw));
    EXPECT_FALSE(applies::graded(bw));
    // Going from Cinema to Print opens the toning settings step by step: tonable needs the print,
    // toned also a first toning, and toned2 also a second one, set below.
    bw.output = Output::Print;
    bw.toning = Toning::Selenium;
    EXPECT_TRUE(applies::printed_mono(bw));
    EXPECT_TRUE(applies::tonable(bw));
    EXPECT_TRUE(applies::toned(bw));
    EXPECT_FALSE(applies::toned2(bw));
    bw.toning2 = Toning::Gold;
    EXPECT_TRUE(applies::toned2(bw));

    // The colour negative shows the counterparts of the monochrome predicates. Here scan_any is
    // checked with output set to Scan, whereas the slide above met it with each output.
    FilmParams neg = FilmParams::defaults_for(Stock::CineStill800T);
    neg.output = Output::Cinema;
    EXPECT_TRUE(applies::cinema_colour(neg));
    EXPECT_FALSE(applies::monochrome(neg));
    neg.output = Output::Scan;
    EXPECT_TRUE(applies::scanned_colour(neg));
    EXPECT_TRUE(applies::scan_any(neg));
}

}  // namespace
