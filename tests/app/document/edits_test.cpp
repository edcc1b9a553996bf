/*
 * Checks the edits that commands make and the ways they reach photos. An edit is a function
 * applied to one photo at a time: edit_selected() runs it on the selected photos that are visible,
 * edit_file() on every photo of a path, hidden ones too. The session counts edits in its revision
 * and marks touched photos as dirty. The last test opens the whole app state twice over the same
 * files, to see what survives a save.
 */
#include "app/document/edits.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/state.hpp"
#include "i18n/i18n.hpp"
#include "support/sandbox.hpp"

namespace {

using app::session::Photo;
using app::session::PhotoId;
using app::session::Session;
using film::params::FilmParams;
using film::params::Output;
using film::stock::Stock;
namespace edits = app::edits;
namespace fs = std::filesystem;

// Photos of the given stocks, all selected.
Session selected_photos(std::vector<Stock> stocks) {
    Session s;
    for (std::size_t i = 0; i < stocks.size(); ++i) {
        s.add("/p/" + std::to_string(i) + ".jpg");
        // add() puts the new photo last here, so back() is the one just added.
        s.photos.back().params = FilmParams::defaults_for(stocks[i]);
    }
    s.select_all();
    return s;
}

TEST(EditSelected, CountsAndSkipsHiddenPhotos) {
    Session s = selected_photos({Stock::Portra400, Stock::Portra400});
    // Setting up the photos may have marked them; after this, only the edit's own marks are left
    // to compare.
    s.tracker.dirty.clear();
    s.photos[1].removed = true;  // still in the selection set
    const auto revision = s.revision;
    s.edit_selected(edits::select_output(Output::Print));
    // One call adds one to the revision, however many photos it reaches.
    EXPECT_EQ(s.revision, revision + 1);
    EXPECT_EQ(s.photos[0].params.output, Output::Print);
    // Scan is where a Portra 400 photo starts, so the hidden photo was not touched. It is not
    // marked dirty either.
    EXPECT_EQ(s.photos[1].params.output, Output::Scan);
    EXPECT_EQ(s.tracker.dirty, (std::unordered_set<PhotoId>{s.photos[0].id}));

    s.selected.clear();
    s.edit_selected(edits::select_output(Output::Cinema));
    EXPECT_EQ(s.revision, revision + 2) << "an edit with nothing selected still counts";
    EXPECT_EQ(s.photos[0].params.output, Output::Print);
}

TEST(Edits, WhatEachCommandChanges) {
    const app::preferences::Defaults defaults;
    // A slide and two negatives, as print and paper options work on negatives only.
    Session s = selected_photos({Stock::Velvia50, Stock::Portra400, Stock::TriX400});

    s.edit_selected(edits::select_output(Output::Print));
    EXPECT_EQ(s.photos[0].params.output, FilmParams::defaults_for(Stock::Velvia50).output) << "a slide has no print";
    EXPECT_EQ(s.photos[1].params.output, Output::Print);

    // A paper option on a scanned negative makes it a print; a slide is left alone.
    s.photos[1].params.output = Output::Scan;
    auto paper = edits::set_choice("paper_tone", "warm");
    ASSERT_TRUE(paper);
    s.edit_selected(*paper);
    EXPECT_EQ(s.photos[1].params.output, Output::Print);
    EXPECT_EQ(s.photos[1].params.paper_tone, film::params::PaperTone::Warm);
    // All parameters are compared, so the slide has not quietly stored the paper tone either.
    EXPECT_EQ(s.photos[0].params, FilmParams::defaults_for(Stock::Velvia50));

    // A key or alias of a choice row; nothing for other keys.
    auto paper_alias = edits::set_choice("paper", "matte");
    ASSERT_TRUE(paper_alias);
    s.edit_selected(*paper_alias);
    EXPECT_EQ(s.photos[2].params.surface, film::params::PaperSurface::Matte);
    // Only keys of choice rows give an edit. "amount" is a setting, but not a choice, so it gives
    // none.
    EXPECT_FALSE(edits::set_choice("no_such_key", "x"));
    EXPECT_FALSE(edits::set_choice("amount", "50"));
    // An unknown value is different from an unknown key: there is an edit, but it changes nothing.
    auto junk = edits::set_choice("toning", "purple");
    ASSERT_TRUE(junk);
    const Session before = s;
    s.edit_selected(*junk);
    for (std::size_t i = 0; i < s.photos.size(); ++i) EXPECT_EQ(s.photos[i].params, before.photos[i].params);

    // Reset one setting to the photo's own stock's start.
    for (Photo& p : s.photos) p.params.amount = 90;
    s.edit_selected(edits::reset_setting(defaults, *settings::find("amount")));
    // The expected value is looked up for each photo, since the three stocks may start at
    // different amounts.
    for (const Photo& p : s.photos) EXPECT_EQ(p.params.amount, defaults.for_stock(p.params.stock).amount);

    // Stock change, style and paste.
    s.edit_selected(edits::select_stock(defaults, Stock::Ektar100));
    for (const Photo& p : s.photos) EXPECT_EQ(p.params.stock, Stock::Ektar100);
    // The style has a grain group alone, with an amount of 20 in place of the default.
    auto style = style::Style::parse("version = 1\nname = \"k\"\n[grain]\namount = 20\n");
    ASSERT_TRUE(style);
    s.edit_selected(edits::apply_style(defaults, style->style, "/styles/k.kvstyle"));
    EXPECT_EQ(s.photos[0].params.amount, 20);
    EXPECT_EQ(s.common_style(), fs::path("/styles/k.kvstyle"));
    s.edit_selected(edits::paste(FilmParams::defaults_for(Stock::Gold200), std::nullopt));
    EXPECT_EQ(s.common_style(), std::nullopt) << "pasting from a photo without a style clears it";
    EXPECT_EQ(s.photos[2].params.stock, Stock::Gold200);

    // reset_all() writes the whole set it is given, stock included: the photos go from Gold 200 to
    // no stock.
    s.edit_selected(edits::reset_all(defaults.for_stock(Stock::None)));
    for (const Photo& p : s.photos) EXPECT_EQ(p.params, defaults.for_stock(Stock::None));
}

TEST(EditFile, ReachesEveryPhotoOfTheFile) {
    i18n::set_language(i18n::Lang::English);
    Session s;
    s.add("/p/a.jpg");
    s.add("/p/b.jpg");
    // Id 1 is a.jpg, so both variants are made from that file and b.jpg stays last in the list.
    s.selected = {1};
    s.make_variants(false);
    s.make_variants(true);
    // Hides a variant of a.jpg. edit_file() must still reach it, where edit_selected() would skip
    // it.
    s.photos[1].removed = true;
    const std::string text = edits::cannot_open("/p/a.jpg", "broken header");
    EXPECT_EQ(text, "Couldn’t open a.jpg: broken header");
    // The doubled slash still names the same file, because paths are compared by their parts and
    // not as text.
    s.edit_file("/p//a.jpg", edits::set_problem(text));
    for (const Photo& p : s.photos) EXPECT_EQ(p.problem.has_value(), p.path == "/p/a.jpg") << p.id;

    s.edit_file("/p/b.jpg", edits::hand_over({fs::path("/opt/editor"), app::host::Host::Lightroom}));
    const Photo& b = s.photos.back();
    ASSERT_TRUE(b.host);
    EXPECT_EQ(b.host->kind, app::host::Host::Lightroom);
    EXPECT_EQ(s.tracker.dirty.count(b.id), 1u);
}

TEST(State, OpensSavesAndReopensTheDocument) {
    const fs::path dir = testing_support::fresh_dir("state-open");
    app::StatePlaces places;
    places.session = dir / "session.toml";
    places.preferences = dir / "preferences.toml";
    places.persisted = dir / "app.state";
    // Written before the first open, which reads the initial film from it.
    testing_support::write_file(*places.preferences, "initial_film = \"trix400\"\n");
    {
        // This state ends with its block, so the second one is built from the files on disk.
        app::State state = app::State::open(places);
        EXPECT_TRUE(state.session.photos.empty());
        EXPECT_EQ(state.session.new_params, state.preferences.defaults.for_stock(Stock::TriX400));
        EXPECT_EQ(state.session.revision, 1u);
        ASSERT_TRUE(state.persisted.export_presets);
        EXPECT_EQ(state.persisted.ticked_presets().size(), 1u);

        state.session.add("/p/a.jpg");
        state.session.select_all();
        state.persisted.toured = true;
        state.viewer.solo = state.session.primary_id;
        state.after_selection();
        // The solo photo is still the primary one, so it stays.
        EXPECT_EQ(state.viewer.solo, state.session.primary_id);
        state.session.selected.clear();
        state.session.primary_id.reset();
        state.list.reveal_primary = false;
        // With the selection gone, the call has to end the solo view and ask the list to reveal
        // the primary again.
        state.after_selection();
        EXPECT_TRUE(state.list.reveal_primary);
        EXPECT_EQ(state.viewer.solo, std::nullopt);
        state.session.select_all();
        state.save();
    }
    app::State again = app::State::open(places);
    EXPECT_EQ(again.session.photos.size(), 1u);
    // The photo got its stock from new_params when it was added, and kept it through the save.
    EXPECT_EQ(again.session.photos[0].params.stock, Stock::TriX400);
    EXPECT_TRUE(again.persisted.toured);
    EXPECT_EQ(again.preferences.defaults.initial_film, Stock::TriX400);
}

}  // namespace
