// The frame's handling of worker messages, with the test as the UI thread.
#include "app/shell/frame_messages.hpp"

#include <gtest/gtest.h>

#include "app/document/edits.hpp"
#include "app/fake_platform.hpp"
#include "app/shell/state.hpp"
#include "app/workers_support.hpp"
#include "i18n/i18n.hpp"

namespace {

namespace fs = std::filesystem;
using app::render::Kind;
using workers_test::LogCapture;

// Builds what a finished decode delivers without reading a file. full and view share one image, as
// nothing is scaled down here. The tests count on the default size: the centre 20, 15 and the
// 40x30 in the log text come from it.
std::unique_ptr<app::Decoded> decoded(const fs::path& path, std::uint32_t w = 40, std::uint32_t h = 30) {
    auto d = std::make_unique<app::Decoded>();
    d->path = path;
    d->full = image_buf::share(image_buf::RgbImage(w, h));
    d->view = d->full;
    d->size = {float(w), float(h)};
    d->texture = window::ColorImage(w, h);
    // Three bytes per pixel, 3600 for 40 by 30. The cast makes the product a size_t instead of a
    // 32-bit number.
    d->copies.small = std::make_shared<const app::thumbs::Small>(
        app::thumbs::Small{std::vector<std::uint8_t>(std::size_t(w) * h * 3), w, h});
    d->copies.size = {w, h};
    return d;
}

// A session of three photos with the first selected and primary. Most tests pass a message
// straight to app::handle through handle(); the last one sends through the outbox and lets
// handle_messages collect it.
class WorkerMessages : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<fs::path> files = {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"};
        state.session.add_all(files);
        // ids[0] to ids[2] are a, b and c. Tests name photos by id because a removal or a new
        // variant can shift positions in the list.
        ids = state.session.visible_ids();
        state.session.selected = {ids[0]};
        state.session.primary_id = ids[0];
    }
    void handle(app::Message m) { app::handle(state, textures, std::move(m)); }

    app::State state;
    std::vector<app::session::PhotoId> ids;
    // Textures are counted on the headless backend too, and alive() is how a test shows that none
    // was made.
    window::Textures textures{window::Textures::Backend::Headless};
    testing_support::FakePlatform platform;
};

TEST_F(WorkerMessages, ThePhotoWaitedForIsInstalledAndOthersKeptAsReadAhead) {
    LogCapture log;
    // pending names the photo that the view waits for. A decode of this path is installed, and
    // that clears both pending and busy.
    state.in_view.pending = "/p/a.jpg";
    state.busy = true;
    // Zoom and centre are left as if from an earlier photo, to see them reset: no zoom means fit,
    // and the centre becomes the middle of 40 by 30.
    state.viewer.navigation.zoom = 3.0f;
    state.viewer.navigation.centre = {1.0f, 2.0f};
    handle(app::message::Decoded{decoded("/p/a.jpg"), false});
    ASSERT_TRUE(state.in_view.loaded);
    EXPECT_FALSE(state.viewer.navigation.zoom) << "a new photo starts at fit";
    EXPECT_EQ(state.viewer.navigation.centre.x, 20.0f);
    EXPECT_EQ(state.viewer.navigation.centre.y, 15.0f);
    EXPECT_EQ(state.in_view.loaded->path, "/p/a.jpg");
    EXPECT_TRUE(state.in_view.loaded->texture);
    EXPECT_FALSE(state.in_view.pending);
    EXPECT_FALSE(state.busy);
    EXPECT_TRUE(state.thumbs.entries().at("/p/a.jpg").small) << "the list needs no decode of its own";
    EXPECT_EQ(state.persisted.recent.front(), "/p/a.jpg");
    EXPECT_TRUE(log.has("open photo /p/a.jpg (40x30)"));

    // The flag is true for a decode made ahead of need. Nothing is pending any more, so b goes to
    // read_ahead and a stays in view.
    handle(app::message::Decoded{decoded("/p/b.jpg"), true});
    ASSERT_TRUE(state.in_view.read_ahead);
    EXPECT_EQ(state.in_view.read_ahead->path, "/p/b.jpg");
    // c leaves the list before its decode arrives. read_ahead holds a single photo, so finding b
    // still there shows that c did not replace it.
    state.session.remove_one(ids[2]);
    handle(app::message::Decoded{decoded("/p/c.jpg"), true});
    EXPECT_EQ(state.in_view.read_ahead->path, "/p/b.jpg") << "a photo no longer listed is dropped";
}

// Builds a finished render with two 4 by 4 layers. The amount 33 is a marker: a test that finds it
// in cell_shown knows that the params came along with the picture.
app::Message rendered(Kind kind, const fs::path& path, app::session::PhotoId photo, std::uint64_t job) {
    auto r = std::make_unique<app::render::Rendered>();
    r->kind = kind;
    r->path = path;
    r->photo = photo;
    r->job = job;
    app::render::Layers l;
    l.film = window::ColorImage(4, 4);
    l.plain = window::ColorImage(4, 4);
    l.params.amount = 33;
    r->result = std::move(l);
    return app::message::Rendered{std::move(r)};
}

