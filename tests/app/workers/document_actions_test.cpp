// The window's document actions: name parts, the file check, putting a
// photo in view, and Save with its conditions.
#include "app/workers/document_actions.hpp"

#include <gtest/gtest.h>

#include "app/document/edits.hpp"
#include "app/shell/frame_messages.hpp"
#include "app/shell/state.hpp"
#include "app/workers/workers.hpp"
#include "app/workers_support.hpp"
#include "decode/decode.hpp"
#include "support/address_space.hpp"

namespace {

namespace fs = std::filesystem;
using workers_test::LogCapture;

app::Loaded loaded(const fs::path& path, image_buf::SharedImage full = image_buf::share(image_buf::RgbImage(40, 30))) {
    app::Loaded l;
    l.path = path;
    l.full = full;
    l.copy = full;
    l.size = {float(full->width), float(full->height)};
    if (auto stamp = app::document::FileStamp::of(path)) l.stamp = *stamp;
    return l;
}

// With no photo the name falls back to the application's own and the size to 0 by 0, so a name can
// be built at any time.
TEST(NameParts, WithoutAPhotoAndWithAStyleTheLibraryNoLongerLists) {
    app::State state;
    auto parts = app::name_parts(state, state.session, state.persisted, {});
    EXPECT_EQ(parts.name, "kavrik");
    EXPECT_EQ(parts.size, (std::array<std::uint32_t, 2>{0, 0}));

    const std::vector<fs::path> files = {"/p/roll.jpg"};
    state.session.add_all(files);
    const auto id = state.session.visible_ids()[0];
    state.session.primary_id = id;
    // The photo holds just the path of its style. The name comes from the library entry with that
    // path, which is why the same photo has no style name once the list passed in is empty.
    state.session.photo_mut(id)->style = fs::path("/styles/Warm.kvstyle");
    state.persisted.export_preset = "Web 2048 px";
    style::library::Entry warm;
    warm.path = "/styles/Warm.kvstyle";
    warm.style.name = "Warm";
    const std::vector<style::library::Entry> listed = {warm};
    parts = app::name_parts(state, state.session, state.persisted, listed);
    EXPECT_EQ(parts.name, "roll");
    EXPECT_EQ(parts.style, "Warm");
    EXPECT_EQ(parts.preset, "Web 2048 px");
    EXPECT_EQ(app::name_parts(state, state.session, state.persisted, {}).style, std::nullopt);

    // The size comes from the decoded photo in view, here the default image of loaded().
    state.in_view.loaded = loaded("/p/roll.jpg");
    EXPECT_EQ(app::name_parts(state, state.session, state.persisted, {}).size, (std::array<std::uint32_t, 2>{40, 30}));
}

TEST(CheckFiles, OneCheckAtATimeAndNoneWithoutPhotos) {
    app::State state;
    // Without photos no check starts, so the flag must stay down: no message would come to lower
    // it.
    app::check_files(state, state.session);
    EXPECT_FALSE(state.checking_files);
    const auto dir = testing_support::fresh_dir("check-files");
    testing_support::write_file(dir / "here.jpg", "x");
    const std::vector<fs::path> files = {dir / "here.jpg", dir / "gone.jpg"};
    state.session.add_all(files);
    app::check_files(state, state.session);
    // Asked again while the first check is out. The quiet inbox at the end shows that this call
    // started nothing.
    app::check_files(state, state.session);
    EXPECT_TRUE(state.checking_files);
    window::Textures textures(window::Textures::Backend::Headless);
    auto m = workers_test::next_message(state.mail.inbox);
    ASSERT_TRUE(m);
    // The check only posts its findings; it is handle(), on the thread that owns the state, that
    // marks the photos and lowers the flag.
    app::handle(state, textures, std::move(*m));
    EXPECT_FALSE(state.checking_files);
    EXPECT_FALSE(state.session.list()[1]->problem);
    EXPECT_TRUE(state.session.list()[0]->problem) << "gone.jpg sorts first";
    EXPECT_TRUE(workers_test::stays_quiet(state.mail.inbox, std::chrono::milliseconds(100))) << "only one check ran";
}

// The list starts full, so the new file pushes out the oldest, /old/9.jpg, and /old/8.jpg becomes
// the last. Opening /old/5.jpg then moves it to the front instead of listing it twice, and the
// count stays at ten.
TEST(PutInView, RecentFilesKeepTenNewestFirst) {
    app::State state;
    std::vector<std::string> noted;
    // note_recent is called for every photo put in view, also for one that was already on the
    // list.
    state.note_recent = [&](const fs::path& p) { noted.push_back(p.string()); };
    for (int i = 0; i < 10; ++i) state.persisted.recent.push_back("/old/" + std::to_string(i) + ".jpg");
    app::put_in_view(state, state.session, state.persisted, loaded("/new/a.jpg"), false);
    EXPECT_EQ(state.persisted.recent.size(), 10u);
    EXPECT_EQ(state.persisted.recent.front(), "/new/a.jpg");
    EXPECT_EQ(state.persisted.recent.back(), "/old/8.jpg");
    EXPECT_EQ(state.persisted.open_dir, fs::path("/new"));
    app::put_in_view(state, state.session, state.persisted, loaded("/old/5.jpg"), false);
    EXPECT_EQ(state.persisted.recent.front(), "/old/5.jpg");
    EXPECT_EQ(state.persisted.recent.size(), 10u);
    EXPECT_EQ(noted, (std::vector<std::string>{"/new/a.jpg", "/old/5.jpg"}));
}

// A hand-over copy in view, ready to save.
class SaveInPlace : public ::testing::Test {
protected:
    // Also called by hand in the middle of a test, so it starts from a new State, which brings a
    // new mailbox and leaves nothing of the case before.
    void SetUp() override {
        state = app::State();
        dir = testing_support::fresh_dir("save-in-place");
        photo = dir / "copy.jpg";
        workers_test::write_jpeg(photo, 32, 24);
        add(photo);
        auto full = decode::load(photo);
        ASSERT_TRUE(full);
        // The stamp is taken after the file was written and decoded, so at the start of a test it
        // matches the disk.
        state.in_view.loaded = loaded(photo, image_buf::share(std::move(*full)));
        // Bringing the host to the front succeeds without doing anything, so no test depends on a
        // program being installed.
        state.activate = [](const fs::path&) { return util::Result<void, std::string>(); };
    }
    // Adds the file as a copy handed over by an editor and makes it the whole selection. It takes
    // the last visible photo for the new one, so the file must sort after those already there, as
    // copy.png does after copy.jpg.
    void add(const fs::path& file) {
        const std::vector<fs::path> files = {file};
        state.session.add_all(files);
        state.session.edit_file(file, app::edits::hand_over(app::session::HandOver{fs::path("/opt/Editor"), {}}));
        const auto id = state.session.visible_ids().back();
        state.session.selected = {id};
        state.session.primary_id = id;
    }
    // When nothing arrives the expectation fails, and a harmless message is returned so that the
    // caller still has something to handle.
    app::Message wait() {
        auto m = workers_test::next_message(state.mail.inbox);
        EXPECT_TRUE(m);
        return m ? std::move(*m) : app::Message{app::message::CliInstalled{}};
    }

