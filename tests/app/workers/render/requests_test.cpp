// The window's render requests: the settings for the photo in view, the
// loupe's task, sending jobs and reporting failed renders once.
#include "app/workers/render/requests.hpp"

#include <gtest/gtest.h>

#include "app/shell/frame_messages.hpp"
#include "app/shell/state.hpp"
#include "app/viewer/render_tasks.hpp"
#include "film/adjacency.hpp"
#include "i18n/i18n.hpp"

namespace {

namespace fs = std::filesystem;
using film::params::FilmParams;
using film::stock::Stock;
using gpu::Fault;

// A state with two photos, the first primary and in view (1000 × 500).
class Requests : public ::testing::Test {
protected:
    // The primary photo and the loaded image must have the same path, since in_view_params gives
    // no settings when they differ. The full image and the copy share one buffer here.
    void SetUp() override {
        const std::vector<fs::path> files = {"/p/a.jpg", "/p/b.jpg"};
        state.session.add_all(files);
        a = state.session.visible_ids()[0];
        b = state.session.visible_ids()[1];
        state.session.selected = {a};
        state.session.primary_id = a;
        state.session.photo_mut(a)->params = FilmParams::defaults_for(Stock::Portra400);
        app::Loaded shown;
        shown.path = "/p/a.jpg";
        shown.full = image_buf::share(image_buf::RgbImage(1000, 500));
        shown.copy = shown.full;
        shown.size = {1000, 500};
        state.in_view.loaded = shown;
    }
    app::State state;
    app::session::PhotoId a = 0, b = 0;
    window::Textures textures{window::Textures::Backend::Headless};
};

// The hover fields are set one after another without a reset in between, so each step also shows
// which of them wins when several are present.
TEST_F(Requests, SettingsInViewFollowThePrimaryAndTheHover) {
    EXPECT_EQ(app::viewer::in_view_params(state, nullptr)->stock, Stock::Portra400);

    state.viewer.hover.stock = Stock::Portra400;  // the photo's own stock is no preview
    // The preview function receives the photo's own settings and returns changed ones. It is
    // applied here because the hovered stock equals the photo's stock.
    state.viewer.hover.preview = [](FilmParams p) { p.amount = 12; return p; };
    EXPECT_EQ(app::viewer::in_view_params(state, nullptr)->amount, 12);
    state.viewer.hover.stock = Stock::TriX400;
    EXPECT_EQ(app::viewer::in_view_params(state, nullptr)->stock, Stock::TriX400);
    // Clearing the hover leaves the style as the one remaining source of a preview. It was
    // captured with the film group, so it brings the Velvia50 stock with it.
    state.viewer.hover = {};
    const style::Group film_group[] = {style::Group::Film};
    const style::Style velvia = style::Style::capture(FilmParams::defaults_for(Stock::Velvia50), "Slide", film_group);
    EXPECT_EQ(app::viewer::in_view_params(state, &velvia)->stock, Stock::Velvia50);

    state.session.primary_id = b;  // the view still shows a
    EXPECT_FALSE(app::viewer::in_view_params(state, nullptr));
    // With no primary photo the settings for new photos apply to the image in view. Once the image
    // is gone too there is nothing to render, and the result is empty.
    state.session.primary_id.reset();
    state.session.new_params = FilmParams::defaults_for(Stock::Velvia50);
    EXPECT_EQ(app::viewer::in_view_params(state, nullptr)->stock, Stock::Velvia50);
    state.in_view.loaded.reset();
    EXPECT_FALSE(app::viewer::in_view_params(state, nullptr));
}

// The region is left, top, right, bottom in pixels of the 1000 × 500 photo. The left edge moves
// out from 960 by the margin, the top stays negative and is cut to 0, and the right edge goes past
// 1010 and is cut to 1000.
TEST_F(Requests, TheLoupeRendersItsRegionWithTheMarginCutToThePhotoOnce) {
    const FilmParams settings = FilmParams::defaults_for(Stock::Portra400);
    std::optional<app::render::Region> region = app::render::Region{960, -20, 1010, 40};
    // The region is captured by reference, so the assignments further down change what the same
    // callback returns.
    app::LoupeView loupe = [&](app::session::PhotoId, float, float) { return region; };
    auto task = app::loupe_task(state, state.session, settings, loupe);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->kind, app::render::Kind::Loupe);
    // The margin depends on the settings and on the view, so it is asked for with the task's own
    // view instead of being written here as a number.
    EXPECT_EQ(task->region[0], 960.0f - float(film::adjacency::view_margin(settings, task->view)));
    EXPECT_EQ(task->region[1], 0.0f);
    EXPECT_EQ(task->region[2], 1000.0f);
    EXPECT_EQ(task->view.size, 1000u);
    // The view's origin and the crop's width both follow from the widened left edge. With a margin
    // of 10, for example, the region would start at 950 and the crop would be 50 wide.
    EXPECT_EQ(task->view.x, std::uint64_t(task->region[0]));
    EXPECT_EQ(task->crop->out[0], std::uint64_t(1000.0f - task->region[0]));
    EXPECT_TRUE(task->with_plain);
    EXPECT_EQ(task->source, state.in_view.loaded->full);

