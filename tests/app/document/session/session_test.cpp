/*
 * Drives a session through adding, ordering, selecting, making variants, removing and sending back
 * photos, and checks the state left behind. The session tests start from a list of paths, and
 * those that need ids read them from the visible list, because ids follow the order of adding
 * while the list is sorted. Some steps go through the session's own methods; others write fields
 * such as selected, removed or host directly to set up a state without side effects. Removal hides
 * an entry and leaves it in photos, so a position in photos and a position in the visible list can
 * differ afterwards.
 */
#include "app/document/session/session.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using app::session::Photo;
using app::session::PhotoId;
using app::session::Session;
using film::params::FilmParams;
using film::stock::Stock;
namespace fs = std::filesystem;

// A session holding the given files, nothing selected.
Session with_files(std::vector<fs::path> paths) {
    Session s;
    s.add_all(paths);
    return s;
}

std::vector<std::string> paths_of(const Session& s) {
    std::vector<std::string> out;
    for (const Photo* p : s.list()) out.push_back(p->path.string());
    return out;
}

std::vector<std::string> labels_of(const Session& s) {
    std::vector<std::string> out;
    for (const Photo* p : s.list()) out.push_back(s.label(*p));
    return out;
}

// The ids of the visible photos, in list order.
std::vector<PhotoId> ids(const Session& s) { return s.visible_ids(); }

std::vector<PhotoId> selection_of(const Session& s) { return s.selected_ids(); }

// Selects exactly these photos, the last one primary.
void select(Session& s, std::vector<PhotoId> chosen) {
    // Writes the two fields directly, so the anchor keeps whatever value it had. The set drops
    // duplicates and the order of choosing, which is why the primary is taken from the vector.
    s.selected = std::set<PhotoId>(chosen.begin(), chosen.end());
    s.primary_id = chosen.empty() ? std::nullopt : std::optional<PhotoId>(chosen.back());
}

TEST(SessionOrder, LowerCasedNameThenFolderThenAge) {
    // These get the ids 1, 2 and 3. The last two share the lower-cased name a.jpg, so their
    // folders decide and /x comes before /y; b.jpg goes last although it was added first.
    Session s = with_files({"/z/b.jpg", "/y/A.jpg", "/x/a.jpg"});
    EXPECT_EQ(paths_of(s), (std::vector<std::string>{"/x/a.jpg", "/y/A.jpg", "/z/b.jpg"}));
    // Ids follow the order of adding, not the list order.
    EXPECT_EQ(s.find(ids(s)[0])->id, 3u);
    EXPECT_EQ(s.last_id, 3u);
    // Index maps an id to its position in photos and has to follow when the list is sorted: id 3,
    // added last, is at position 0 here.
    for (std::size_t i = 0; i < s.photos.size(); ++i) EXPECT_EQ(s.index.at(s.photos[i].id), i);

    // Paths equal component by component are one file.
    EXPECT_EQ(s.family("/x//a.jpg").size(), 1u);
    EXPECT_EQ(s.family("/x/a.jpg/").size(), 1u);
    EXPECT_TRUE(s.family("/w/a.jpg").empty());
    // Case is folded for the order only. Looking up a file still tells A.jpg from a.jpg.
    EXPECT_TRUE(s.family("/x/A.jpg").empty());
}

