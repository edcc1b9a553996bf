// Exports from the window: the jobs of the selection and the ticked
// presets, the export thread's steps, and the run's end with its notice
// and alert, with the test as the UI thread.
#include "app/workers/export_queue/from_window.hpp"

#include <gtest/gtest.h>

#include "app/shell/frame_messages.hpp"
#include "app/shell/state.hpp"
#include "app/workers/workers.hpp"
#include "decode/decode.hpp"
#include "app/workers_support.hpp"
#include "i18n/i18n.hpp"

namespace {

namespace fs = std::filesystem;
using app::export_queue::ExportStep;
using app::export_tab::Preset;
using namespace app::export_queue::step;
using workers_test::LogCapture;

// An extension that belongs to an export format, in upper or lower case, is replaced. Another one
// is taken as part of the name and kept, so x.png as a JPEG becomes x.png.jpg, while x.JPEG as a
// TIFF becomes x.tif.
TEST(ExportNames, WithFormatExtension) {
    export_::options::ExportOptions jpeg, tiff;
    tiff.format = export_::ExportFormat::Tiff16;
    auto insta = tiff;
    // The format field still says TIFF here, so the last case shows that the extension follows the
    // resolved format and not the field.
    insta.instagram = true;  // resolved: always a JPEG
    struct Case {
        const char* in;
        const export_::options::ExportOptions* options;
        const char* out;
    };
    const Case cases[] = {
        {"/out/x.png", &jpeg, "/out/x.png.jpg"}, {"/out/x.JPEG", &tiff, "/out/x.tif"},
        {"/out/x", &jpeg, "/out/x.jpg"},         {"/out/x.tiff", &jpeg, "/out/x.jpg"},
        {"/out/x.heic", &tiff, "/out/x.heic.tif"}, {"/out/x.jpg", &jpeg, "/out/x.jpg"},
        {"/out/x.tif", &insta, "/out/x.jpg"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::export_queue::with_format_extension(c.in, *c.options), fs::path(c.out)) << c.in;
    }
}

// Every outcome gives one step, a cancelled job included. The run counts steps to know when it is
// over, so an outcome without a step would leave it open.
TEST(ExportSteps, EachOutcomeBecomesOneStepAndACrashIsLogged) {
    LogCapture log;
    export_::job::Job job;
    job.source = "/photos/caf\xC3\xA9.jpg";
    using export_::pipeline::Outcome;
    auto written = app::export_queue::step_of(job, Outcome::written("/out/a.jpg"));
    EXPECT_EQ(std::get<Exported>(written).path, "/out/a.jpg");
    auto failed = app::export_queue::step_of(job, Outcome::failed("disk full", export_::pipeline::Stage::Writing));
    // The user sees the file name alone; the full path goes to the log.
    EXPECT_EQ(std::get<Failed>(failed).name, "caf\xC3\xA9.jpg");
    EXPECT_EQ(std::get<Failed>(failed).error, "disk full");
    auto crashed = app::export_queue::step_of(job, Outcome::crashed("vector too long"));
    // The text of a crash means little to a user, so the alert gets a general message and the log
    // keeps the details.
    EXPECT_EQ(std::get<Failed>(crashed).error, i18n::text("app.error.export_crashed"));
    EXPECT_TRUE(log.has("export panicked on /photos/caf\xC3\xA9.jpg: vector too long"));
    EXPECT_TRUE(std::holds_alternative<Skipped>(app::export_queue::step_of(job, Outcome::cancelled())));
}

// A window state with photo files on disk and export presets into a folder.
class WindowExport : public ::testing::Test {
protected:
    // Three photos and three presets, two of them ticked. The patterns end differently, so the
    // presets can write into the same folder without meeting on a name.
    void SetUp() override {
        dir = testing_support::fresh_dir("export");
        out = dir / "out";
        fs::create_directories(out);
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            workers_test::write_jpeg(dir / name, 24, 16);
            files.push_back(dir / name);
        }
        state.session.add_all(files);
        state.persisted.export_presets = std::vector<Preset>{preset("One", "{name}_one"), preset("Two", "{name}_two"),
                                                             preset("Off", "{name}_off", false)};
    }
    Preset preset(const char* name, const char* pattern, bool ticked = true) {
        Preset p;
        p.name = name;
        p.ticked = ticked;
        p.options.template_ = pattern;
        p.options.folder = out.string();
        return p;
    }
    // The primary photo is set as well, since selecting alone is not relied on to choose one.
    void select_all() {
        state.session.select_all();
        state.session.primary_id = state.session.visible_ids().front();
    }
    // The index counts in the visible order, where a.jpg is 0 and c.jpg is 2.
    void select_one(std::size_t i) {
        const auto id = state.session.visible_ids()[i];
        state.session.selected = {id};
        state.session.primary_id = id;
    }
    // The fake UI thread: handles messages until the run has ended.
    void run_to_end() {
        // The export thread only posts its steps; the run moves on when they are handled here. The
        // limit of 200 messages keeps a run that never ends from hanging the test.
        for (int i = 0; i < 200 && state.writing.export_run; ++i) {
            auto m = workers_test::next_message(state.mail.inbox);
            ASSERT_TRUE(m) << "the export stopped reporting";
            app::handle(state, textures, std::move(*m));
        }
        ASSERT_FALSE(state.writing.export_run);
    }
    std::vector<std::string> written() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
        // A folder is listed in no fixed order, so the names are sorted before they are compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir, out;
    std::vector<fs::path> files;
    app::State state;
    window::Textures textures{window::Textures::Backend::Headless};
    // Has no dialogs in it, for the tests in which every ticked preset has a folder that exists
    // and nothing needs to be asked.
    app::export_queue::Pickers no_pickers;
};

