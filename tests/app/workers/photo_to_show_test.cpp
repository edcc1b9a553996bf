// Picking the photo to show, with a loader whose decode the test counts.
#include "app/workers/photo_to_show.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "app/shell/frame_messages.hpp"
#include "app/shell/state.hpp"
#include "app/workers_support.hpp"

namespace {

namespace fs = std::filesystem;

class ShowPhoto : public ::testing::Test {
protected:
    void SetUp() override {
        state.session.add_all(files);
        // The tests use one index for both lists, so files[i] and ids[i] must name the same photo.
        // This relies on the session showing the photos in the order they were added.
        ids = state.session.visible_ids();
        state.loader = app::loader::Loader::for_viewer(
            state.mail.outbox,
            [this](const fs::path& path, const decode::KeepGoing&,
                   const app::loader::Fits&) -> decode::Outcome<std::unique_ptr<app::Decoded>> {
                {
                    // The decode runs on the loader's thread while the tests read the list from
                    // their own, so both sides take the lock.
                    std::lock_guard lock(mutex);
                    decodes.push_back(path.filename().string());
                }
                auto d = std::make_unique<app::Decoded>();
                d->path = path;
                d->full = image_buf::share(image_buf::RgbImage(40, 30));
                // The photo is already small, so the view copy simply shares the full image.
                d->view = d->full;
                d->size = {40, 30};
                d->texture = window::ColorImage(40, 30);
                d->copies.small = std::make_shared<const app::thumbs::Small>();
                return std::optional<std::unique_ptr<app::Decoded>>(std::move(d));
            });
    }
    void select(std::size_t i) {
        // The selection and the primary photo are separate fields and are set together, as a click
        // on a single photo would leave them.
        state.session.selected = {ids[i]};
        state.session.primary_id = ids[i];
    }
    // Frames until `done` holds (messages handled, then the step run).
    template <class F>
    void frames_until(F done) {
        // At most 400 rounds of up to 25 ms, so about ten seconds before the test gives up.
        // show_photo() runs even when no message came, as it would in a frame of the window.
        for (int i = 0; i < 400 && !done(); ++i) {
            if (auto m = state.mail.inbox.recv_for(std::chrono::milliseconds(25))) app::handle(state, textures, std::move(*m));
            app::show_photo(state, state.session, state.persisted, false);
        }
        ASSERT_TRUE(done());
    }
    bool showing(std::size_t i) const {
        return state.in_view.loaded && state.in_view.loaded->path == files[i];
    }
    std::vector<std::string> decoded() {
        std::lock_guard lock(mutex);
        return decodes;
    }

    std::vector<fs::path> files = {"/p/a.jpg", "/p/b.jpg"};
    std::vector<app::session::PhotoId> ids;
    app::State state;
    window::Textures textures{window::Textures::Backend::Headless};
    std::mutex mutex;
    std::vector<std::string> decodes;
};

TEST_F(ShowPhoto, ThereAndBackDecodesEachPhotoOnce) {
    select(0);
    app::show_photo(state, state.session, state.persisted, false);
    EXPECT_TRUE(state.busy);
    // Waiting for the read-ahead as well matters: without it, the next selection could find
    // /p/b.jpg not decoded yet and show the spinner.
    frames_until([&] { return showing(0) && state.in_view.read_ahead; });
    EXPECT_FALSE(state.busy);

    select(1);  // read ahead: installed without a decode or a spinner
    EXPECT_FALSE(app::show_photo(state, state.session, state.persisted, false)) << "installed by the next message";
    EXPECT_FALSE(state.busy);
    // Handling the message puts the read-ahead photo in view and moves the first photo to the
    // second slot, which the next step depends on.
    frames_until([&] { return showing(1); });

    select(0);  // the second slot
    EXPECT_TRUE(app::show_photo(state, state.session, state.persisted, false)) << "put in view at once";
    EXPECT_TRUE(showing(0));
    EXPECT_TRUE(state.in_view.keep_second);
    // Three selections cost two decodes: the second photo came from the read-ahead and the return
    // to the first from the second slot.
    EXPECT_EQ(decoded(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

TEST_F(ShowPhoto, NothingIsAskedForAPhotoWithAProblemOrAGrid) {
    // The problem is set before the photo is selected, so the first call already sees it and
    // leaves nothing pending.
    state.session.set_problem(ids[0], std::string("Can’t find a.jpg."));
    select(0);
    app::show_photo(state, state.session, state.persisted, false);
    EXPECT_FALSE(state.in_view.pending);

    state.session.selected = {ids[0], ids[1]};
    state.session.primary_id = ids[1];
    app::show_photo(state, state.session, state.persisted, false);
    EXPECT_FALSE(state.in_view.pending) << "the grid shows several photos";
    // The last argument says whether the loupe is on. The selection still holds two photos, and
    // the primary one, files[1], is the one asked for.
    app::show_photo(state, state.session, state.persisted, true);
    EXPECT_EQ(state.in_view.pending, files[1]) << "unless the loupe is on";
}

}  // namespace