TEST(SessionOrder, VariantsStandWithTheirFileAndAreNumbered) {
    Session s = with_files({"/p/a.jpg", "/p/b.jpg"});
    const PhotoId a = ids(s)[0];
    select(s, {a});
    // This call moves the selection to the new variant, so the next one clones that variant and
    // not the first photo. Both join the family of a.jpg.
    s.make_variants(false);
    s.make_variants(true);
    EXPECT_EQ(labels_of(s), (std::vector<std::string>{"a.jpg (1)", "a.jpg (2)", "a.jpg (3)", "b.jpg"}));
    EXPECT_EQ(s.family("/p/a.jpg").size(), 3u);
    // A family is a range of positions in photos. The three entries of a.jpg fill 0 to 2, so b.jpg
    // begins at 3.
    EXPECT_EQ(s.family("/p/b.jpg").begin, 3u);

    // A removed photo gets no number and the others close up.
    s.remove_one(ids(s)[1]);
    EXPECT_EQ(labels_of(s), (std::vector<std::string>{"a.jpg (1)", "a.jpg (2)", "b.jpg"}));
    // The hidden entry keeps position 1 in photos, while the visible list skips it and has the
    // third entry there.
    const PhotoId hidden = s.photos[1].id;
    EXPECT_EQ(s.variant_number(hidden), std::nullopt);
    s.remove_one(ids(s)[1]);
    // One visible photo is left of the three, and a photo alone in its family is labelled without
    // a number.
    EXPECT_EQ(labels_of(s), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(s.variant_number(999), std::nullopt);
}

TEST(SessionNames, NameAndOrderName) {
    struct Case {
        const char* path;
        const char* name;
        const char* order;
    };
    // A trailing slash and a "." component are skipped, so the name comes from the component
    // before them; the root and ".." have no name. A byte that is not valid UTF-8 becomes the
    // replacement character U+FFFD, and lower-casing reaches beyond ASCII, as É shows.
    const Case cases[] = {
        {"/photos/Élan.JPG", "Élan.JPG", "élan.jpg"},
        {"/photos/x.jpg/", "x.jpg", "x.jpg"},
        {"/photos/./", "photos", "photos"},
        {"/", "", ""},
        {"/photos/..", "", ""},
        {"/photos/\xff.jpg", "\xEF\xBF\xBD.jpg", "\xEF\xBF\xBD.jpg"},
    };
    for (const Case& c : cases) {
        Photo p;
        p.path = c.path;
        EXPECT_EQ(p.name(), c.name) << c.path;
        EXPECT_EQ(app::session::order_name(c.path), c.order) << c.path;
    }
}

TEST(SessionSelection, Toggle) {
    Session s = with_files({"/p/1.jpg", "/p/2.jpg", "/p/3.jpg"});
    const auto id = ids(s);

    // The only selected photo stays selected and primary; it becomes the anchor.
    s.toggle(id[1]);
    // Moved away by hand, so that the next toggle has to bring it back.
    s.anchor = id[0];
    s.toggle(id[1]);
    EXPECT_EQ(selection_of(s), (std::vector<PhotoId>{id[1]}));
    EXPECT_EQ(s.primary_id, id[1]);
    EXPECT_EQ(s.anchor, id[1]);

    // Deselecting the primary hands it to the last selected photo in list order.
    s.toggle(id[2]);
    s.toggle(id[0]);
    EXPECT_EQ(s.primary_id, id[0]);
    s.toggle(id[0]);
    EXPECT_EQ(selection_of(s), (std::vector<PhotoId>{id[1], id[2]}));
    EXPECT_EQ(s.primary_id, id[2]);
}

TEST(SessionSelection, ExtendTo) {
    Session s = with_files({"/p/1.jpg", "/p/2.jpg", "/p/3.jpg", "/p/4.jpg"});
    const auto id = ids(s);
    // With neither anchor nor primary there is nothing to extend from, so the photo is selected
    // alone.
    s.extend_to(id[2]);
    EXPECT_EQ(selection_of(s), (std::vector<PhotoId>{id[2]}));
    EXPECT_EQ(s.primary_id, id[2]);

    s.toggle(id[3]);
    // The toggle made 4.jpg the anchor, so the range runs from there back to 2.jpg. The photo
    // extended to becomes primary while the anchor stays, which lets a further extension start
    // from 4.jpg again.
    s.extend_to(id[1]);
    EXPECT_EQ(selection_of(s), (std::vector<PhotoId>{id[1], id[2], id[3]}));
    EXPECT_EQ(s.primary_id, id[1]);
    EXPECT_EQ(s.anchor, id[3]);
}

TEST(SessionSelection, Step) {
    Session s = with_files({"/p/1.jpg", "/p/2.jpg", "/p/3.jpg"});
    const auto id = ids(s);

    // No primary: the first photo, also with extend.
    s.step(1, true);
    EXPECT_EQ(selection_of(s), (std::vector<PhotoId>{id[0]}));
    EXPECT_EQ(s.anchor, id[0]);

    s.step(1, true);
    EXPECT_EQ(selection_of(s), (std::vector<PhotoId>{id[0], id[1]}));
    EXPECT_EQ(s.primary_id, id[1]);

    // From the second photo this would land before the list, so it stops at the first one. Without
    // extend the old selection is replaced.
    s.step(-3, false);
    EXPECT_EQ(selection_of(s), (std::vector<PhotoId>{id[0]}));
    // Stops at the last photo, and the next step stays there and does not wrap round.
    s.step(5, false);
    s.step(1, false);
    EXPECT_EQ(selection_of(s), (std::vector<PhotoId>{id[2]}));
    EXPECT_EQ(s.primary_id, id[2]);
    EXPECT_EQ(s.anchor, id[2]);

    Session empty;
    empty.step(1, false);
    EXPECT_TRUE(empty.selected.empty());
    EXPECT_EQ(empty.revision, 1u);
}

TEST(SessionSelection, SelectAllAndReads) {
    Session s = with_files({"/p/1.jpg", "/p/2.jpg", "/p/3.jpg"});
    const auto id = ids(s);
    s.select_all();
    // There was no primary before, so the first photo takes that place.
    EXPECT_EQ(s.primary_id, id[0]);
    EXPECT_EQ(selection_of(s).size(), 3u);

    // The primary's settings come first, the others in list order.
    s.primary_id = id[1];
    // The amount is set to the photo's own id, which tells the returned settings apart: with 2.jpg
    // as primary they come as 2, 1, 3.
    for (Photo& p : s.photos) p.params.amount = static_cast<float>(p.id);
    const auto params = s.selected_params();
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params[0].amount, static_cast<float>(id[1]));
    EXPECT_EQ(params[1].amount, static_cast<float>(id[0]));
    EXPECT_EQ(params[2].amount, static_cast<float>(id[2]));

    // Counts from the primary, 2.jpg, and does not skip 3.jpg for being selected already.
    EXPECT_EQ(s.next_file(), fs::path("/p/3.jpg"));
    s.primary_id = id[2];
    EXPECT_EQ(s.next_file(), std::nullopt);
}

