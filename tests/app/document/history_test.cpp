/*
 * Drives the undo history with made-up times instead of a clock. follow() is given the session and
 * the time of each frame; it records a state once the session has been quiet for a second, or
 * after 30 seconds of steady change. undo() and redo() write a recorded state back into the
 * session and choose a fitting selection. The first test covers the same rules on plain integers,
 * through the Undoer that History builds on.
 */
#include "app/document/history.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/fixtures.hpp"
#include "app/document/undoer.hpp"

namespace {

using app::history::History;
using app::session::PhotoId;
using app::session::Session;
using film::params::FilmParams;
using film::stock::Stock;
namespace fs = std::filesystem;

constexpr double FRAME = 1.0 / 60.0;

using app_fixtures::with_count;

// Frames from `from` to `to` (exclusive), each following the session after
// `each` ran.
template <class Each>
double frames(History& h, Session& s, double from, double to, Each each) {
    double t = from;
    for (; t < to; t += FRAME) {
        each(t);
        h.follow(s, t);
    }
    // This is the first time that was not run. Passing it on as the next start keeps the frames
    // evenly spaced, with none repeated.
    return t;
}

double idle(History& h, Session& s, double from, double to) {
    return frames(h, s, from, to, [](double) {});
}

void set_amount(Session& s, float amount) {
    // Reaches selected photos only, so each test selects one first.
    s.edit_selected([&](app::session::Photo& p) { p.params.amount = amount; });
}

TEST(Undoer, RulesOnPlainValues) {
    app::Undoer<int> u;
    // The very first value is recorded at once, without waiting for quiet.
    u.feed(0.0, 1);
    EXPECT_EQ(u.undo_count(), 1u);
    EXPECT_EQ(u.undo(1), std::nullopt) << "one state equal to the present";

    u.feed(1.0, 2);       // flux starts
    u.feed(1.5, 2);       // stable for 0.5 s only
    EXPECT_EQ(u.undo_count(), 1u);
    // The 2 was first seen at 1.0, so at 2.0 it has been stable for a full second and becomes a
    // state.
    u.feed(2.0, 2);
    EXPECT_EQ(u.undo_count(), 2u);
    EXPECT_EQ(u.undo(2), 1);
    EXPECT_EQ(u.redo_count(), 1u);
    EXPECT_EQ(u.redo(1), 2);

    // Redo from a present that is not the newest state clears the redo list.
    EXPECT_EQ(u.undo(2), 1);
    // 7 is not the 1 that Undo went back to, so something has changed since and the 2 kept for
    // redo no longer follows.
    EXPECT_EQ(u.redo(7), std::nullopt);
    EXPECT_EQ(u.redo_count(), 0u);

    // Undo from an unrecorded present keeps it for redo.
    app::Undoer<int> v;
    // add_step() records at once, with no time involved.
    v.add_step(1);
    v.add_step(2);
    // The present 3 was never recorded, so Undo goes to the newest state, 2, and not past it to 1.
    EXPECT_EQ(v.undo(3), 2);
    EXPECT_EQ(v.redo(2), 3);
}

TEST(History, SliderDragIsOneState) {
    Session s = with_count(2);
    s.selected = {1};
    History h(s);
    h.follow(s, 0.0);
    ASSERT_EQ(h.undoer().undo_count(), 1u);

    // Three seconds of dragging, a new value every frame.
    double t = frames(h, s, 0.5, 3.5, [&](double now) { set_amount(s, static_cast<float>(now * 10.0)); });
    EXPECT_EQ(h.undoer().undo_count(), 1u);
    t = idle(h, s, t, 4.4);
    EXPECT_EQ(h.undoer().undo_count(), 1u) << "not yet a second of quiet";
    // The last change came just before 3.5. At 4.4 that is about 0.9 s of quiet, at 4.6 about 1.1
    // s, and the whole drag becomes one state.
    idle(h, s, t, 4.6);
    EXPECT_EQ(h.undoer().undo_count(), 2u);

    EXPECT_TRUE(h.undo(s));
    EXPECT_EQ(s.find(1)->params.amount, FilmParams::defaults_for(Stock::None).amount);
}

TEST(History, LongRunOfChangesIsCutEvery30Seconds) {
    Session s = with_count(1);
    s.selected = {1};
    History h(s);
    h.follow(s, 0.0);
    // The change begins at 1.0, so the 30 seconds are up at 31.0: no new state by 30.9, one by
    // 31.2.
    double t = frames(h, s, 1.0, 30.9, [&](double now) { set_amount(s, static_cast<float>(now)); });
    EXPECT_EQ(h.undoer().undo_count(), 1u);
    t = frames(h, s, t, 31.2, [&](double now) { set_amount(s, static_cast<float>(now)); });
    EXPECT_EQ(h.undoer().undo_count(), 2u) << "30 s after the change began";
    t = frames(h, s, t, 40.0, [&](double now) { set_amount(s, static_cast<float>(now)); });
    // The last change is just before 40, so the quiet second ends near 41 and the rest of the run
    // is recorded.
    idle(h, s, t, 41.5);
    EXPECT_EQ(h.undoer().undo_count(), 3u) << "and once it stops";
}

TEST(History, KeepsAHundredStates) {
    Session s = with_count(1);
    s.selected = {1};
    History h(s);
    double t = 0.0;
    h.follow(s, t);
    for (int i = 1; i <= 100; ++i) {
        set_amount(s, static_cast<float>(i) / 2.0f);
        h.follow(s, t += 0.1);
        // The new value was first seen in the call above; 1.1 s later it has been quiet long
        // enough to be recorded. The first state and 100 changes make 101.
        h.follow(s, t += 1.1);
    }
    EXPECT_EQ(h.undoer().undo_count(), 100u) << "the oldest of 101 is gone";
    int undone = 0;
    while (h.undo(s)) ++undone;
    // One of the 100 states is the present, which leaves 99 to go back to.
    EXPECT_EQ(undone, 99);
    EXPECT_FALSE(h.undo(s));
    EXPECT_EQ(s.find(1)->params.amount, 0.5f);  // the second state recorded
}

TEST(History, EditingAfterUndoClearsRedo) {
    Session s = with_count(1);
    s.selected = {1};
    History h(s);
    h.follow(s, 0.0);
    set_amount(s, 70);
    idle(h, s, 0.1, 1.5);
    ASSERT_TRUE(h.undo(s));
    EXPECT_EQ(h.undoer().redo_count(), 1u);
    set_amount(s, 20);
    // A single frame is enough: redo is cleared as soon as a change is seen, long before the new
    // value is recorded.
    h.follow(s, 2.0);
    EXPECT_EQ(h.undoer().redo_count(), 0u);
    EXPECT_FALSE(h.redo(s));
}

TEST(History, UndoingVariantsFallsBackToTheirPlace) {
    Session s = with_count(3);  // ids 1, 2, 3
    s.selected = {2};
    s.primary_id = 2;
    History h(s);
    h.follow(s, 0.0);
    s.make_variants(false);
    s.make_variants(false);  // of the first variant
    s.selected = {4, 5};
    h.follow(s, 0.1);
    // 1.1 s after the call above, so the two variants now belong to a recorded state.
    h.follow(s, 1.2);
    ASSERT_TRUE(h.undo(s));
    // Photos unknown to the restored state are hidden, not erased, so ids 4 and 5 can still be
    // found. The visible list is then 1, 2, 3, and place 2, counted from 0, holds photo 3.
    EXPECT_TRUE(s.find(4)->removed);
    EXPECT_TRUE(s.find(5)->removed);
    // The list is 1, 2, 4, 5, 3: the first variant stood at visible place 2.
    EXPECT_EQ(s.selected_ids(), std::vector<PhotoId>{3});
}

TEST(History, UndoingAFileAddedAgainHidesIt) {
    Session s = with_count(3);
    History h(s);
    h.follow(s, 0.0);
    s.selected = {2};
    s.primary_id = 2;
    s.remove_selected();
    idle(h, s, 0.1, 1.3);
    ASSERT_EQ(h.undoer().undo_count(), 2u);

    // The removed file comes back under its old id and is selected.
    ASSERT_TRUE(s.add(s.find(2)->path));
    s.selected = {2};
    s.primary_id = 2;
    idle(h, s, 1.4, 2.6);
    ASSERT_EQ(h.undoer().undo_count(), 3u);

    ASSERT_TRUE(h.undo(s));
    // The state before has photo 2 removed, so Undo takes away the file that was added again.
    EXPECT_TRUE(s.find(2)->removed);
    EXPECT_EQ(s.selected_ids(), std::vector<PhotoId>{3}) << "the neighbour takes its place";
    EXPECT_EQ(s.primary_id, 3u);
}

TEST(History, UndoingTheRemovalOfAPhotoJustAddedBringsItBack) {
    // Adding makes no undo point, so the state Undo goes back to was taken
    // before the photo was there and has no entry for it.
    Session s = with_count(2);
    History h(s);
    h.follow(s, 0.0);
    ASSERT_TRUE(s.add("/q/new.jpg"));
    const PhotoId added = s.last_id;
    s.selected = {added};
    s.primary_id = added;
    idle(h, s, 0.1, 1.3);
    s.remove_selected();
    idle(h, s, 1.4, 2.6);
    // The session is written meanwhile: the photo is still within reach.
    s.prune();
    ASSERT_NE(s.find(added), nullptr) << "pruned while Undo can still bring it back";

    // The restored state says nothing about the new photo, yet it must come back, since removing
    // it was the step being undone.
    ASSERT_TRUE(h.undo(s));
    EXPECT_TRUE(s.find(added)->visible());
    EXPECT_EQ(s.selected_ids(), std::vector<PhotoId>{added});
    ASSERT_TRUE(h.redo(s));
    EXPECT_TRUE(s.find(added)->removed) << "and Redo removes it again";
}

TEST(History, UndoSelectsWhatItChanged) {
    Session s = with_count(5);
    History h(s);
    h.follow(s, 0.0);
    s.selected = {1, 2, 3};
    s.primary_id = 1;
    s.edit_selected([](app::session::Photo& p) { p.params = p.params.with_stock(Stock::TriX400); });
    idle(h, s, 0.1, 1.3);
    s.selected = {5};
    s.primary_id = 5;
    // Only the selection changes here. It is no step of its own, so the Undo below still goes to
    // the stock change.
    h.follow(s, 1.4);
    ASSERT_TRUE(h.undo(s));
    EXPECT_EQ(s.selected_ids(), (std::vector<PhotoId>{1, 2, 3}));
    // The primary is 3, although it was 1 when the edit was made: the selection comes from the
    // changed photos, not from the one before the edit.
    EXPECT_EQ(s.primary_id, 3u);
    EXPECT_EQ(s.find(2)->params.stock, Stock::None);
}

TEST(History, AgentEditIsExactlyOneStep) {
    Session s = with_count(2);
    s.selected = {1};
    History h(s);
    h.follow(s, 0.0);

    // A manual edit half a second before the agent's belongs to the state
    // before it.
    set_amount(s, 30);
    // The new amount has had no quiet second yet, so it is still unrecorded when the agent's edit
    // arrives.
    h.follow(s, 0.5);
    const auto token = h.state_token();
    FilmParams agent = s.find(2)->params;
    agent.stock = Stock::Portra400;
    const std::vector<std::pair<PhotoId, FilmParams>> edits = {{2, agent}};
    // First closes the pending manual edit as a state of its own, then records the agent's edit
    // without waiting. If the two shared a state, Undo would also take back the 30.
    h.one_step(s, edits, fs::path("/styles/agent.kvstyle"), 1.0);
    EXPECT_NE(h.state_token(), token);
    EXPECT_EQ(s.find(2)->style, fs::path("/styles/agent.kvstyle"));
    // A normal frame straight after must not add a second step for the same edit.
    h.follow(s, 1.0 + FRAME);

    ASSERT_TRUE(h.undo(s));
    EXPECT_EQ(s.find(2)->params.stock, Stock::None);
    EXPECT_EQ(s.find(2)->style, std::nullopt);
    EXPECT_EQ(s.find(1)->params.amount, 30) << "the manual edit stays";
    EXPECT_TRUE(h.redo(s));
    EXPECT_EQ(s.find(2)->params.stock, Stock::Portra400);
}

TEST(History, QuietFramesLookOnlyAtChangedPhotos) {
    Session s = with_count(3);
    History h(s);
    h.follow(s, 0.0);
    const auto token = h.state_token();
    const auto blocks = h.current().blocks;
    s.photo_mut(2);  // touched, not changed
    // photo_mut() marks the photo as dirty even if nothing is written. follow() compares it with
    // the recorded state, finds no difference, keeps the token and the blocks, and clears the mark
    // so that the next frame need not look again.
    h.follow(s, 0.1);
    EXPECT_EQ(h.state_token(), token);
    EXPECT_EQ(h.current().blocks, blocks);
    EXPECT_TRUE(s.tracker.dirty.empty());
}

}  // namespace
