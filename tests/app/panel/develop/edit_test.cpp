/*
 * Checks how one set of controls edits several photos at once. Edit::over copies the selected
 * records, and common, mix_control and shown_control work out from those copies what a control
 * should show, looking at the records the setting applies to. Controls change no record
 * themselves: write_control and pick queue functions in writes, which the tests run through
 * applied, while a hovered option goes to preview. Resets are such functions too, and they go by
 * the defaults in force when they were made.
 */
#include "app/panel/develop/edit.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using app::mixed::Edit;
using app::mixed::Picked;
using app::mixed::Write;
using film::params::FilmParams;
using film::params::Output;
using film::params::PaperTone;
using film::params::Scanner;
using film::params::Toning;
using film::stock::Stock;
namespace applies = settings::applies;

// A stock's own starting record, so that a test sets only the fields that should differ.
FilmParams on(Stock stock) { return FilmParams::defaults_for(stock); }

// Applies every queued write to each record, as Session::edit_selected does.
std::vector<FilmParams> applied(const Edit& edit) {
    // Works on a copy, so the edit's own records stay as read. The writes run in the order they
    // were queued, so the later of two writes to one field wins.
    std::vector<FilmParams> out = edit.params;
    for (FilmParams& p : out)
        for (const Write& w : edit.writes) w(p);
    return out;
}

TEST(Edit, NothingSelectedEditsOneCopyOfTheFallback) {
    FilmParams fallback = on(Stock::TriX400);
    fallback.curve = 70;
    const Edit e = Edit::over({}, fallback);
    // With no photo selected the list still holds one record, so reading the first one works
    // without a special case.
    ASSERT_EQ(e.params.size(), 1u);
    EXPECT_EQ(e.params.front(), fallback);
    EXPECT_EQ(e.common(applies::always, &FilmParams::curve), 70.0f);
    EXPECT_FALSE(e.mix_control(applies::always, &FilmParams::curve).mixed);
    EXPECT_TRUE(e.writes.empty());
    EXPECT_FALSE(e.preview);
}

TEST(Edit, CommonValueMixedAndChangedOverOneAndMany) {
    FilmParams a = on(Stock::Portra400);
    FilmParams b = on(Stock::Portra400);
    b.amount = 70;
    const Edit one = Edit::over({a}, a);
    // 50 is this stock's default amount, so a lone untouched record counts as unchanged.
    EXPECT_EQ(one.common(applies::always, &FilmParams::amount), 50.0f);
    EXPECT_EQ(one.mix_control(applies::always, &FilmParams::amount).changed, 0);

    const Edit two = Edit::over({a, b}, a);
    // Values of 50 and 70 have nothing in common, so the result is empty and not one of the two.
    EXPECT_FALSE(two.common(applies::always, &FilmParams::amount));
    const auto mix = two.mix_control(applies::always, &FilmParams::amount);
    EXPECT_TRUE(mix.mixed);
    EXPECT_EQ(mix.changed, 1);
    // Reading never asks for a reset; the flag is an input that a control sets before
    // write_control.
    EXPECT_FALSE(mix.reset);
    EXPECT_EQ(two.values(applies::always, &FilmParams::amount), (std::vector<float>{50, 70}));
    // The last argument is shown only when the records disagree; with a shared value it is
    // ignored, as the next test shows with 20 against 5.
    EXPECT_EQ(two.shown_control(applies::always, &FilmParams::amount, 33.0f), 33.0f);
}

TEST(Edit, ASettingThatAppliesToNoneShowsTheFirstRecord) {
    // Paper settings on scanned photos.
    FilmParams a = on(Stock::Portra400);
    FilmParams b = on(Stock::Ektar100);
    a.paper_tone = PaperTone::Warm;
    b.paper_tone = PaperTone::Cool;
    const Edit e = Edit::over({a, b}, a);
    // Both photos are scans, so the paper tone applies to neither. The first record then speaks
    // for all: Warm, although the second holds Cool, and nothing is reported as mixed.
    EXPECT_EQ(e.common(applies::printed, &FilmParams::paper_tone), PaperTone::Warm);
    a.print_sharpness = 20;
    // The first edit holds copies made before this change, so a new one is needed to see it.
    const Edit f = Edit::over({a, b}, a);
    const auto mix = f.mix_control(applies::printed, &FilmParams::print_sharpness);
    EXPECT_FALSE(mix.mixed);
    EXPECT_EQ(mix.changed, 0);
    EXPECT_EQ(f.shown_control(applies::printed, &FilmParams::print_sharpness, 5.0f), 20.0f);
}