TEST(SessionSelection, CommonStyle) {
    Session s = with_files({"/p/1.jpg", "/p/2.jpg"});
    s.select_all();
    // No style at all reads the same as differing styles or an empty selection, both checked
    // below: a caller can't tell the three apart by this value.
    EXPECT_EQ(s.common_style(), std::nullopt);
    for (Photo& p : s.photos) p.style = "/styles/warm.kvstyle";
    // The doubled slash is no difference, as style paths are compared by component.
    s.photos[1].style = "/styles//warm.kvstyle";
    EXPECT_EQ(s.common_style(), fs::path("/styles/warm.kvstyle"));
    s.photos[1].style = "/styles/cold.kvstyle";
    EXPECT_EQ(s.common_style(), std::nullopt);
    s.selected.clear();
    EXPECT_EQ(s.common_style(), std::nullopt);
}

TEST(SessionAdd, SeedsAndRevival) {
    Session s;
    // A path that was never added gets this fixed value and no error.
    EXPECT_EQ(s.seed_of("/never/added.jpg"), 0x5EEDF11Eu);
    ASSERT_TRUE(s.add("/p/a.jpg"));
    ASSERT_TRUE(s.add("/p/b.jpg"));
    const std::uint32_t seed = s.seed_of("/p/a.jpg");

    // A file already shown: nothing but the revision moves.
    const auto revision = s.revision;
    EXPECT_FALSE(s.add("/p//a.jpg"));
    EXPECT_EQ(s.photos.size(), 2u);
    EXPECT_EQ(s.revision, revision + 1);

    // Its only photo removed: the same entry comes back, fresh.
    Photo* a = s.photo_mut(ids(s)[0]);
    const PhotoId id = a->id;
    a->params.amount = 90;
    a->style = "/styles/x.kvstyle";
    a->removed = true;
    // Changed after the file was first added, to show that the revived photo takes the present
    // defaults and not those it started with.
    s.new_params = FilmParams::defaults_for(Stock::TriX400);
    EXPECT_TRUE(s.add("/p/a.jpg"));
    ASSERT_EQ(s.photos.size(), 2u);
    EXPECT_EQ(s.photos[0].id, id);
    EXPECT_FALSE(s.photos[0].removed);
    EXPECT_EQ(s.photos[0].params, s.new_params);
    EXPECT_EQ(s.photos[0].start_params, s.new_params);
    EXPECT_EQ(s.photos[0].style, std::nullopt);
    // The seed goes with the file's path, so it outlasts the removal.
    EXPECT_EQ(s.seed_of("/p/a.jpg"), seed);
    EXPECT_TRUE(s.selected.empty());
}