TEST_F(WindowExport, ThreePhotosTimesTwoPresetsArePhotoMajorJobs) {
    select_all();
    std::vector<std::pair<Preset, export_::job::Destination>> presets = {
        {preset("One", "x"), export_::job::Destination::folder(out)},
        {preset("Two", "y"), export_::job::Destination::folder(std::nullopt)}};
    // Photos are the outer loop and presets the inner one, so the job of photo p and preset q is
    // number p * 2 + q: job 2 is the second photo with the first preset.
    auto jobs = app::export_queue::jobs_for(state, state.session, state.session.selection(), presets, {});
    ASSERT_EQ(jobs.size(), 6u);
    std::vector<std::string> order;
    for (const auto& j : jobs) order.push_back(j.source.filename().string() + " " + j.preset.value_or(""));
    EXPECT_EQ(order, (std::vector<std::string>{"a.jpg One", "a.jpg Two", "b.jpg One", "b.jpg Two", "c.jpg One",
                                               "c.jpg Two"}));
    EXPECT_EQ(jobs[0].seed, state.session.seed_of(files[0]));
    EXPECT_FALSE(jobs[0].image) << "decoded by the pipeline";

    // The photo in view goes with its decoded image.
    app::Loaded shown;
    shown.path = files[1];
    shown.full = image_buf::share(image_buf::RgbImage(24, 16));
    state.in_view.loaded = shown;
    jobs = app::export_queue::jobs_for(state, state.session, state.session.selection(), presets, {});
    // These compare shared pointers, so both jobs must hold the very image in view and not a copy
    // of it. The third photo is not in view and is left for the pipeline to decode.
    EXPECT_EQ(jobs[2].image, shown.full);
    EXPECT_EQ(jobs[3].image, shown.full);
    EXPECT_FALSE(jobs[4].image);
}

TEST_F(WindowExport, SixStepsOneSummaryAndTheFilesOnDisk) {
    LogCapture log;
    select_all();
    app::export_(state, state.session, state.persisted, no_pickers, {});
    // Three photos times the two ticked presets; the preset Off adds nothing to the count.
    EXPECT_TRUE(log.has("export queued: 3 photos × 2 presets (6 in the queue)"));
    run_to_end();
    EXPECT_EQ(written(), (std::vector<std::string>{"a_one.jpg", "a_two.jpg", "b_one.jpg", "b_two.jpg", "c_one.jpg",
                                                   "c_two.jpg"}));
    ASSERT_TRUE(state.notice);
    EXPECT_EQ(state.notice->text, "6 files exported");
    EXPECT_TRUE(state.notice->show_finder);
    EXPECT_EQ(state.notice->left, 8.0);
    // The last job in the order is the last photo with the second preset.
    EXPECT_EQ(state.last_exported, out / "c_two.jpg");
    EXPECT_TRUE(state.alerts.empty());
    EXPECT_TRUE(log.has("export finished: 6 written, 0 failed, 6 total"));
}

TEST_F(WindowExport, OnePhotoOnePresetNamesTheFile) {
    select_one(0);
    // Leaves One as the only ticked preset, so the run has a single file and the notice can name
    // it instead of giving a count.
    state.persisted.export_presets->at(1).ticked = false;
    app::export_(state, state.session, state.persisted, no_pickers, {});
    run_to_end();
    ASSERT_TRUE(state.notice);
    EXPECT_EQ(state.notice->text, "Exported: a_one.jpg");
}