TEST(Edit, SameValueOnTwoStocksIsNotMixedButChangedAgainstEitherDefault) {
    FilmParams a = on(Stock::Portra400);  // iso 40 is its own
    FilmParams b = on(Stock::Ektar100);   // iso 0 is its own
    b.iso = 40;
    const Edit e = Edit::over({a, b}, a);
    // Mixed compares the records with each other, changed compares each with its own stock's
    // default. 40 equals 40, so nothing is mixed, but it is a change for the Ektar, whose own
    // value is 0.
    const auto mix = e.mix_control(applies::always, &FilmParams::iso);
    EXPECT_FALSE(mix.mixed);
    EXPECT_EQ(mix.changed, 1);
}

TEST(Edit, BuiltInDefaultsGiveEachStocksOwnStartingSettings) {
    const Edit e = Edit::over({on(Stock::None)}, on(Stock::None));
    // Defaults can be asked for any stock, also one that no record in the edit uses.
    for (Stock s : film::stock::ALL) EXPECT_EQ(e.default_for(s), FilmParams::defaults_for(s)) << int(s);
}

TEST(Edit, UserDefaultsReplaceTheStockDefaults) {
    Edit e = Edit::over({on(Stock::Portra400)}, on(Stock::None));
    // This first look also fills the slot for the stock. Without it, the last check would pass
    // even if use_defaults left old slots in place.
    EXPECT_EQ(e.default_for(Stock::Portra400).curve, 50.0f);
    app::preferences::Defaults user;
    user.values.curve = 80;
    e.use_defaults(user);
    EXPECT_EQ(e.default_for(Stock::Portra400).curve, 80.0f) << "the slots were emptied";
}

TEST(Edit, CommonTextFormatsEqualRecordsOnce) {
    FilmParams a = on(Stock::Portra400);
    FilmParams b = a;
    b.curve = 60;
    int calls = 0;
    auto text = [&calls](const FilmParams& p) {
        ++calls;
        return p.curve == 60 ? std::string("B") : std::string("A");
    };
    EXPECT_FALSE(Edit::over({a, a, b}, a).common_text(text));
    // The call above has already formatted records, so the count starts again.
    calls = 0;
    EXPECT_EQ(Edit::over({a, a, a}, a).common_text(text), "A");
    EXPECT_EQ(calls, 1) << "identical records are formatted once";
    // Different records giving the same text agree.
    FilmParams c = a;
    // The softness makes the records differ, but the text depends on the curve alone, so both give
    // A and agree.
    c.softness = 30;
    EXPECT_EQ(Edit::over({a, c}, a).common_text(text), "A");
}

TEST(Edit, GroupChangedOnlyCountsSettingsThatApply) {
    FilmParams colour = on(Stock::Portra400);
    // The value is set but not in use, so the Print group still counts as untouched.
    colour.toning_strength = 80;  // no toning on a colour negative
    EXPECT_FALSE(Edit::over({colour}, colour).group_changed(style::Group::Print));
    FilmParams bw = on(Stock::TriX400);
    bw.toning = Toning::Selenium;
    // One record whose setting applies is enough: the toning on the black-and-white film marks the
    // group, whatever the colour record holds.
    EXPECT_TRUE(Edit::over({colour, bw}, colour).group_changed(style::Group::Print));
    EXPECT_FALSE(Edit::over({colour, bw}, colour).group_changed(style::Group::Grain));
}

TEST(Edit, InGroupLeavesTheGrainSeedOut) {
    const auto rows = app::mixed::in_group(style::Group::Film);
    // The count is exact, so a setting added to the Film group has to be added here as well.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.front()->key, "film_color");
    EXPECT_EQ(rows.back()->key, "expired_years");
}

TEST(Bindings, IsoResetPutsBackEachStocksBoxSpeed) {
    FilmParams portra = on(Stock::Portra400);
    FilmParams ektar = on(Stock::Ektar100);
    portra.iso = 70;
    ektar.iso = 70;
    Edit e = Edit::over({portra, ektar}, portra);
    app::widgets::slider::MixState state = e.mix_control(applies::always, &FilmParams::iso);
    state.reset = true;
    // The value before and after is 70, so the write comes from the reset flag alone. It stores no
    // single number: each record gets its own stock's value, 40 for the one and 0 for the other.
    e.write_control(applies::always, &FilmParams::iso, state, 70, 70);
    const auto out = applied(e);
    EXPECT_EQ(out[0].iso, 40.0f);
    EXPECT_EQ(out[1].iso, 0.0f);
}

TEST(Bindings, SliderWritesOnlyWhereItAppliesAndOnlyWhenMoved) {
    FilmParams colour = on(Stock::Portra400);
    FilmParams bw = on(Stock::TriX400);
    Edit e = Edit::over({colour, bw}, colour);
    const auto state = e.mix_control(applies::colour, &FilmParams::grain_color);
    e.write_control(applies::colour, &FilmParams::grain_color, state, 45, 45);
    EXPECT_TRUE(e.writes.empty()) << "an untouched slider queues nothing";
    // Whether the slider moved is judged by the two values passed in, 45 and 12, not by what the
    // records hold. The write itself checks each record, so the black-and-white one keeps its 0.
    e.write_control(applies::colour, &FilmParams::grain_color, state, 45, 12);
    const auto out = applied(e);
    EXPECT_EQ(out[0].grain_color, 12.0f);
    EXPECT_EQ(out[1].grain_color, 0.0f);
}

