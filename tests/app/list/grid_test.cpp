// The grid of a multiple selection on the window's state: the cells'
// renders (sent once per change of settings or size, from the best copy),
// clicks and double clicks, and when its images count as ready.
#include "app/list/grid.hpp"

#include <gtest/gtest.h>

#include "app/fake_platform.hpp"
#include "app/shell/state.hpp"
#include "app/workers/thumbs/copies.hpp"
#include "util/channel.hpp"

namespace {

namespace fs = std::filesystem;
using app::grid::Laid;
using app::session::PhotoId;
using film::params::FilmParams;
using film::stock::Stock;

// Both forms report an original of 3000 × 2000 and carry a 32 × 20 small copy; the flag only adds
// a mid copy of 1024 × 683, the same 3:2 shape. A test can so store the small copy first and let
// the better one arrive later.
app::thumbs::Copies copies(bool mid) {
    app::thumbs::Copies c;
    c.small = std::make_shared<const app::thumbs::Small>(
        app::thumbs::Small{std::vector<std::uint8_t>(32 * 20 * 3, 120), 32, 20});
    c.size = {3000, 2000};
    if (mid) c.mid = app::thumbs::mid_of(image_buf::RgbImage(1024, 683));
    return c;
}

// Photos a and b are selected with a as the primary, and c stays outside. No render worker runs:
// the state gets the sending end of a channel and the fixture keeps the receiving end, so a test
// sees which jobs would have gone out.
class Grid : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<fs::path> files = {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"};
        state.session.add_all(files);
        ids = state.session.visible_ids();
        state.session.selected = {ids[0], ids[1]};
        state.session.primary_id = ids[0];
        auto channel = util::channel<app::render::RenderJob>();
        state.renders = std::move(channel.first);
        jobs.emplace(std::move(channel.second));
    }
    // Empties the channel without waiting, so each call gives only the jobs sent since the one
    // before. An assertion on the count depends on earlier jobs having been taken out.
    std::vector<app::render::RenderJob> sent() {
        std::vector<app::render::RenderJob> out;
        while (auto j = jobs->try_recv()) out.push_back(std::move(*j));
        return out;
    }

    app::State state;
    std::vector<PhotoId> ids;
    // Optional because the receiver exists only once SetUp has made the channel.
    std::optional<util::Receiver<app::render::RenderJob>> jobs;
    window::Textures textures{window::Textures::Backend::Headless};
    testing_support::FakePlatform platform;
};

TEST_F(Grid, CellsRenderOncePerChangeFromTheBestCopy) {
    // 500 pixels lie past the 480 step, so both cells want the next one, 640.
    const std::vector<Laid> cells = {{ids[0], 500.0f}, {ids[1], 500.0f}};
    app::grid::request_cells(state, cells);
    EXPECT_TRUE(sent().empty()) << "no copy yet: nothing to render from";
    {
        // The queue has its own mutex, so it is read under the lock, and the scope ends before
        // store is called.
        std::lock_guard lock(state.thumbs.queue()->mutex);
        EXPECT_EQ(state.thumbs.queue()->requests.size(), 2u);
        EXPECT_TRUE(state.thumbs.queue()->requests.front().second) << "mid copies asked for";
    }

    state.thumbs.store(textures, "/p/a.jpg", copies(false));
    app::grid::request_cells(state, cells);
    auto jobs_now = sent();
    // Two cells but one job: b still has no copy to render from.
    ASSERT_EQ(jobs_now.size(), 1u);
    EXPECT_EQ(jobs_now[0].number, state.in_view.jobs_sent) << "counted, so the grid's spinner turns";
    const app::render::RenderTask& t = jobs_now[0].tasks[0];
    EXPECT_EQ(t.kind, app::render::Kind::Cell);
    EXPECT_FALSE(t.crop) << "the small copy (32 px) is never enlarged to the 640-pixel step";
    // The full size is the original's longer side, even though the pixels come from the 32-pixel
    // copy.
    EXPECT_EQ(t.view.full, 3000u);

    // The mid copy arrives: the cell renders again from it, at 640.
    state.thumbs.store(textures, "/p/a.jpg", copies(true));
    // Settings and cell size are as before, so the better copy alone causes this new render.
    app::grid::request_cells(state, cells);
    jobs_now = sent();
    ASSERT_EQ(jobs_now.size(), 1u);
    ASSERT_TRUE(jobs_now[0].tasks[0].crop);
    // The longer side takes the step and the other follows the mid copy's shape: 640 × 683 / 1024
    // = 426.9, rounded to 427.
    EXPECT_EQ(jobs_now[0].tasks[0].crop->out, (std::array<std::uint64_t, 2>{640, 427}));

    // A still grid sends nothing; a new size step or a hovered film does.
    app::grid::request_cells(state, cells);
    EXPECT_TRUE(sent().empty());
    // 700 passes the 640 step and needs 800, so a is sent again; b still has no copy.
    app::grid::request_cells(state, {{ids[0], 700.0f}, {ids[1], 500.0f}});
    ASSERT_EQ(sent().size(), 1u);
    // The size stays at 700, so only the hovered film differs from what was last sent.
    state.viewer.hover.stock = Stock::TriX400;
    app::grid::request_cells(state, {{ids[0], 700.0f}, {ids[1], 500.0f}});
    jobs_now = sent();
    ASSERT_EQ(jobs_now.size(), 1u);
    EXPECT_EQ(jobs_now[0].tasks[0].params.stock, Stock::TriX400) << "the film under the pointer, previewed";
}