TEST_F(WorkerMessages, RendersGoWhereTheyStillBelong) {
    state.in_view.pending = "/p/a.jpg";
    // A detail render has to match the photo in view, so a.jpg is installed before the first one
    // arrives.
    handle(app::message::Decoded{decoded("/p/a.jpg"), false});
    handle(rendered(Kind::Detail, "/p/a.jpg", 0, 4));
    EXPECT_TRUE(state.in_view.detail && state.in_view.detail_original);
    // Counted after the render that fits, so any increase could come only from the one for b.jpg.
    const std::size_t textures_before = textures.alive();
    handle(rendered(Kind::Detail, "/p/b.jpg", 0, 5));  // the user moved on meanwhile
    EXPECT_EQ(textures.alive(), textures_before) << "no texture made for a render that no longer fits";
    // Job 5 counts as answered although its picture was dropped. If dropped renders did not move
    // this number, their jobs would look as if they were still running.
    EXPECT_EQ(state.in_view.jobs_answered, 5u);

    handle(rendered(Kind::Cell, "/p/b.jpg", ids[1], 6));  // no render record for it: released
    EXPECT_EQ(state.thumbs.renders(ids[1]), nullptr);
    // renders() answers null for a photo without a record and creates nothing, whereas
    // renders_mut() makes the record. That is the one difference between this cell render, which
    // is kept, and the one before it.
    state.thumbs.renders_mut(ids[1], "/p/b.jpg");
    handle(rendered(Kind::Cell, "/p/b.jpg", ids[1], 7));
    ASSERT_TRUE(state.thumbs.renders(ids[1])->cell);
    EXPECT_EQ(state.thumbs.renders(ids[1])->cell_shown->amount, 33);
    EXPECT_EQ(state.in_view.jobs_answered, 7u);
}

TEST_F(WorkerMessages, AFileThatCannotBeReadMarksEveryPhotoOfIt) {
    LogCapture log;
    // make_variants works from the selection, so b has to be selected and primary before the call.
    state.session.selected = {ids[1]};
    state.session.primary_id = ids[1];
    state.session.make_variants(true);  // a second photo of b.jpg
    state.in_view.pending = "/p/b.jpg";
    state.busy = true;
    // The message carries a path and no photo id, so the handler has to look for each photo of
    // that file, variants included.
    handle(app::message::CannotShow{"/p/b.jpg", "it is damaged"});
    EXPECT_FALSE(state.in_view.pending);
    EXPECT_FALSE(state.busy);
    EXPECT_TRUE(log.has("photo cannot be shown /p/b.jpg: it is damaged"));
    const std::string problem = app::edits::cannot_open("/p/b.jpg", "it is damaged");
    // Counting the matches keeps the loop from passing when it finds no photo of b.jpg at all.
    std::size_t marked = 0;
    for (const auto& p : state.session.photos) {
        if (p.path == "/p/b.jpg") {
            EXPECT_EQ(p.problem, problem);
            ++marked;
        }
    }
    EXPECT_EQ(marked, 2u);

    // want_small marks c.jpg as asked for. The failed answer has to clear that mark as well as set
    // the problem, or the entry would say that a small copy is still on its way.
    state.thumbs.want_small("/p/c.jpg");
    handle(app::message::Thumbnails{"/p/c.jpg", util::fail(std::string("too large"))});
    EXPECT_TRUE(log.has("thumbnail failed /p/c.jpg: too large"));
    EXPECT_FALSE(state.thumbs.entries().at("/p/c.jpg").small_asked);
    EXPECT_EQ(state.session.find(ids[2])->problem, app::edits::cannot_open("/p/c.jpg", "too large"));
}

TEST_F(WorkerMessages, AFileCheckMarksMissingFilesAndClearsThoseThatCameBack) {
    state.checking_files = true;
    state.session.set_problem(ids[1], std::string("old trouble"));
    // Each pair holds a photo id and whether its file was found. 999 stands for a photo that is no
    // longer listed: an id the session does not know is passed over.
    handle(app::message::FilesChecked{{{ids[0], false}, {ids[1], true}, {999, false}}});
    EXPECT_FALSE(state.checking_files);
    EXPECT_EQ(state.session.find(ids[0])->problem, "Can’t find a.jpg. It may have been moved or deleted.");
    EXPECT_FALSE(state.session.find(ids[1])->problem);
}

