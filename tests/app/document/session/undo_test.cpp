#include "app/document/session/undo.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/session/session.hpp"
#include "app/fixtures.hpp"

namespace {

using app::session::Photo;
using app::session::PhotoId;
using app::session::Session;
using app::session::undo::Snapshot;
using film::params::FilmParams;
using film::stock::Stock;
namespace fs = std::filesystem;

using app_fixtures::with_count;

Photo& by_id(Session& s, PhotoId id) { return s.photos[s.index.at(id)]; }

TEST(Snapshot, OneEditRebuildsOneBlock) {
    Session s = with_count(200);
    const Snapshot before = s.snapshot();
    ASSERT_EQ(before.blocks->size(), 4u);  // ids 1..200 in blocks 0..3

    s.photo_mut(100)->params.amount = 70;
    const Snapshot after = s.snapshot();
    ASSERT_EQ(after.blocks->size(), 4u);
    for (std::size_t n : {0u, 2u, 3u}) EXPECT_EQ((*before.blocks)[n], (*after.blocks)[n]) << n;
    EXPECT_NE((*before.blocks)[1], (*after.blocks)[1]);
    EXPECT_FALSE(before == after);
    EXPECT_EQ(after.entry(100)->params.amount, 70);
    EXPECT_TRUE(s.tracker.dirty.empty());

    // A second snapshot without change shares every block.
    const Snapshot again = s.snapshot();
    for (std::size_t n = 0; n < 4; ++n) EXPECT_EQ((*after.blocks)[n], (*again.blocks)[n]);
    EXPECT_TRUE(after == again);

    // A value set and set back before the snapshot keeps the old block.
    s.photo_mut(150)->params.amount = 10;
    s.photo_mut(150)->params.amount = FilmParams::defaults_for(Stock::None).amount;
    const Snapshot back = s.snapshot();
    EXPECT_EQ((*again.blocks)[2], (*back.blocks)[2]);
}

TEST(Snapshot, WhatMakesAnUndoPoint) {
    Session s = with_count(3);
    const Snapshot start = s.snapshot();

    std::vector<fs::path> more;
    for (int i = 0; i < 10; ++i) more.emplace_back("/q/" + std::to_string(i) + ".jpg");
    s.add_all(more);
    const Snapshot added = s.snapshot();
    EXPECT_TRUE(start == added) << "adding photos is no undo point";

    s.selected = {5};
    s.remove_selected();
    EXPECT_FALSE(added == s.snapshot()) << "removing one is";

    Session t = with_count(2);
    const Snapshot plain = t.snapshot();
    t.selected = {1};
    t.make_variants(false);
    EXPECT_FALSE(plain == t.snapshot()) << "a variant is";

    Session u = with_count(2);
    const Snapshot unstyled = u.snapshot();
    u.photo_mut(2)->style = "/styles/a.kvstyle";
    const Snapshot styled = u.snapshot();
    EXPECT_FALSE(unstyled == styled) << "a style is";
    u.photo_mut(2)->style = "/styles//a.kvstyle";
    EXPECT_TRUE(styled == u.snapshot()) << "style paths compare by component";
}

TEST(Restore, UndoingVariantsRemovalsAndAdditions) {
    Session s = with_count(3);
    const Snapshot start = s.snapshot();

    // Undoing New Variant hides the variant; the selection falls back.
    s.selected = {2};
    s.primary_id = 2;
    s.make_variants(false);
    const PhotoId variant = *s.primary_id;
    s.snapshot();
    s.restore(start);
    EXPECT_TRUE(by_id(s, variant).removed);
    EXPECT_EQ(s.selected_ids(), std::vector<PhotoId>{3});
    EXPECT_EQ(s.primary_id, 3u);

    // Undoing a removal brings the photo back and selects it.
    const Snapshot shown = s.snapshot();
    s.selected = {1};
    s.remove_selected();
    s.snapshot();
    s.restore(shown);
    EXPECT_FALSE(by_id(s, 1).removed);
    EXPECT_EQ(s.selected_ids(), std::vector<PhotoId>{1});
    EXPECT_EQ(s.primary_id, 1u);
    EXPECT_EQ(s.anchor, 1u);

    // A photo added after the state goes back to its starting edit, no
    // style, and stays in the list.
    s.new_params = FilmParams::defaults_for(Stock::Portra400);
    std::vector<fs::path> later = {"/q/late.jpg"};
    s.add_all(later);
    const PhotoId late = s.last_id;
    Photo& p = *s.photo_mut(late);
    p.params.amount = 99;
    p.style = "/styles/x.kvstyle";
    s.snapshot();
    s.restore(start);
    EXPECT_EQ(by_id(s, late).params, s.new_params);
    EXPECT_EQ(by_id(s, late).style, std::nullopt);
    EXPECT_TRUE(by_id(s, late).visible());

    // Even when it was removed since: the state before its addition shows it.
    s.selected = {late};
    s.remove_selected();
    s.snapshot();
    s.restore(start);
    EXPECT_TRUE(by_id(s, late).visible());
    EXPECT_EQ(s.selected_ids(), std::vector<PhotoId>{late});
}

TEST(Prune, DropsOnlyWhatNoLiveStateCanBringBack) {
    Session s = with_count(3);
    std::optional<Snapshot> held = s.snapshot();
    s.selected = {2};
    s.remove_selected();
    const Snapshot removed = s.snapshot();

    // Still visible in a held state: kept.
    s.prune();
    EXPECT_EQ(s.photos.size(), 3u);
    EXPECT_EQ(s.prunes, 0u);
    const auto seed_path = by_id(s, 2).path;

    // That state forgotten: dropped, with its seed; later states that lack it
    // equal older ones that still show it.
    held.reset();
    s.prune();
    EXPECT_EQ(s.photos.size(), 2u);
    EXPECT_EQ(s.prunes, 1u);
    EXPECT_FALSE(s.index.count(2));
    EXPECT_EQ(s.seed_of(seed_path), app::session::NO_SEED);
    s.photo_mut(1);  // block 0 is rebuilt without the dropped photo
    const Snapshot later = s.snapshot();
    EXPECT_NE((*later.blocks)[0], (*removed.blocks)[0]);
    EXPECT_EQ(later.entry(2), nullptr);
    EXPECT_TRUE(later == removed);

    // A removed photo not yet snapshotted is kept.
    s.selected = {1};
    s.remove_selected();
    s.prune();
    EXPECT_EQ(s.photos.size(), 2u);

    // A photo removed after it was added is kept while a state from before
    // its addition is held (going back there shows it), and dropped after.
    Session n = with_count(1);
    std::optional<Snapshot> before_add = n.snapshot();
    ASSERT_TRUE(n.add("/q/new.jpg"));
    n.selected = {n.last_id};
    n.remove_selected();
    n.snapshot();
    n.prune();
    EXPECT_EQ(n.photos.size(), 2u);
    before_add.reset();
    n.prune();
    EXPECT_EQ(n.photos.size(), 1u);

    // A sent-back copy goes whatever the history holds.
    Session t = with_count(2);
    const Snapshot keep = t.snapshot();
    t.photo_mut(1)->return_selection = {2};
    by_id(t, 2).return_selection = {1};
    t.send_back(by_id(t, 1).path);
    t.anchor = 1;
    t.prune();
    EXPECT_EQ(t.photos.size(), 1u);
    EXPECT_TRUE(t.photos[0].return_selection.empty());
    EXPECT_EQ(t.anchor, t.primary_id);
    (void)keep;
}

}  // namespace