// The first call has ticked presets but no selection, the second a selection but no ticked preset.
// Both must return before a run is made or a line is logged.
TEST_F(WindowExport, NothingSelectedOrNothingTickedDoesNothing) {
    LogCapture log;
    app::export_(state, state.session, state.persisted, no_pickers, {});
    select_all();
    for (auto& p : *state.persisted.export_presets) p.ticked = false;
    app::export_(state, state.session, state.persisted, no_pickers, {});
    EXPECT_FALSE(state.writing.export_run);
    EXPECT_EQ(log.text().find("export"), std::string::npos);
}

// Feeds the steps by hand, with no export thread, so each ending can be reached exactly. The run
// has to stay open up to its last step and be gone right after it, whether the steps were files,
// failures or skips.
TEST_F(WindowExport, TheRunCountsStepsToItsEnd) {
    struct Case {
        const char* name;
        std::vector<ExportStep> steps;
        bool cancelled;
        std::optional<std::string> notice;
        std::optional<std::string> alert_title;
    };
    // A cancelled run still gets six steps, four of them skips, and its notice counts the two
    // files written. One failure gives both a notice for the other five and an alert with the
    // file's name. When all fail there is only the alert.
    const std::vector<Case> cases = {
        {"cancel after two of six",
         {Exported{"/o/1.jpg"}, Exported{"/o/2.jpg"}, Skipped{}, Skipped{}, Skipped{}, Skipped{}},
         true,
         "Export canceled: 2 of 6 exported",
         std::nullopt},
        {"one failure",
         {Exported{"/o/1.jpg"}, Failed{"b.jpg", "disk full"}, Exported{"/o/3.jpg"}, Exported{"/o/4.jpg"},
          Exported{"/o/5.jpg"}, Exported{"/o/6.jpg"}},
         false,
         "5 photos exported",
         "Couldn’t export b.jpg."},
        {"all failed",
         {Failed{"a.jpg", "x"}, Failed{"b.jpg", "y"}, Failed{"c.jpg", "z"}, Failed{"d.jpg", "x"},
          Failed{"e.jpg", "y"}, Failed{"f.jpg", "z"}},
         false,
         std::nullopt,
         "Couldn’t export 6 photos."},
    };
    for (const auto& c : cases) {
        app::State s;
        // Only the sending end of the channel is kept. Nothing receives from it, which is fine
        // because no job is sent.
        app::export_queue::ExportRun run(util::channel<export_::job::Job>().first);
        run.total = 6;
        run.cancel->store(c.cancelled);
        s.writing.export_run.emplace(std::move(run));
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            // Checked before each step, so a run that ends too early is caught at the step where
            // it happened.
            EXPECT_EQ(bool(s.writing.export_run), true) << c.name << " step " << i;
            app::export_step(s, c.steps[i]);
        }
        EXPECT_FALSE(s.writing.export_run) << c.name;
        EXPECT_EQ(s.notice ? std::optional<std::string>(s.notice->text) : std::nullopt, c.notice) << c.name;
        if (c.cancelled) {
            // There is no offer to show the files after a cancelled run, even though two were
            // written.
            EXPECT_FALSE(s.notice->show_finder);
        }
        EXPECT_EQ(s.alerts.empty() ? std::nullopt : std::optional<std::string>(s.alerts.front().title), c.alert_title)
            << c.name;
    }
    // The lines of several failures, one per photo.
    app::State s;
    app::export_queue::ExportRun run(util::channel<export_::job::Job>().first);
    run.total = 2;
    s.writing.export_run.emplace(std::move(run));
    app::export_step(s, Failed{"a.jpg", "disk full"});
    app::export_step(s, Failed{"b.jpg", "read-only folder"});
    ASSERT_EQ(s.alerts.size(), 1u);
    // The lines are joined into one text that begins with a capital and ends with a full stop.
    // Only the first letter is raised, so b.jpg keeps its own.
    EXPECT_EQ(s.alerts.front().detail, "A.jpg: disk full\nb.jpg: read-only folder.");
}