TEST_F(WorkerMessages, ASaveEndsTheSavingStateAndLetsTheFileGo) {
    LogCapture log;
    auto [jobs, render_thread] = util::channel<app::render::RenderJob>();
    // The test holds the receiving end and reads what the handler tells the render thread. The
    // sender must be in place before the first Saved is handled.
    state.renders = std::move(jobs);
    // Poses a save under way for a.jpg: handed over, loaded in view, named in saving, and busy.
    // busy is set after the Decoded message because installing a photo clears it; set earlier, it
    // would leave Saved nothing to end.
    auto hand_over = [&] {
        state.session.edit_file("/p/a.jpg", app::edits::hand_over(app::session::HandOver{}));
        state.in_view.pending = "/p/a.jpg";
        handle(app::message::Decoded{decoded("/p/a.jpg"), false});
        state.writing.saving = "/p/a.jpg";
        state.busy = true;
    };
    hand_over();
    // The empty second member is a success. The same message with an error, at the end of the
    // test, raises an alert.
    handle(app::message::Saved{"/p/a.jpg", {}});
    EXPECT_FALSE(state.writing.saving);
    EXPECT_FALSE(state.busy);
    // index turns a photo id into its position in photos.
    EXPECT_TRUE(state.session.photos[state.session.index.at(ids[0])].sent_back);
    EXPECT_FALSE(state.in_view.loaded);
    auto empty = render_thread.try_recv();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->tasks.empty()) << "the render thread hears that nothing is in view";
    ASSERT_TRUE(state.notice);
    EXPECT_EQ(state.notice->text, "Saved: a.jpg");
    EXPECT_EQ(state.notice->left, 4.0);

    // Reset by hand so that the second round starts from the same state as the first.
    state.session.photos[state.session.index.at(ids[0])].sent_back = false;
    hand_over();
    // Ends the saving state and empties the view as a finished save does, but reports through an
    // alert and the log.
    handle(app::message::ChangedOnDisk{"/p/a.jpg"});
    EXPECT_FALSE(state.writing.saving);
    EXPECT_FALSE(state.in_view.loaded);
    EXPECT_TRUE(log.has("not saved, changed on disk: /p/a.jpg"));
    ASSERT_EQ(state.alerts.size(), 1u);
    EXPECT_EQ(state.alerts.front().title, "Couldn’t save a.jpg.");
    EXPECT_EQ(state.alerts.front().detail, i18n::text("app.error.save_changed"));

    // No save is under way by now, and the alert is raised all the same. The reason is made into a
    // sentence: "the disk is full" gets a capital and a full stop.
    handle(app::message::Saved{"/p/a.jpg", util::fail(std::string("the disk is full"))});
    EXPECT_EQ(state.alerts.back().detail, "The disk is full.");
}

TEST_F(WorkerMessages, TheCommandLineLinkMessages) {
    const char* saved = std::getenv("PATH");
    const std::string kept = saved != nullptr ? saved : "";
    ::setenv("PATH", "/usr/bin:/bin", 1);
    // For the length of this call PATH lists two folders and not ~/.local/bin, which is what
    // brings up the notice below.
    handle(app::message::CliInstalled{});
    ::setenv("PATH", kept.c_str(), 1);
    EXPECT_TRUE(state.cli_installed);
    EXPECT_EQ(state.help.tab, app::help::HelpTab::Agents) << "Help opens on the Agents guide";
    EXPECT_TRUE(state.help.raise);
    ASSERT_TRUE(state.notice) << "the link's folder is not on PATH";
    EXPECT_NE(state.notice->text.find("~/.local/bin"), std::string::npos) << state.notice->text;
    handle(app::message::Error{"Couldn’t install the command.", "permission denied"});
    EXPECT_EQ(state.alerts.back(), (app::dialog::Problem{"Couldn’t install the command.", "Permission denied."}));
}

TEST_F(WorkerMessages, NothingOnTheDesktopAnsweredIsANotice) {
    // An earlier notice is already up, so the test also shows that the new one takes its place,
    // with 8.0 left instead of 4.0.
    state.notice = app::notice::Notice::of("Saved: a.jpg", 4.0, false);
    handle(app::message::Unanswered{"No file manager opened. The folder is /out"});
    ASSERT_TRUE(state.notice);
    EXPECT_EQ(state.notice->text, "No file manager opened. The folder is /out");
    EXPECT_EQ(state.notice->left, 8.0) << "time to read the path";
    EXPECT_FALSE(state.notice->show_finder);
    EXPECT_TRUE(state.alerts.empty());
}

TEST_F(WorkerMessages, TheFrameDrainsWhatIsWaitingInOrder) {
    // Missing first, then found: only handling in the order sent leaves the photo without a
    // problem at the end.
    state.mail.outbox.send(app::message::FilesChecked{{{ids[0], false}}});
    state.mail.outbox.send(app::message::FilesChecked{{{ids[0], true}}});
    // The return value is the number of messages handled, so a second call on the emptied queue
    // gives 0.
    EXPECT_EQ(app::handle_messages(state, textures, platform), 2u);
    EXPECT_FALSE(state.session.find(ids[0])->problem);
    EXPECT_EQ(app::handle_messages(state, textures, platform), 0u);
}

}  // namespace
