/*
 * Checks the link between photos and the style files they wear: which style the selection shares,
 * and in which groups the settings have since moved away from it. A fixture saves styles, wear()
 * puts them on photos, and applied_state() and applied_changes() read the result for the
 * selection. Answers are cached, so a style changed on disk shows up after styles_changed().
 * refresh_styles() rereads the folder and then repairs or drops the links of the photos.
 */
#include "app/styles_ui/applied.hpp"

#include <gtest/gtest.h>

#include "styles_fixture.hpp"

namespace {

using namespace styles_testing;
using app::styles_ui::applied_changes;
using app::styles_ui::applied_state;
using style::library::StyleId;
using Groups = std::vector<Group>;

TEST(AppliedStyle, WhichStyleTheSelectionCarriesAndWhereItDiffers) {
    StylesFixture f("applied-cases");
    const FilmParams base = look(Stock::Portra400, 40);
    // A style stores just the groups given here, and edits outside them do not count as a
    // difference. The same base look saved three times therefore gives three styles that react to
    // different edits.
    const fs::path grain = f.save("Grain", base, {Group::Grain});
    const fs::path film_print = f.save("Film and print", base, {Group::Film, Group::Print});
    const fs::path all = f.save("All", base, {Group::Film, Group::Negative, Group::Print, Group::Grain});
    const auto a = f.ids[0], b = f.ids[1], c = f.ids[2];

    EXPECT_FALSE(applied_state(f.app)) << "nothing selected";
    EXPECT_TRUE(applied_changes(f.app).empty());

    f.wear(a, grain, base);
    f.wear(b, film_print, base);
    f.select({a, b});
    EXPECT_FALSE(applied_state(f.app)) << "two different styles";

    struct Case {
        const char* name;
        fs::path style;
        // Either edit may be null, which leaves that photo as the style made it.
        std::function<void(FilmParams&)> edit_a, edit_b;
        bool changed;
        Groups groups;
    };
    const Case cases[] = {
        {"one photo's grain edited", grain, [](FilmParams& p) { p.amount = 90; }, nullptr, true, {Group::Grain}},
        {"outside the stored groups", grain, [](FilmParams& p) { p.film_color = 30; }, nullptr, false, {}},
        {"film and print edited", film_print,
         [](FilmParams& p) {
             p.curve = 80;
             p.grade = 4;
         },
         nullptr, true, {Group::Film, Group::Print}},
        {"found in any order, given in panel order", all, [](FilmParams& p) { p.grade = 4; },
         [](FilmParams& p) {
             p.amount = 10;
             p.curve = 70;
         },
         true, {Group::Film, Group::Grain, Group::Print}},
    };
    for (const Case& k : cases) {
        // Wearing the style again resets the settings, so the edits of one case do not leak into
        // the next.
        f.wear(a, k.style, base);
        f.wear(b, k.style, base);
        if (k.edit_a) k.edit_a(f.photo(a).params);
        if (k.edit_b) k.edit_b(f.photo(b).params);
        const auto state = applied_state(f.app);
        ASSERT_TRUE(state) << k.name;
        EXPECT_EQ(state->path.path, k.style) << k.name;
        EXPECT_EQ(state->changed, k.changed) << k.name;
        EXPECT_EQ(applied_changes(f.app), k.groups) << k.name;
    }
    f.select({c});
    EXPECT_FALSE(applied_state(f.app)) << "a photo without a style";
}

TEST(AppliedStyle, ACachedAnswerFollowsTheGenerationAndTheSettings) {
    StylesFixture f("applied-cache");
    const fs::path warm = f.save("Warm", look(Stock::Portra400, 40), {Group::Grain});
    f.wear(f.ids[0], warm, look(Stock::Portra400));
    f.select({f.ids[0]});
    ASSERT_TRUE(applied_state(f.app));
    EXPECT_FALSE(applied_state(f.app)->changed);
    // The style stores an amount of 40, so 41 is already a difference. The selection and the style
    // stay the same, which means the cache has to notice the settings too.
    f.photo(f.ids[0]).params.amount = 41;
    EXPECT_TRUE(applied_state(f.app)->changed) << "new settings, new answer";

    // The file rewritten behind the cache's back: only a new generation shows it.
    ASSERT_TRUE(f.app.styles.library.update(StyleId{warm}, f.photo(f.ids[0]).params));
    EXPECT_TRUE(applied_state(f.app)->changed);
    app::styles_ui::styles_changed(f.app);
    EXPECT_FALSE(applied_state(f.app)->changed);
}

TEST(AppliedStyle, AStyleRenamedOutsideIsFoundAgainByItsContent) {
    StylesFixture f("applied-renamed");
    const fs::path warm = f.save("Warm", look(Stock::Portra400, 40), {Group::Grain});
    // A second style of the same group, so that the search has a wrong candidate to pass over.
    f.save("Other", look(Stock::TriX400, 10), {Group::Grain});
    for (PhotoId id : f.ids) f.wear(id, warm, look(Stock::Portra400));
    f.photo(f.ids[2]).params.amount = 77;  // edited since: only the content can tell
    f.select({f.ids[2]});
    // Has to run while the old file still exists: this is when the content of the worn style gets
    // noted, to be matched with the renamed file later. The third photo's amount of 77 fits
    // neither style, so its settings could not lead there.
    app::styles_ui::sync_applied(f.app);

    fs::rename(warm, f.dir / "Hot.kvstyle");
    const auto dirty_before = f.app.session.tracker.dirty.size();
    app::styles_ui::refresh_styles(f.app);
    for (PhotoId id : f.ids) EXPECT_EQ(f.app.session.find(id)->style, f.dir / "Hot.kvstyle");
    EXPECT_GE(f.app.session.tracker.dirty.size(), dirty_before);
    ASSERT_TRUE(applied_state(f.app));
    EXPECT_EQ(applied_state(f.app)->name, "Hot");
}

TEST(AppliedStyle, AStyleDeletedOutsideLosesItsLinksButAnUnreadableFolderKeepsThem) {
    StylesFixture f("applied-deleted");
    const fs::path warm = f.save("Warm", look(Stock::Portra400, 40), {Group::Grain});
    const fs::path cold = f.save("Cold", look(Stock::TriX400, 90), {Group::Grain});
    f.wear(f.ids[0], warm, look(Stock::Portra400));
    f.wear(f.ids[1], cold, look(Stock::TriX400));
    f.photo(f.ids[1]).params.amount = 12;  // nothing else leaves it as it is
    f.select({f.ids[1]});
    // Emptied so that the later checks see just what the refreshes mark.
    f.app.session.tracker.dirty.clear();

    // The folder cannot be listed (a file stands in its place): nothing is known gone.
    const fs::path aside = f.dir.string() + ".aside";
    // With the folder moved aside and a plain file under its name, listing fails. That has to be
    // told apart from an empty folder, which would mean that every style is gone.
    fs::rename(f.dir, aside);
    testing_support::write_file(f.dir, "not a folder");
    app::styles_ui::refresh_styles(f.app);
    EXPECT_FALSE(f.app.styles.library.readable);
    EXPECT_EQ(f.app.session.find(f.ids[0])->style, warm);
    EXPECT_EQ(f.app.session.find(f.ids[1])->style, cold);
    // A file that cannot be read is not gone either.
    fs::remove(f.dir);
    fs::rename(aside, f.dir);
    // The array is left open, so the file cannot be parsed, but it is still there. A style counts
    // as gone when its file is missing from a folder that could be read.
    testing_support::write_file(cold, "name = [");
    app::styles_ui::refresh_styles(f.app);
    EXPECT_EQ(f.app.session.find(f.ids[1])->style, cold);
    // Two refreshes have run by now, and neither changed a photo, so neither may mark one.
    EXPECT_TRUE(f.app.session.tracker.dirty.empty());

    fs::remove(cold);
    // The hover refers to a style by its path as well, so it must be cleared with the links or it
    // would point to a file that is gone.
    f.app.styles.hovered = cold;
    app::styles_ui::refresh_styles(f.app);
    EXPECT_FALSE(f.app.session.find(f.ids[1])->style);
    EXPECT_EQ(f.app.session.find(f.ids[0])->style, warm);
    // Losing its style is a change to the photo, so it is marked dirty; the photo wearing Warm
    // keeps its link.
    EXPECT_TRUE(f.app.session.tracker.dirty.count(f.ids[1]));
    EXPECT_FALSE(f.app.styles.hovered);
    EXPECT_FALSE(applied_state(f.app));
}

// Zed is saved first and stays first, so the order is not alphabetical. Each entry pairs the
// style's id with its name.
TEST(AppliedStyle, OrderedStylesFollowTheUserOrder) {
    StylesFixture f("applied-ordered");
    EXPECT_TRUE(app::styles_ui::ordered_styles(f.app).empty());
    f.save("Zed", look(Stock::Portra400), {Group::Grain});
    const fs::path alpha = f.save("Alpha", look(Stock::Portra400), {Group::Film});
    const auto ordered = app::styles_ui::ordered_styles(f.app);
    ASSERT_EQ(ordered.size(), 2u);
    EXPECT_EQ(ordered[0].second, "Zed");
    EXPECT_EQ(ordered[1].first.path, alpha);
}

}  // namespace
