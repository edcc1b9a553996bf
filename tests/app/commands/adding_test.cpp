/*
 * Checks how dropped or opened paths become photos in the session. add_paths hands the paths to a
 * background thread, poll takes a finished result into State, and gathered turns it into list
 * entries, a selection and a notice or alert. Additions queue up and are handled one at a time,
 * and a copy handed over by another program joins the same queue when something is running. A test
 * that goes through the thread must therefore call settle before it looks at the session; the
 * others call gathered or sort_out directly.
 */
#include "app/commands/adding.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/shell/state.hpp"
#include "i18n/i18n.hpp"
#include "support/sandbox.hpp"
#include "support/stuck_pipe.hpp"
#include "window/repaint.hpp"

namespace {

namespace fs = std::filesystem;
using app::State;
using app::session::PhotoId;

// One byte of text is no real image, yet such files are expected in the list, so adding must not
// depend on decoding them.
void touch(const fs::path& path) { testing_support::write_file(path, "x"); }

// Waits for the "add photos" thread and takes what it found.
void settle(State& app) {
    // Results enter the session only through poll, so waiting alone would never finish. The loop
    // gives up after 500 rounds of 5 ms, about 2.5 seconds, and stops early once nothing runs or
    // waits.
    for (int i = 0; i < 500 && !app.adding.idle(); ++i) {
        app::adding::poll(app);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A fatal failure leaves only this helper; the calling test carries on with its own checks.
    ASSERT_TRUE(app.adding.idle());
}

// Gives the names in list order, so comparing the result also checks the sorting.
std::vector<std::string> names(const State& app) {
    std::vector<std::string> out;
    for (const auto* p : app.session.list()) out.push_back(p->name());
    return out;
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty State. The
// language is fixed because the notices are compared as English text.
struct Adding : ::testing::Test {
    void SetUp() override { i18n::set_language(i18n::Lang::English); }
    State app;
};

// A folder is read one level deep: more/deep.jpg stays out and its folder is counted as one
// subfolder not opened. The files are created out of order to show that the list is sorted by
// name, and the two RAW files are found by endings in different letter case.
TEST_F(Adding, FolderWithPhotosASubfolderAndRawFiles) {
    const fs::path dir = testing_support::fresh_dir("roll");
    for (const char* name : {"c.jpg", "a.jpg", "b.tif", "x.CR2", "y.nef"}) touch(dir / name);
    fs::create_directories(dir / "more");
    touch(dir / "more" / "deep.jpg");

    // The window sleeps until something asks: the sorting's end wakes it.
    auto repaints = std::make_shared<window::RepaintState>([] {});
    // The repainter has to be in place before add_paths starts the thread, or the wake-up at the
    // end would have nowhere to go.
    app.mail.outbox.repaint = window::Repainter(repaints);
    app::adding::add_paths(app, {dir});
    EXPECT_TRUE(app.adding.running);
    settle(app);
    EXPECT_TRUE(repaints->take());

    EXPECT_EQ(names(app), (std::vector<std::string>{"a.jpg", "b.tif", "c.jpg"}));
    const auto* first = app.session.list()[0];
    // Of the three photos added only the first in the list is selected, and it also becomes the
    // primary photo and the anchor.
    EXPECT_EQ(app.session.selected_ids(), std::vector<PhotoId>{first->id});
    EXPECT_EQ(app.session.primary_id, first->id);
    EXPECT_EQ(app.session.anchor, first->id);
    ASSERT_TRUE(app.notice);
    EXPECT_EQ(app.notice->text,
              "3 photos added · 1 subfolder not opened · 2 RAW files not opened, export them developed");
    EXPECT_EQ(app.notice->left, 8.0);
    EXPECT_FALSE(app.notice->show_finder);
}

// A pipe named like a photo in a dropped folder is left out as a file not
// supported; the photo beside it is added.
TEST_F(Adding, APipeInAFolderIsLeftOut) {
    // Opening a pipe for reading waits until someone writes to it, so a sorting that opened a.jpg
    // like a photo would hang. That is why the whole addition runs under a time limit.
    const fs::path dir = testing_support::fresh_dir("roll-pipe");
    ASSERT_TRUE(testing_support::make_stuck_pipe(dir / "a.jpg"));
    touch(dir / "b.jpg");
    EXPECT_TRUE(testing_support::returns_within(dir / "a.jpg", std::chrono::seconds(30), [&] {
        app::adding::add_paths(app, {dir});
        settle(app);
    }));
    EXPECT_EQ(names(app), std::vector<std::string>{"b.jpg"});
    ASSERT_TRUE(app.notice);
    EXPECT_EQ(app.notice->text, "1 photo added · 1 file not supported");
}

// The message depends on whether any photo was found. With photos, the rest is counted in a
// notice; with none but something refused, an alert names the first refused file; with nothing at
// all, a notice says so. The results are made by hand, so the /p paths need not exist.
TEST_F(Adding, AGatheringReportsWhatWasLeftOut) {
    struct Case {
        const char* name;
        decode::Gathered found;
        std::string notice;  // "" for none
        std::string alert;   // "" for none
    };
    decode::Gathered only_raw;
    only_raw.raw_files = 1;
    only_raw.first_raw = "/p/IMG_1.CR2";
    decode::Gathered only_text;
    // Two files are refused but the alert's title names only first_other, so a count and its first
    // path must be filled in together.
    only_text.other_files = 2;
    only_text.first_other = "/p/notes.txt";
    decode::Gathered one_and_a_file;
    one_and_a_file.photos = {"/p/one.jpg"};
    one_and_a_file.other_files = 1;
    one_and_a_file.first_other = "/p/notes.txt";
    const std::vector<Case> cases = {
        {"an empty folder", decode::Gathered{}, "No JPEG, TIFF, PNG, or HEIC photos", ""},
        {"only a RAW file", only_raw, "", "IMG_1.CR2 is a RAW file."},
        {"only text files", only_text, "", "Can’t open notes.txt."},
        {"a photo and a text file", one_and_a_file, "1 photo added · 1 file not supported", ""},
    };
    for (const Case& c : cases) {
        // A new State for each row keeps an alert or notice from one case out of the next.
        State fresh;
        app::adding::gathered(fresh, c.found);
        EXPECT_EQ(fresh.notice ? fresh.notice->text : "", c.notice) << c.name;
        EXPECT_EQ(fresh.alerts.empty() ? "" : fresh.alerts.front().title, c.alert) << c.name;
    }
    State raw;
    app::adding::gathered(raw, only_raw);
    EXPECT_EQ(raw.alerts.front().detail,
              "Kavrik works with developed photos. Export it as a 16-bit TIFF or JPEG from your RAW editor, then "
              "open it again.");
    State empty;
    app::adding::gathered(empty, decode::Gathered{});
    EXPECT_EQ(empty.notice->left, 4.0);
}

// Adding a path that is already listed makes no second entry and no notice; it only moves the
// selection there. The test selects the first photo beforehand so that the move to the second can
// be seen.
TEST_F(Adding, APhotoAlreadyOpenIsSelectedAgain) {
    app.session.add_all(std::vector<fs::path>{"/p/a.jpg", "/p/b.jpg"});
    const auto ids = app.session.visible_ids();
    app.session.selected = {ids[0]};
    decode::Gathered again;
    again.photos = {"/p/b.jpg"};
    app::adding::gathered(app, again);
    EXPECT_EQ(app.session.list().size(), 2u);
    EXPECT_EQ(app.session.selected_ids(), std::vector<PhotoId>{ids[1]});
    EXPECT_FALSE(app.notice);
}

// Only one addition is sorted at a time, so the second call leaves one entry in the queue. The
// list can't show the order of handling because it is sorted by name: second.jpg was added first
// yet stands last. The primary photo shows it instead.
TEST_F(Adding, AdditionsRunOneAfterAnotherInOrder) {
    const fs::path dir = testing_support::fresh_dir("two-drops");
    touch(dir / "first.jpg");
    touch(dir / "second.jpg");
    app::adding::add_paths(app, {dir / "second.jpg"});
    app::adding::add_paths(app, {dir / "first.jpg"});
    EXPECT_TRUE(app.adding.running);
    EXPECT_EQ(app.adding.queue.size(), 1u);  // the second waits
    settle(app);
    EXPECT_EQ(names(app), (std::vector<std::string>{"first.jpg", "second.jpg"}));
    // The later addition's photo is the one selected last.
    EXPECT_EQ(app.session.primary()->name(), "first.jpg");
}

TEST_F(Adding, HandOverCopies) {
    const fs::path dir = testing_support::fresh_dir("hand-over");
    touch(dir / "plain.jpg");
    touch(dir / "beach_edit.tif");
    app.session.add_all(std::vector<fs::path>{"/p/a.jpg", "/p/b.jpg"});
    const auto before = app.session.visible_ids();
    app.session.selected = {before[0], before[1]};

    // While a plain addition is sorted the copy waits its turn.
    app::adding::add_paths(app, {dir / "plain.jpg"});
    app::adding::hand_over(app, {dir / "beach_edit.tif", fs::path("/Apps/RapidRAW.app"), app::host::Host::RapidRaw});
    EXPECT_EQ(app.adding.queue.size(), 1u);
    // Still the two photos from the start: neither the plain addition nor the copy enters the
    // session before poll is called.
    EXPECT_EQ(app.session.list().size(), 2u);
    settle(app);

    const app::session::Photo* copy = app.session.primary();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "beach_edit.tif");
    EXPECT_EQ(app.session.selected_ids(), std::vector<PhotoId>{copy->id});
    ASSERT_TRUE(copy->host);
    EXPECT_EQ(copy->host->kind, app::host::Host::RapidRaw);
    EXPECT_EQ(copy->host->app, fs::path("/Apps/RapidRAW.app"));
    // It remembers the selection before it: the plain photo added just then.
    ASSERT_EQ(copy->return_selection.size(), 1u);
    EXPECT_EQ(app.session.find(copy->return_selection[0])->name(), "plain.jpg");

    // Nothing being sorted: the copy is in at once, without a thread.
    State idle;
    // No settle is needed on this path. The session had no selection before the copy, so there is
    // none to return to.
    app::adding::hand_over(idle, {dir / "beach_edit.tif", std::nullopt, app::host::Host::Lightroom});
    EXPECT_TRUE(idle.adding.idle());
    ASSERT_NE(idle.session.primary(), nullptr);
    EXPECT_TRUE(idle.session.primary()->return_selection.empty());
}

TEST_F(Adding, SortingGivesRealPaths) {
    const fs::path dir = testing_support::fresh_dir("links");
    touch(dir / "real.jpg");
    fs::create_symlink(dir / "real.jpg", dir / "link.jpg");
    // Links are resolved and the given order is kept. The expected path goes through canonical as
    // well, because the test folder itself may lie behind a link. The missing file still counts as
    // a photo, so that later steps get to deal with it.
    const decode::Gathered found = app::adding::sort_out({dir / "link.jpg", dir / "gone.jpg"});
    // A path that cannot be resolved stays as it was.
    EXPECT_EQ(found.photos, (std::vector<fs::path>{fs::canonical(dir / "real.jpg"), dir / "gone.jpg"}));
}

}  // namespace
