// The photo list on the window's state: clicks with and without Shift and
// Ctrl, the remove button, the thumbnail pipeline of the drawn photos, and
// the list drawn in a headless window, where only the rows in sight are laid
// out however long the list is.
#include "app/list/browser.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app/fake_platform.hpp"
#include "app/list/photo_panel.hpp"
#include "app/shell/state.hpp"
#include "app/theme/theme.hpp"
#include "app/workers/thumbs/copies.hpp"
#include "i18n/i18n.hpp"
#include "util/channel.hpp"
#include "window/headless.hpp"

namespace {

namespace fs = std::filesystem;
using app::browser::Outcome;
using app::session::PhotoId;
using film::params::FilmParams;
using film::stock::Stock;

std::vector<fs::path> files(std::size_t n) {
    std::vector<fs::path> out;
    for (std::size_t i = 0; i < n; ++i) out.emplace_back("/p/" + std::to_string(1000 + i) + ".jpg");
    return out;
}

class PhotoList : public ::testing::Test {
protected:
    void open(std::size_t n) {
        state.session.add_all(files(n));
        ids = state.session.visible_ids();
    }
    void select(std::vector<std::size_t> places, std::size_t primary) {
        state.session.selected.clear();
        for (std::size_t p : places) state.session.selected.insert(ids[p]);
        state.session.primary_id = ids[primary];
        state.session.anchor = ids[primary];
    }
    std::vector<std::size_t> selected_places() const {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (state.session.is_selected(ids[i])) out.push_back(i);
        return out;
    }
    void click(std::size_t place, bool shift = false, bool ctrl = false) {
        Outcome o;
        o.clicked = {ids[place]};
        o.modifiers.shift = shift;
        o.modifiers.ctrl = ctrl;
        app::browser::carry_out(state, platform, o);
    }

    app::State state;
    std::vector<PhotoId> ids;
    testing_support::FakePlatform platform;
};

TEST_F(PhotoList, ClicksSelect) {
    open(6);
    // A plain click: that photo alone, primary and anchor.
    select({0, 1, 2}, 0);
    state.list.reveal_primary = false;
    const auto revision = state.session.revision;
    click(4);
    EXPECT_EQ(selected_places(), (std::vector<std::size_t>{4}));
    EXPECT_EQ(state.session.primary_id, ids[4]);
    EXPECT_EQ(state.session.anchor, ids[4]);
    EXPECT_GT(state.session.revision, revision);
    EXPECT_TRUE(state.list.reveal_primary);
    // Shift: from the anchor to the photo, which becomes primary.
    click(1, true);
    EXPECT_EQ(selected_places(), (std::vector<std::size_t>{1, 2, 3, 4}));
    EXPECT_EQ(state.session.primary_id, ids[1]);
    // Ctrl: one photo in or out.
    click(5, false, true);
    EXPECT_EQ(selected_places(), (std::vector<std::size_t>{1, 2, 3, 4, 5}));
    click(2, false, true);
    EXPECT_EQ(selected_places(), (std::vector<std::size_t>{1, 3, 4, 5}));

    // Shift with no anchor: the clicked photo alone; Ctrl on the only
    // selected photo keeps it.
    state.session.selected.clear();
    state.session.anchor.reset();
    click(3, true);
    EXPECT_EQ(selected_places(), (std::vector<std::size_t>{3}));
    EXPECT_EQ(state.session.primary_id, ids[3]);
    click(3, false, true);
    EXPECT_EQ(selected_places(), (std::vector<std::size_t>{3}));
}

TEST_F(PhotoList, AClickEndsASoloThatIsNoLongerPrimary) {
    open(3);
    select({0, 1}, 0);
    state.viewer.solo = ids[0];
    click(0, false, true);  // Ctrl on the primary takes it out: b becomes primary
    EXPECT_FALSE(state.viewer.solo);
    select({0, 1}, 1);
    state.viewer.solo = ids[1];
    click(1, true);  // the primary again, through Shift
    EXPECT_EQ(state.viewer.solo, ids[1]);
}

TEST_F(PhotoList, TheRemoveButtonTakesOnlyItsPhoto) {
    open(5);
    select({0, 1, 2}, 0);
    Outcome o;
    o.remove = ids[4];
    o.clicked = {ids[4]};  // the cell's own click does not count with it
    app::browser::carry_out(state, platform, o);
    EXPECT_TRUE(state.session.find(ids[4])->removed);
    EXPECT_EQ(selected_places(), (std::vector<std::size_t>{0, 1, 2})) << "an unselected photo: the selection stays";

    o.remove = ids[1];
    o.clicked.clear();
    app::browser::carry_out(state, platform, o);
    EXPECT_TRUE(state.session.find(ids[1])->removed);
    EXPECT_FALSE(state.session.find(ids[0])->removed) << "one of several selected: only that one leaves";
    EXPECT_FALSE(state.session.find(ids[2])->removed);
}

app::thumbs::Copies small_copies() {
    app::thumbs::Copies c;
    c.small = std::make_shared<const app::thumbs::Small>(
        app::thumbs::Small{std::vector<std::uint8_t>(8 * 6 * 3, 120), 8, 6});
    c.size = {4000, 3000};
    return c;
}

TEST_F(PhotoList, ThumbnailsOfTheDrawnPhotos) {
    open(3);
    auto [tx, rx] = util::channel<app::render::RenderJob>();
    state.renders = std::move(tx);
    window::Textures textures{window::Textures::Backend::Headless};
    state.session.set_problem(ids[2], std::string("cannot be read"));

    app::browser::update_thumbnails(state, ids);
    {
        std::lock_guard lock(state.thumbs.queue()->mutex);
        EXPECT_EQ(state.thumbs.queue()->requests.size(), 2u) << "small copies, none for the photo with a problem";
    }
    EXPECT_FALSE(rx.try_recv()) << "no small copy yet: no render";

    state.thumbs.store(textures, "/p/1000.jpg", small_copies());
    app::browser::update_thumbnails(state, ids);
    auto job = rx.try_recv();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->number, 0u) << "the viewer does not wait for list renders";
    ASSERT_EQ(job->tasks.size(), 1u);
    const app::render::RenderTask& t = job->tasks[0];
    EXPECT_EQ(t.kind, app::render::Kind::Thumb);
    EXPECT_EQ(t.photo, ids[0]);
    EXPECT_FALSE(t.crop) << "at the small copy's own size";
    EXPECT_EQ(t.view.size, 8u);
    EXPECT_EQ(t.view.full, 4000u) << "the original's long side";
    EXPECT_EQ(t.view.seed, state.session.seed_of("/p/1000.jpg"));