TEST_F(WindowExport, ASecondExportJoinsTheRunningOne) {
    select_one(0);
    app::export_(state, state.session, state.persisted, no_pickers, {});
    select_one(2);
    app::export_(state, state.session, state.persisted, no_pickers, {});
    ASSERT_TRUE(state.writing.export_run);
    // Two jobs from each call. The first may already be written by now, but the run is closed only
    // when its messages are handled on this thread, so it is still there to be joined.
    EXPECT_EQ(state.writing.export_run->total, 4u);
    run_to_end();
    EXPECT_EQ(written().size(), 4u);
    EXPECT_EQ(state.notice->text, "4 files exported");
}

// Goes through the whole exchange with the dialog: export_() finds the folder missing and asks,
// the reply is posted to the mailbox, and export_answered() goes on with the export or drops it.
TEST_F(WindowExport, AMissingFolderAsksWhereAndAnsweringTheOpenPhotoRefuses) {
    LogCapture log;
    for (auto& p : *state.persisted.export_presets) p.options.folder = (dir / "gone").string();
    state.persisted.export_presets->at(1).ticked = false;
    select_one(0);
    std::vector<std::string> asked;
    // The fake dialog reads this when it is called, so changing it between exports changes the
    // next answer. An empty value is a cancelled dialog.
    std::optional<fs::path> answer = dir / "named.png";
    app::export_queue::Pickers pickers;
    pickers.save = [&](const std::string& title, const std::optional<fs::path>& start, const std::string& name,
                       app::export_queue::PathAnswer reply) {
        asked.push_back(title + " | " + start.value_or("").string() + " | " + name);
        reply(answer);
    };
    // The dialog's answer comes back through the mailbox, as a frame takes it.
    auto answered = [&] {
        // No waiting is needed, because the fake dialog replied before export_() returned.
        auto m = state.mail.inbox.try_recv();
        ASSERT_TRUE(m) << "the dialog's answer";
        auto* picked = std::get_if<app::message::Picked>(&*m);
        ASSERT_TRUE(picked);
        EXPECT_EQ(picked->picking, app::message::Picking::ExportWhere);
        std::optional<fs::path> where;
        // A cancelled dialog comes without paths and is passed on as an empty place, which queues
        // nothing but still ends the asking.
        if (picked->paths) where = picked->paths->front();
        app::export_answered(state, state.session, state.persisted, pickers, {}, where);
    };
    app::export_(state, state.session, state.persisted, pickers, {});
    ASSERT_EQ(asked.size(), 1u);
    // The dialog opens with the file name already filled in from the preset's pattern.
    EXPECT_EQ(asked[0], "Can’t find the folder " + (dir / "gone").string() + ". Choose another | " + dir.string() +
                            " | a_one.jpg");
    EXPECT_FALSE(state.writing.export_run) << "nothing runs before the answer";
    ASSERT_TRUE(state.writing.asking);
    app::export_(state, state.session, state.persisted, pickers, {});
    EXPECT_EQ(asked.size(), 1u) << "a second Export waits for the first's answer";
    answered();
    run_to_end();
    EXPECT_TRUE(fs::exists(dir / "named.png.jpg")) << "the JPEG extension goes after the one typed";
    // The folder of the answer is remembered as the export folder, not the file itself.
    EXPECT_EQ(state.persisted.export_dir, dir);

    // Cancelling the dialog, or picking the photo's own file, queues nothing.
    answer.reset();
    app::export_(state, state.session, state.persisted, pickers, {});
    answered();
    EXPECT_FALSE(state.writing.export_run);
    EXPECT_FALSE(state.writing.asking);
    answer = files[0];
    app::export_(state, state.session, state.persisted, pickers, {});
    answered();
    EXPECT_FALSE(state.writing.export_run);
    EXPECT_FALSE(state.writing.asking);
    ASSERT_EQ(state.alerts.size(), 1u);
    EXPECT_EQ(state.alerts.front().title, "Can’t export over the open photo.");
    EXPECT_EQ(state.alerts.front().detail, "A.jpg is the open photo. Choose another name.");
    // Counts over the three exports so far: the cancelled one and the refused one queued nothing.
    EXPECT_EQ(log.count("export queued"), 1u);

    // Several photos: a folder picker; the photos are those chosen when
    // Export was, whatever the selection is once the answer comes.
    select_all();
    std::optional<fs::path> folder = out;
    // The reply is kept instead of being called at once, so the selection can change while the
    // dialog is open.
    std::optional<app::export_queue::PathAnswer> later;
    pickers.folder = [&](const std::string&, const std::optional<fs::path>&, app::export_queue::PathAnswer reply) {
        later = std::move(reply);
    };
    app::export_(state, state.session, state.persisted, pickers, {});
    ASSERT_TRUE(later);
    // If the selection were read again when the answer comes, only c.jpg would be exported. Three
    // files below show that the photos were fixed when the export was asked for.
    select_one(2);
    (*later)(folder);
    answered();
    run_to_end();
    // One ticked preset for three photos. The file exported earlier went into dir, so it is not
    // counted here.
    EXPECT_EQ(written().size(), 3u);
    EXPECT_EQ(state.persisted.export_dir, out);
}