TEST(SessionAdd, AddAll) {
    Session s = with_files({"/p/a.jpg"});
    std::vector<fs::path> again = {"/p/b.jpg", "/p//b.jpg", "/p/a.jpg"};
    // Both spellings of b.jpg are one file and a.jpg is already shown, so one photo of three paths
    // is counted.
    EXPECT_EQ(s.add_all(again), 1u);
    EXPECT_EQ(s.photos.size(), 2u);
    EXPECT_EQ(s.add_all(again), 0u);

    s.photos[0].removed = true;
    const PhotoId old = s.photos[0].id;
    std::vector<fs::path> one = {"/p/a.jpg"};
    // Bringing back a removed photo counts as adding, though the entry and its id are the old
    // ones.
    EXPECT_EQ(s.add_all(one), 1u);
    EXPECT_EQ(s.photos[0].id, old);
    EXPECT_TRUE(s.photos[0].visible());
}

TEST(SessionVariants, CloneAndNew) {
    Session s = with_files({"/p/a.jpg", "/p/b.jpg"});
    const auto id = ids(s);
    s.photos[0].params.amount = 80;
    s.photos[0].style = "/styles/x.kvstyle";
    s.photos[1].problem = "unreadable";
    select(s, {id[0], id[1]});

    s.make_variants(true);
    ASSERT_EQ(s.photos.size(), 4u);
    // Ids go on from 2, one new photo for each selected one, and the variants replace their
    // sources in the selection.
    EXPECT_EQ(selection_of(s), (std::vector<PhotoId>{3, 4}));
    EXPECT_EQ(s.primary_id, 4u);
    EXPECT_EQ(s.anchor, 4u);
    const Photo* clone = s.find(3);
    EXPECT_TRUE(clone->variant);
    EXPECT_EQ(clone->params.amount, 80);
    EXPECT_EQ(clone->style, fs::path("/styles/x.kvstyle"));

    select(s, {id[1]});
    s.new_params = FilmParams::defaults_for(Stock::Velvia50);
    s.make_variants(false);
    const Photo* fresh = s.find(5);
    // A new variant starts from new_params without a style, but the problem text of the same file
    // comes along.
    EXPECT_EQ(fresh->problem, "unreadable");
    EXPECT_EQ(fresh->params, s.new_params);
    EXPECT_EQ(fresh->style, std::nullopt);
    EXPECT_EQ(s.seed_of(fresh->path), s.seed_of("/p/b.jpg"));

    // Hand-over copies get no variants.
    s.photos[0].host = app::session::HandOver{std::nullopt, app::host::Host::Lightroom};
    // One hand-over copy among the selected photos is enough to refuse the whole call; b.jpg gets
    // no variant either.
    select(s, {s.photos[0].id, id[1]});
    EXPECT_FALSE(s.can_make_variants());
    const auto count = s.photos.size();
    s.make_variants(true);
    s.make_variants(false);
    EXPECT_EQ(s.photos.size(), count);
    s.selected.clear();
    EXPECT_FALSE(s.can_make_variants());
}