    // A still list renders nothing more; a change of settings renders again.
    app::browser::update_thumbnails(state, ids);
    EXPECT_FALSE(rx.try_recv());
    state.session.photo_mut(ids[0])->params = FilmParams::defaults_for(Stock::Portra400);
    app::browser::update_thumbnails(state, ids);
    job = rx.try_recv();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->tasks[0].params.stock, Stock::Portra400);

    // A photo scrolled out of sight gives up its linear copy.
    EXPECT_TRUE(state.thumbs.entries().at("/p/1000.jpg").linear);
    app::browser::update_thumbnails(state, std::vector<PhotoId>{ids[1]});
    EXPECT_FALSE(state.thumbs.entries().at("/p/1000.jpg").linear);
    EXPECT_EQ(state.in_view.jobs_sent, 0u);
}

// The list in a 150-point panel of a 1400 × 900 window.
struct Drawn {
    window::Headless h{{1400.0f, 900.0f}};
    Outcome outcome;

    explicit Drawn() { app::theme::install_fonts(h.ctx().fonts()); }
    void frame(app::State& state, std::vector<window::Event> events = {}) {
        h.frame(
            [&](window::Context& ctx) {
                outcome = {};
                app::browser::photo_panel(state, ctx, window::Rect{{0, 20}, {1400, 900}}, outcome);
            },
            std::move(events));
    }
};

TEST_F(PhotoList, AListOfTwoThousandLaysOutOnlyTheRowsInSight) {
    open(2000);
    select({1500}, 1500);
    Drawn d;
    d.frame(state);
    d.frame(state);
    // 880 points of 154.4-point rows (one column of 150, less the scroll bar): 6 or 7 rows.
    EXPECT_GE(d.outcome.drawn.size(), 5u);
    EXPECT_LE(d.outcome.drawn.size(), 8u);
    EXPECT_TRUE(std::find(d.outcome.drawn.begin(), d.outcome.drawn.end(), ids[1500]) != d.outcome.drawn.end())
        << "the primary photo was scrolled into view";
    EXPECT_FALSE(state.list.reveal_primary) << "the request is taken";
    // Only the rows drawn report themselves, the primary one selected.
    std::size_t items = 0;
    for (const window::AccessNode& n : d.h.ctx().access().nodes()) items += n.role == window::Role::Item;
    EXPECT_EQ(items, d.outcome.drawn.size());
    const window::AccessNode* primary =
        d.h.ctx().access().find(window::Role::Item, state.session.label(*state.session.find(ids[1500])));
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->selected, true);

    // A click near the panel's top selects the photo in sight there, alone.
    const std::vector<PhotoId> in_sight = d.outcome.drawn;
    const window::Vec2 at{40.0f, 20.0f + 60.0f};
    d.frame(state, {window::PointerMoved{at}});
    d.frame(state);
    EXPECT_NE(d.h.ctx().access().find(window::Role::Button, i18n::text(i18n::plural_key("browser.remove", 1))), nullptr)
        << "the remove button of the thumbnail under the pointer";
    d.frame(state, {window::PointerButtonEvent{at, window::PointerButton::Primary, true, {}}});
    d.frame(state, {window::PointerButtonEvent{at, window::PointerButton::Primary, false, {}}});
    ASSERT_EQ(d.outcome.clicked.size(), 1u);
    EXPECT_TRUE(std::find(in_sight.begin(), in_sight.end(), d.outcome.clicked[0]) != in_sight.end());
    EXPECT_NE(d.outcome.clicked[0], ids[1500]);
    app::browser::carry_out(state, platform, d.outcome);
    EXPECT_EQ(state.session.selection().size(), 1u);
    EXPECT_TRUE(state.session.primary_id == d.outcome.clicked[0]);
}

}  // namespace
namespace {

// The harness opens a photo's menu in the frame the list first appears: the
// panel's own windows must not take the focus and close it.
TEST_F(PhotoList, AMenuRequestOpensTheMenuAsADropDownThatStays) {
    open(3);
    select({0}, 0);
    state.list.menu_request = ids[1];
    Drawn d;
    for (int i = 0; i < 4; ++i) d.frame(state);
    EXPECT_FALSE(state.list.menu_request) << "taken by its cell";
    EXPECT_EQ(state.list.menu_by_request, ids[1]);
    EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 1);
}

}  // namespace