// Two ticked presets have lost their folder, so two answers are needed before anything runs, and
// both folders end up with three files.
TEST_F(WindowExport, EachPresetWhoseFolderHasGoneAsksInTurn) {
    for (auto& p : *state.persisted.export_presets) p.options.folder = (dir / "gone").string();
    select_all();
    const fs::path second = dir / "second";
    fs::create_directories(second);
    std::vector<fs::path> answers = {out, second};
    app::export_queue::Pickers pickers;
    pickers.folder = [&](const std::string&, const std::optional<fs::path>&, app::export_queue::PathAnswer reply) {
        // Takes the answers in order, one for each question. A third question would find the list
        // empty, so the test relies on there being exactly two.
        const fs::path next = answers.front();
        answers.erase(answers.begin());
        reply(next);
    };
    app::export_(state, state.session, state.persisted, pickers, {});
    for (int i = 0; i < 2; ++i) {
        auto m = state.mail.inbox.try_recv();
        ASSERT_TRUE(m);
        // The paths are read without a check because this fake dialog never cancels.
        app::export_answered(state, state.session, state.persisted, pickers, {}, std::get<app::message::Picked>(*m).paths->front());
    }
    EXPECT_TRUE(answers.empty());
    run_to_end();
    EXPECT_EQ(written().size(), 3u);
    // The count takes in everything in the folder, so it would also show a temporary left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(second), fs::directory_iterator()), 3);
}

// How many files are finished when the window closes depends on timing, so no count is expected.
// The test asks only that whatever is in the folder is complete.
TEST_F(WindowExport, ClosingTheWindowMidExportLeavesOnlyWholeFiles) {
    for (int i = 0; i < 4; ++i) {
        const fs::path more = dir / ("big" + std::to_string(i) + ".jpg");
        // Much larger than the photos from SetUp, to keep the export thread at work while the
        // window closes.
        workers_test::write_jpeg(more, 900, 600);
        state.session.add_all(std::vector<fs::path>{more});
    }
    select_all();
    app::export_(state, state.session, state.persisted, no_pickers, {});
    // True means that the threads ended within the time given, so nothing is writing into the
    // folder when it is read below.
    ASSERT_TRUE(app::stop_workers(state, std::chrono::seconds(60)));
    EXPECT_FALSE(state.writing.export_run);
    for (const auto& e : fs::directory_iterator(out)) {
        const auto name = e.path().filename().string();
        // rfind with position 0 looks at the start of the name only, so a result of 0 means that
        // the name begins with the prefix of the temporaries.
        EXPECT_NE(name.rfind(".kavrik-", 0), 0u) << "a temporary was left: " << name;
        EXPECT_TRUE(decode::load(e.path())) << name << " is not a whole photo";
    }
}

TEST(ExportWorker, AWindowThatIsGoneCancelsTheRest) {
    // Held in an optional so that the receiving side can be destroyed while the copy of the outbox
    // lives on, as it does when a window closes during an export.
    std::optional<app::Mailbox> mail = app::Mailbox::open();
    auto outbox = mail->outbox;
    mail.reset();
    auto [tx, rx] = util::channel<export_::job::Job>();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    for (int i = 0; i < 3; ++i) {
        export_::job::Job job;
        // No such file exists, so a job can end only in a failure, and reporting that step is what
        // meets the closed mailbox.
        job.source = "/nowhere/missing.jpg";
        ASSERT_TRUE(tx.send(std::move(job)));
    }
    {
        // Moves the sender into a scope that ends at once, which closes the channel. The three
        // jobs stay queued, and the worker can see that no more will come instead of waiting for
        // them.
        auto drop = std::move(tx);
    }
    // Runs on this thread and returns when it is done, so the flag can be read straight after.
    // Nothing else here sets it: the worker does so itself when its report cannot be delivered.
    app::export_queue::worker(std::move(rx), cancel, outbox, export_::engine::Renderer::cpu);
    EXPECT_TRUE(cancel->load());
}

}  // namespace
