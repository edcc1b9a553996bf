#include "settings/settings.hpp"

#include <set>

#include <gtest/gtest.h>

#include "film/params.hpp"

namespace {

using film::params::FilmParams;
using film::stock::Stock;
using namespace settings;

TEST(SettingsTable, EveryKeyAndAliasReachesItsOwnRowAndNoNameRepeats) {
    ASSERT_EQ(table::rows.size(), 35u);
    std::set<std::string_view> names;
    for (const Spec& spec : table::rows) {
        EXPECT_TRUE(names.insert(spec.key).second) << spec.key;
        EXPECT_EQ(find(spec.key), &spec);
        for (std::string_view alias : spec.aliases) {
            EXPECT_TRUE(names.insert(alias).second) << alias;
            EXPECT_EQ(find(alias), &spec);
        }
    }
    EXPECT_EQ(find("expired"), &table::EXPIRED_YEARS);
    EXPECT_EQ(find("paper"), &table::SURFACE);
    EXPECT_EQ(&table::TONING2_STRENGTH, &table::rows[34]);
    for (std::string_view miss : {"Surface", " surface", "storage", "focus", ""}) EXPECT_EQ(find(miss), nullptr) << miss;
    ASSERT_TRUE(applies_to("storage").has_value());
    EXPECT_EQ(*applies_to("storage"), &applies::always);
    EXPECT_FALSE(applies_to("nope").has_value());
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
            s->set(p, s->get(before));
        } else if (const auto* n = std::get_if<Number>(&spec.kind)) {
            n->set(p, 0.5f);
            EXPECT_EQ(n->get(p), 0.5f) << spec.key;
            n->set(p, n->get(before));
        } else if (const auto* e = std::get_if<Enum>(&spec.kind)) {
            std::vector<std::string> words = e->words();
            ASSERT_EQ(words.size(), e->labels().size());
            EXPECT_TRUE(e->set(p, words.back())) << spec.key;
            EXPECT_EQ(e->get(p), words.back());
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
        p.format = film::params::FilmFormat::Mm35;
        EXPECT_TRUE(format.set(p, alias));
        EXPECT_EQ(format.get(p), "medium");
    }
    const auto& surface = std::get<Enum>(table::SURFACE.kind);
    p.surface = film::params::PaperSurface::Matte;
    EXPECT_TRUE(surface.set(p, "pearl"));
    EXPECT_EQ(surface.get(p), "glossy");

    const auto& output = std::get<Enum>(table::OUTPUT.kind);
    FilmParams q = p;
    EXPECT_FALSE(output.set(q, "Scan"));
    EXPECT_FALSE(output.set(q, "tv"));
    EXPECT_EQ(q, p);
    EXPECT_EQ(output.labels()[1], "enums.Output.scan");

    const auto& t1 = std::get<Enum>(table::TONING.kind);
    const auto& t2 = std::get<Enum>(table::TONING2.kind);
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
        {"grain_seed", "-1",
         "grain_seed: expected random, name or a whole number from 0 to 4294967295, got \"-1\""},
    };
    for (const SetCase& c : cases) {
        FilmParams p = FilmParams::defaults_for(Stock::Portra400);
        FilmParams before = p;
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
    ASSERT_TRUE(table::GRADE.set(p, "grade", "hard"));
    EXPECT_EQ(p.grade, 3);
    ASSERT_TRUE(table::GRADE.set(p, "grade", "2.5"));
    EXPECT_EQ(p.grade, 3);
    ASSERT_TRUE(table::GRADE.set(p, "grade", "9"));
    EXPECT_EQ(p.grade, 5);
    ASSERT_TRUE(table::PUSH.set(p, "push", "-0.5"));
    EXPECT_EQ(p.push, -1);
    ASSERT_TRUE(table::CHARACTER.set(p, "character", "0"));
    EXPECT_EQ(p.character, film::params::GrainCharacter::Coarse);
    ASSERT_TRUE(table::CHARACTER.set(p, "character", "2"));
    EXPECT_EQ(p.character, film::params::GrainCharacter::Fine);
    ASSERT_TRUE(table::GRAIN_SEED.set(p, "grain_seed", "+7"));
    EXPECT_EQ(p.grain_seed, film::params::GrainSeed::of_number(7));

    // The Int setter keeps the field's own width.
    std::get<Int>(table::PUSH.kind).set(p, -1);
    EXPECT_EQ(std::get<Int>(table::PUSH.kind).get(p), -1);
    std::get<Int>(table::GRADE.kind).set(p, 0x104);
    EXPECT_EQ(p.grade, 4);
}

TEST(SettingsSet, RetiredKeysAliasesAndUnknownKeys) {
    FilmParams p = FilmParams::defaults_for(Stock::Portra400);
    FilmParams before = p;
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
    EXPECT_EQ(table::GRADE.words(), ", soft, normal or hard");
    EXPECT_EQ(table::PUSH.words(), "");
}

TEST(Applies, PredicatesByStockAndOutput) {
    using film::params::Output;
    using film::params::Toning;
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
    bw.output = Output::Print;
    bw.toning = Toning::Selenium;
    EXPECT_TRUE(applies::printed_mono(bw));
    EXPECT_TRUE(applies::tonable(bw));
    EXPECT_TRUE(applies::toned(bw));
    EXPECT_FALSE(applies::toned2(bw));
    bw.toning2 = Toning::Gold;
    EXPECT_TRUE(applies::toned2(bw));

    FilmParams neg = FilmParams::defaults_for(Stock::CineStill800T);
    neg.output = Output::Cinema;
    EXPECT_TRUE(applies::cinema_colour(neg));
    EXPECT_FALSE(applies::monochrome(neg));
    neg.output = Output::Scan;
    EXPECT_TRUE(applies::scanned_colour(neg));
    EXPECT_TRUE(applies::scan_any(neg));
}

}  // namespace