    fs::path dir, photo;
    app::State state;
    window::Textures textures{window::Textures::Backend::Headless};
};

// Each case starts from a state that could be saved and breaks one condition, so a save that
// starts points to the condition that was missed.
TEST_F(SaveInPlace, NothingHappensUnlessAllItsConditionsHold) {
    struct Case {
        const char* name;
        std::function<void(app::State&)> spoil;
    };
    const std::vector<Case> cases = {
        {"a photo opened directly", [](app::State& s) { s.session.photos[0].host.reset(); }},
        {"two photos selected",
         [&](app::State& s) {
             // other.jpg is not on the disk and needs not be: the number of photos selected is
             // enough to stop the save.
             s.session.add_all(std::vector<fs::path>{dir / "other.jpg"});
             s.session.select_all();
         }},
        {"a save already running", [](app::State& s) { s.writing.saving = "/elsewhere.jpg"; }},
        {"nothing in view", [](app::State& s) { s.in_view.loaded.reset(); }},
        {"another photo in view", [](app::State& s) { s.in_view.loaded->path = "/p/else.jpg"; }},
    };
    for (const auto& c : cases) {
        SetUp();
        c.spoil(state);
        // Kept from before the call because one case sets it itself. What counts is that the call
        // leaves it as it was.
        const auto saving = state.writing.saving;
        app::save_in_place(state, state.session);
        EXPECT_EQ(state.writing.saving, saving) << c.name;
        EXPECT_TRUE(workers_test::stays_quiet(state.mail.inbox, std::chrono::milliseconds(50))) << c.name;
    }
    // A PNG hand-over copy: no export format to write it back in.
    SetUp();
    const fs::path png = dir / "copy.png";
    fs::copy_file(photo, png);
    add(png);
    // The path in view has to follow the selection, or the save would stop because another photo
    // is in view and the format would not be tried.
    state.in_view.loaded->path = png;
    app::save_in_place(state, state.session);
    EXPECT_FALSE(state.writing.saving);
}

TEST_F(SaveInPlace, AFileTouchedAfterOpeningIsNotWrittenAndTheUserIsTold) {
    const std::string before = testing_support::read_file(photo);
    // Only the time moves, by 3 s; the bytes stay the same. That is enough for the stamp taken in
    // SetUp to stop matching.
    fs::last_write_time(photo, fs::last_write_time(photo) + std::chrono::seconds(3));
    app::save_in_place(state, state.session);
    // The save does start: the stamp is compared by the save itself, so the window is busy until
    // its message has been handled.
    EXPECT_TRUE(state.busy);
    EXPECT_EQ(state.writing.saving, photo);
    app::save_in_place(state, state.session);  // a second Save while saving does nothing
    app::handle(state, textures, wait());
    EXPECT_FALSE(state.writing.saving);
    EXPECT_EQ(testing_support::read_file(photo), before);
    ASSERT_EQ(state.alerts.size(), 1u);
    EXPECT_EQ(state.alerts.front().title, "Couldn’t save copy.jpg.");
    EXPECT_FALSE(state.in_view.loaded) << "the next frame decodes the new version";
    // Two saves would have sent two messages, so silence here shows that the second call was
    // ignored.
    EXPECT_TRUE(workers_test::stays_quiet(state.mail.inbox, std::chrono::milliseconds(100)));
}

TEST_F(SaveInPlace, ASaveWritesTheFileAndSendsThePhotoBack) {
    LogCapture log;
    const std::string before = testing_support::read_file(photo);
    app::save_in_place(state, state.session);
    // One message ends the whole save: handling it marks the photo as sent back and puts up the
    // notice.
    app::handle(state, textures, wait());
    EXPECT_NE(testing_support::read_file(photo), before);
    EXPECT_TRUE(state.session.photos[0].sent_back);
    EXPECT_EQ(state.notice->text, "Saved: copy.jpg");
    EXPECT_TRUE(state.alerts.empty());
}

TEST_F(SaveInPlace, ClosingTheWindowWaitsForTheSaveToFinish) {
    const std::string before = testing_support::read_file(photo);
    app::save_in_place(state, state.session);
    // The save's message is not handled here. stop_workers() has to wait for the writing itself,
    // for up to 60 s, and returns true when it has ended.
    ASSERT_TRUE(app::stop_workers(state, std::chrono::seconds(60)));
    EXPECT_NE(testing_support::read_file(photo), before) << "the save ran to its end";
    EXPECT_TRUE(decode::load(photo));
    // A count of one means that copy.jpg is alone in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary left";
}

// A "save" thread that cannot start (no room for its stack) is a failed
// save: the window is not left busy, the writers' count is not left up, and
// the user is told.
TEST_F(SaveInPlace, ASaveThreadThatCannotStartIsAFailedSave) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer maps memory of its own for every thread";
#endif
    // In this style the child process starts the test program afresh instead of going on from a
    // fork, so threads left by other tests do not get in its way.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The limit on memory holds for the whole process, so the body runs in a child that exits at
    // its end. Expectations failing there would not reach this process, so the findings are
    // gathered in booleans and told by the exit code: 42 when all of them hold, 1 otherwise.
    EXPECT_EXIT(
        {
            testing_support::limit_address_space(std::uint64_t(1) << 20);  // less than a thread's stack
            app::save_in_place(state, state.session);
            testing_support::unlimit_address_space();
            auto m = workers_test::next_message(state.mail.inbox);
            const bool failed = m && std::holds_alternative<app::message::Saved>(*m) &&
                                !std::get<app::message::Saved>(*m).result;
            if (m) app::handle(state, textures, std::move(*m));
            const bool settled = !state.busy && !state.writing.saving && state.writers->wait(std::chrono::milliseconds(0));
            const bool told = state.alerts.size() == 1 && state.alerts.front().title == "Couldn’t save copy.jpg.";
            std::_Exit(failed && settled && told ? 42 : 1);
        },
        ::testing::ExitedWithCode(42), "");
}

}  // namespace