    // The first call left a record of its request, so an unchanged region and settings give no
    // second task.
    EXPECT_FALSE(app::loupe_task(state, state.session, settings, loupe)) << "the same request twice";
    region = app::render::Region{2000, 600, 2100, 700};  // outside the photo: empty once cut
    EXPECT_FALSE(app::loupe_task(state, state.session, settings, loupe));
    region.reset();  // the loupe is off
    EXPECT_FALSE(app::loupe_task(state, state.session, settings, loupe));
}

// The channel's receiving end dies with the inner scope while the sender lives on in the state, so
// both sends below fail.
TEST_F(Requests, ARenderThreadThatIsGoneAlertsOnceAndStopsTheSpinner) {
    {
        auto [tx, rx] = util::channel<app::render::RenderJob>();
        state.renders = std::move(tx);
    }  // the thread's end is gone
    app::send_job(state, app::render::RenderJob{{}, app::next_job(state)});
    app::send_job(state, app::render::RenderJob{{}, app::next_job(state)});
    // A job that could not be sent counts as answered at once. Otherwise jobs_sent would stay
    // ahead of jobs_answered and the window would wait for a reply that cannot come.
    EXPECT_EQ(state.in_view.jobs_answered, 2u);
    EXPECT_EQ(state.in_view.jobs_answered, state.in_view.jobs_sent);
    ASSERT_EQ(state.alerts.size(), 1u);
    EXPECT_EQ(state.alerts.front().title, i18n::text("app.error.render"));
    EXPECT_EQ(state.alerts.front().detail, i18n::text("app.error.render_lost"));
}

// Builds the message the render thread would post. The result may hold layers or a fault, and the
// job number is what moves jobs_answered forward.
app::Message rendered(app::render::Kind kind, const char* path, util::Result<app::render::Layers, Fault> result,
                      std::uint64_t job) {
    auto r = std::make_unique<app::render::Rendered>();
    r->kind = kind;
    r->path = path;
    r->result = std::move(result);
    r->job = job;
    return app::message::Rendered{std::move(r)};
}

app::render::Layers pixels() {
    app::render::Layers l;
    l.film = window::ColorImage(2, 2);
    return l;
}

// Jobs 1 and 2 fail but raise one alert. The cell of job 3 changes nothing, and the view of job 4
// clears the failure. The lost device of job 5 raises the second alert, and after it neither the
// good render of job 6 nor the error of job 7 adds another.
TEST_F(Requests, AFailureAlertsOnceUntilAGoodRenderForgetsAnError) {
    using app::render::Kind;
    const Fault error{Fault::Kind::Error, "out of memory on the device"};
    app::handle(state, textures, rendered(Kind::View, "/p/a.jpg", util::fail(error), 1));
    app::handle(state, textures, rendered(Kind::View, "/p/a.jpg", util::fail(error), 2));
    EXPECT_EQ(state.alerts.size(), 1u);
    EXPECT_EQ(state.alerts.back().detail, i18n::text("app.error.render_retry"));
    app::handle(state, textures, rendered(Kind::Cell, "/p/a.jpg", pixels(), 3));
    EXPECT_TRUE(state.render_failure) << "only a render of the photo in view re-arms it";
    app::handle(state, textures, rendered(Kind::View, "/p/a.jpg", pixels(), 4));
    EXPECT_FALSE(state.render_failure);
    app::handle(state, textures, rendered(Kind::View, "/p/a.jpg", util::fail(Fault{Fault::Kind::Lost, "gone"}), 5));
    EXPECT_EQ(state.alerts.size(), 2u);
    app::handle(state, textures, rendered(Kind::View, "/p/a.jpg", pixels(), 6));
    app::handle(state, textures, rendered(Kind::View, "/p/a.jpg", util::fail(error), 7));
    EXPECT_EQ(state.alerts.size(), 2u) << "a lost device stays reported";
    // Failed renders count as answered too, including those that raised no alert.
    EXPECT_EQ(state.in_view.jobs_answered, 7u);
}

}  // namespace