TEST(SessionRemove, NeighbourTakesTheSelection) {
    struct Case {
        const char* name;
        std::vector<int> selected;  // positions
        int removed_one;            // -1: remove_selected
        std::vector<int> expected;  // visible positions selected afterwards (of the original list)
    };
    // The photo after the removed ones takes the selection, or the one before when none follows:
    // removing 3 and 4 selects 2. Removing a selected photo by id replaces the whole selection
    // with that neighbour, so 0 is dropped when 2 goes from {0, 2, 3}. Removing an unselected
    // photo changes no selection.
    const Case cases[] = {
        {"last two selected", {3, 4}, -1, {2}},
        {"middle one", {1}, -1, {2}},
        {"one of several, by id", {0, 2, 3}, 2, {3}},
        {"the last, by id, among others", {0, 4}, 4, {3}},
        {"not selected, by id", {0, 1}, 3, {0, 1}},
        {"all of them", {0, 1, 2, 3, 4}, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = with_files({"/p/0.jpg", "/p/1.jpg", "/p/2.jpg", "/p/3.jpg", "/p/4.jpg"});
        // Taken before the removal, because the positions in the cases refer to the full list and
        // the visible one closes up.
        const auto id = ids(s);
        std::vector<PhotoId> chosen;
        for (int at : c.selected) chosen.push_back(id[static_cast<std::size_t>(at)]);
        select(s, chosen);
        if (c.removed_one < 0) {
            EXPECT_EQ(s.remove_selected(), c.selected.size());
        } else {
            s.remove_one(id[static_cast<std::size_t>(c.removed_one)]);
        }
        std::vector<PhotoId> expected;
        for (int at : c.expected) expected.push_back(id[static_cast<std::size_t>(at)]);
        EXPECT_EQ(selection_of(s), expected);
        if (expected.empty()) {
            EXPECT_EQ(s.primary_id, std::nullopt);
            EXPECT_EQ(s.anchor, std::nullopt);
        } else if (expected.size() == 1) {
            EXPECT_EQ(s.primary_id, expected[0]);
        }
        EXPECT_EQ(s.photos.size(), 5u);  // hidden, not deleted
    }
}

TEST(SessionSendBack, ReturnsToTheSelectionBefore) {
    Session s = with_files({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg", "/p/copy.tif"});
    const auto id = ids(s);  // a, b, c, copy
    Photo* copy = s.photo_mut(id[3]);
    copy->host = app::session::HandOver{fs::path("/opt/editor"), app::host::Host::CaptureOne};
    copy->return_selection = {id[0], id[2]};
    select(s, {id[3]});
    s.photos[2].removed = true;  // c removed meanwhile

    s.send_back("/p/copy.tif");
    // Of a and c, which the copy was to return to, c is hidden by now and is left out.
    EXPECT_EQ(selection_of(s), (std::vector<PhotoId>{id[0]}));
    EXPECT_EQ(s.primary_id, id[0]);
    const Photo* sent = s.find(id[3]);
    EXPECT_TRUE(sent->sent_back);
    EXPECT_EQ(sent->host, std::nullopt);
    EXPECT_TRUE(sent->return_selection.empty());

    // Nothing to return to: the photo now at the copy's place (the last one).
    Session t = with_files({"/p/a.jpg", "/p/copy.tif"});
    // The copy stands at position 1 and has no return_selection. Once it is gone the list ends at
    // position 0, so a.jpg is selected.
    select(t, {ids(t)[1]});
    t.send_back("/p/copy.tif");
    EXPECT_EQ(selection_of(t), (std::vector<PhotoId>{ids(t)[0]}));
}

TEST(SessionChanges, RevisionAndDirtyMarks) {
    Session s = with_files({"/p/a.jpg", "/p/b.jpg"});
    // Cleared so that only marks made by the calls below are seen.
    s.tracker.dirty.clear();
    auto before = s.revision;
    // Asking for an unknown id still moves the revision, but there is no photo to mark.
    EXPECT_EQ(s.photo_mut(777), nullptr);
    EXPECT_EQ(s.revision, before + 1);
    EXPECT_TRUE(s.tracker.dirty.empty());

    s.set_problem(ids(s)[0], "gone");
    EXPECT_EQ(s.photos[0].problem, "gone");
    EXPECT_TRUE(s.tracker.dirty.empty());  // a problem text is not undone

    s.photos[1].style = "/styles/a.kvstyle";
    s.photos[1].removed = true;
    // A hidden photo is restyled too. The direct writes above leave no mark, so the mark checked
    // below comes from this call.
    s.replace_style("/styles//a.kvstyle", std::nullopt);
    EXPECT_EQ(s.photos[1].style, std::nullopt);
    EXPECT_EQ(s.tracker.dirty.count(s.photos[1].id), 1u);
}

// A text whose dotted keys nest deeper than the TOML reader can build
// without running out of stack is not a session (it used to crash).
TEST(SessionText, KeysNestedTooDeeplyReadAsNoSession) {
    std::string text = "[[photos]]\npath = \"/p/a.jpg\"\nstock = \"portra400\"\n";
    // Builds one dotted key of 100,001 parts, counting the final y.
    for (int i = 0; i < 100000; ++i) text += "x.";
    text += "y = 1\n";
    // The photo entry before the long key is well formed, yet it is not kept: the text is refused
    // as a whole.
    EXPECT_TRUE(Session::from_text(text).photos.empty());
}

}  // namespace