TEST(Bindings, PickWritesChoicesAndPreviewsOthersThanTheCommon) {
    FilmParams a = on(Stock::Portra400);
    a.output = Output::Print;
    Edit e = Edit::over({a, a}, a);
    // A Picked holds the clicked option first and the hovered one second; here nothing is clicked.
    e.pick(applies::print, &FilmParams::output, Picked<Output>{std::nullopt, Output::Print});
    EXPECT_FALSE(e.preview) << "hovering the common option previews nothing";
    e.pick(applies::print, &FilmParams::output, Picked<Output>{std::nullopt, Output::Cinema});
    ASSERT_TRUE(e.preview);
    FilmParams shown = a;
    (*e.preview)(shown);
    EXPECT_EQ(shown.output, Output::Cinema);
    EXPECT_TRUE(e.writes.empty());
    // A later picker's preview stands.
    e.pick(applies::scanned, &FilmParams::scanner, Picked<Scanner>{std::nullopt, Scanner::Noritsu});
    shown = a;
    // The earlier preview would have set Cinema. That Scan is still there afterwards shows that
    // the scanner's preview replaced it and did not add to it.
    shown.output = Output::Scan;
    (*e.take_preview())(shown);
    EXPECT_EQ(shown.scanner, Scanner::Noritsu);
    EXPECT_EQ(shown.output, Output::Scan);
    // Taking the preview also empties it, so it is used once.
    EXPECT_FALSE(e.preview);
    // A click queues a write, also of the value every photo has.
    e.pick(applies::print, &FilmParams::output, Picked<Output>{Output::Print, Output::Cinema});
    EXPECT_EQ(e.writes.size(), 1u);
    EXPECT_FALSE(e.preview);
}

TEST(Bindings, PrintResetJudgesWhatAppliesBeforeTheReset) {
    FilmParams p = on(Stock::Portra400);
    p.output = Output::Print;
    p.paper_tone = PaperTone::Warm;
    p.scanner = Scanner::Frontier;  // a scan setting, not in use on paper
    p.grade = 3;
    const Edit e = Edit::over({p}, p);
    FilmParams out = p;
    // The output itself goes back to Scan in this reset. If each setting were judged after that,
    // the paper tone would no longer apply and would stay Warm, while the scanner would apply and
    // lose Frontier.
    e.reset_group(style::Group::Print)(out);
    EXPECT_EQ(out.output, Output::Scan);
    EXPECT_EQ(out.paper_tone, PaperTone::Neutral);
    EXPECT_EQ(out.grade, 2);
    EXPECT_EQ(out.scanner, Scanner::Frontier) << "the scanner did not apply to the print";
}

TEST(Bindings, GroupResetsPutBackEachStocksDefaultsAndNeverTheSeed) {
    FilmParams a = on(Stock::CineStill800T);
    FilmParams b = on(Stock::Portra400);
    // Both records get the same values, so any difference after the reset comes from their stocks.
    for (FilmParams* p : {&a, &b}) {
        p->halation = 40;
        p->curve = 80;
        p->expired_years = 3;
        p->grain_seed = film::params::GrainSeed::of_number(7);
        p->format = film::params::FilmFormat::Medium;
    }
    Edit e = Edit::over({a, b}, a);
    // One queued function serves both records because it looks up the defaults by each record's
    // stock: halation 40 becomes 100 on the CineStill and 0 on the Portra.
    e.writes.push_back(e.reset_group(style::Group::Film));
    const auto out = applied(e);
    EXPECT_EQ(out[0].halation, 100.0f);
    EXPECT_EQ(out[1].halation, 0.0f);
    for (const FilmParams& p : out) {
        EXPECT_EQ(p.curve, 50.0f);
        EXPECT_EQ(p.expired_years, 0.0f);
        EXPECT_EQ(p.grain_seed, film::params::GrainSeed::of_number(7));
        EXPECT_EQ(p.format, film::params::FilmFormat::Medium) << "another group";
    }
}

TEST(Bindings, ResetsKeepTheDefaultsOfTheirFrame) {
    FilmParams p = on(Stock::Portra400);
    p.curve = 10;
    Edit e = Edit::over({p}, p);
    // The reset takes its defaults with it when it is made, here a curve of 50. If it looked them
    // up only when run, the user's 90 set below would reach a reset that was asked for earlier.
    const Write reset = e.reset(applies::always, &FilmParams::curve);
    app::preferences::Defaults later;
    later.values.curve = 90;
    e.use_defaults(later);
    FilmParams out = p;
    reset(out);
    EXPECT_EQ(out.curve, 50.0f);
}

}  // namespace