TEST_F(Grid, AClickChoosesThePrimaryADoubleClickShowsAlone) {
    app::grid::Outcome click;
    click.clicked = ids[1];
    app::grid::carry_out(state, platform, click);
    EXPECT_EQ(state.session.primary_id, ids[1]);
    EXPECT_EQ(state.session.selection().size(), 2u) << "the selection is unchanged";
    EXPECT_TRUE(state.list.reveal_primary);
    EXPECT_FALSE(state.viewer.solo);

    app::grid::Outcome twice;
    twice.double_clicked = ids[0];
    // An outcome with only the double click set also moves the primary, so the photo shown alone
    // and the primary agree.
    app::grid::carry_out(state, platform, twice);
    EXPECT_EQ(state.session.primary_id, ids[0]);
    EXPECT_EQ(state.viewer.solo, ids[0]);
    EXPECT_TRUE(state.shows_one_photo());

    // The Original button's hold is kept for the next frame.
    app::grid::Outcome held;
    held.original_held = true;
    app::grid::carry_out(state, platform, held);
    EXPECT_TRUE(state.viewer.navigation.original_held);
}

TEST_F(Grid, ReadyOnceEveryCellShowsItsRender) {
    EXPECT_FALSE(app::grid::ready(state));
    const std::vector<Laid> cells = {{ids[0], 300.0f}, {ids[1], 300.0f}};
    for (const char* path : {"/p/a.jpg", "/p/b.jpg"}) {
        // No request_cells call has asked for the mid copies yet, so they are asked for here
        // before they are stored.
        state.thumbs.want_mid(path);
        state.thumbs.store(textures, path, copies(true));
    }
    app::grid::request_cells(state, cells);
    EXPECT_FALSE(app::grid::ready(state)) << "renders outstanding";
    for (PhotoId id : {ids[0], ids[1]}) {
        // Plays the worker's part by marking the settings last sent as shown. cell_sent is filled
        // by request_cells, so that call has to come first.
        app::thumbs::Renders* r = state.thumbs.renders(id);
        r->cell = app::render::Layer{};
        r->cell_shown = r->cell_sent->params;
    }
    // Readiness also needs the answers to have caught up with the jobs sent.
    state.in_view.jobs_answered = state.in_view.jobs_sent;
    EXPECT_TRUE(app::grid::ready(state));
    // A photo with a problem is not waited for.
    state.session.selected.insert(ids[2]);
    // c has neither a copy nor a render, so it would hold readiness back if its problem did not
    // exempt it.
    state.session.set_problem(ids[2], std::string("cannot be read"));
    EXPECT_TRUE(app::grid::ready(state));
}

TEST_F(Grid, AspectOfACell) {
    EXPECT_FLOAT_EQ(app::grid::cell_aspect(state, ids[0]), 1.5f) << "size unknown";
    EXPECT_FLOAT_EQ(app::grid::cell_aspect(state, 999), 1.5f) << "photo unknown";
    // The recorded size is enough for the aspect; no copy of the picture has to be stored.
    state.thumbs.entry("/p/b.jpg").size = std::array<std::uint32_t, 2>{2000, 3000};
    EXPECT_FLOAT_EQ(app::grid::cell_aspect(state, ids[1]), 2000.0f / 3000.0f);
}

}  // namespace
