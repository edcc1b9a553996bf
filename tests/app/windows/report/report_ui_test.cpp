/*
 * These tests drive the report form's state, ReportUi, without a window or a network. prepare()
 * turns the typed texts into a report with an id, start() hands that report to a sender function
 * on another thread, and poll() brings the answer back to the form. The senders here are lambdas
 * that succeed, fail, throw or wait at a gate, so each outcome can be produced at will. A failure
 * keeps the texts and the id for a retry, while success or closing forgets the last report.
 */
#include "app/windows/report/report_ui.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "util/text.hpp"

namespace app::report_ui {
namespace {

using report::Problem;

// Ids handed out in order, so a reuse shows as the same number.
struct Ids {
    int next = 0;
    // The returned function points back to this object, so the Ids must outlive it. Functions from
    // several calls share one counter.
    std::function<std::string()> fn() {
        return [this] { return "id" + std::to_string(next++); };
    }
};

// Waits (bounded) until the "report" thread answered.
Poll settle(ReportUi& ui) {
    // 2000 polls with 5 ms between them give the thread at least ten seconds. Returning Waiting at
    // the end makes the caller's check fail instead of hanging the test run.
    for (int i = 0; i < 2000; ++i) {
        Poll p = ui.poll();
        if (p != Poll::Waiting) return p;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Poll::Waiting;
}

TEST(ReportForm, SendNeedsAServerTextBeyondWhiteSpaceAndNothingInFlight) {
    ReportUi ui;
    // The server is set first, so the next two refusals can come only from the text.
    ui.server = true;
    EXPECT_FALSE(ui.can_send());
    ui.what = "  \n\t \n";
    EXPECT_FALSE(ui.can_send());
    ui.what = " it froze ";
    EXPECT_TRUE(ui.can_send());
    ui.server = false;
    EXPECT_FALSE(ui.can_send()) << "a build without a report server offers no Send";
    ui.server = true;
    // The sender waits on this promise, so the report is surely still in flight during the checks
    // below, however fast the thread runs.
    std::promise<void> go;
    auto gate = go.get_future().share();
    ui.start(ui.prepare([] { return std::string("a"); }), [gate](const report::Report&) -> Outcome {
        gate.wait();
        return {};
    }, {});
    EXPECT_TRUE(ui.in_flight());
    EXPECT_FALSE(ui.can_send());  // one report at a time
    EXPECT_EQ(ui.poll(), Poll::Waiting);
    // Opens the gate; without it settle() would run out of polls.
    go.set_value();
    EXPECT_EQ(settle(ui), Poll::Sent);
}

TEST(ReportForm, TheSameContentKeepsItsIdAndAnyChangeMakesANewOne) {
    ReportUi ui;
    Ids ids;
    ui.what = "it froze";
    ui.email = "ana@example.org";
    const report::Report first = ui.prepare(ids.fn());
    EXPECT_EQ(first.id, "id0");
    EXPECT_TRUE(first.include_log);
    EXPECT_EQ(ui.prepare(ids.fn()).id, "id0");  // a retry of the same report
    // The tick for the log is part of the content, as the texts are.
    ui.include_log = false;
    const report::Report unticked = ui.prepare(ids.fn());
    EXPECT_EQ(unticked.id, "id1");
    EXPECT_FALSE(unticked.include_log);  // the log goes only when ticked
    // The content is that of id0 again, but id1 has replaced it as the last report, so it counts
    // as new.
    ui.include_log = true;
    EXPECT_EQ(ui.prepare(ids.fn()).id, "id2");  // only the last report is kept
    ui.email = "ana@example.com";
    EXPECT_EQ(ui.prepare(ids.fn()).id, "id3");
    ui.close();
    // The texts are those that gave id3, so the new id comes from the closing and not from a
    // change.
    ui.what = "it froze";
    ui.email = "ana@example.com";
    EXPECT_EQ(ui.prepare(ids.fn()).id, "id4");  // closing forgets the last report

    // The parts are joined by NUL characters: 1 + 1 + 1 + 1 + 4 bytes make 8. The length is passed
    // because the string would otherwise end at the first NUL.
    EXPECT_EQ(content_key("a", "b", true), std::string("a\0b\0true", 8));
    EXPECT_NE(content_key("a\0b", "", false), content_key("a", "b", false));
}

TEST(ReportForm, AFailureKeepsTheTextsForARetryAndSuccessResets) {
    ReportUi ui;
    ui.open_window();
    ui.what = "it froze";
    ui.email = "ana@example.org";
    const Problem problems[] = {Problem::Offline, Problem::TooMany, Problem::Server};
    for (Problem problem : problems) {
        ui.start(ui.prepare([] { return std::string("same"); }),
                 [problem](const report::Report&) -> Outcome { return util::fail(problem); }, {});
        EXPECT_EQ(settle(ui), Poll::Failed);
        // The problem stays in the form after the poll, so the window can show it until the next
        // try.
        EXPECT_EQ(ui.outcome, problem);
        EXPECT_TRUE(ui.open);
        EXPECT_EQ(ui.what, "it froze");
    }
    // A thread that ends without answering counts as the server's fault.
    ui.start(ui.prepare([] { return std::string("same"); }),
             [](const report::Report&) -> Outcome { throw std::runtime_error("boom"); }, {});
    EXPECT_EQ(settle(ui), Poll::Failed);
    EXPECT_EQ(ui.outcome, Problem::Server);

    std::string sent_id;
    // sent_id is written on the sending thread and read after settle() has seen the answer. The id
    // maker offers "fresh", but the unchanged content must still go out as "same", even after four
    // failures.
    ui.start(ui.prepare([] { return std::string("fresh"); }), [&sent_id](const report::Report& r) -> Outcome {
        sent_id = r.id;
        return {};
    }, {});
    EXPECT_EQ(settle(ui), Poll::Sent);
    EXPECT_EQ(sent_id, "same");
    EXPECT_FALSE(ui.open);
    EXPECT_TRUE(ui.what.empty() && ui.email.empty() && ui.include_log && !ui.outcome && !ui.last_report);
    // An answer is handed over once; after that the form is idle again.
    EXPECT_EQ(ui.poll(), Poll::Idle);
}

TEST(ReportForm, AnAnswerAfterClosingStillArrives) {
    ReportUi ui;
    ui.open_window();
    ui.what = "it froze";
    std::promise<void> go;
    auto gate = go.get_future().share();
    ui.start(ui.prepare([] { return std::string("a"); }), [gate](const report::Report&) -> Outcome {
        gate.wait();
        return util::fail(Problem::Offline);
    }, {});
    // Closing neither cancels nor forgets the report under way, so its answer must still be
    // collected by poll().
    ui.close();
    EXPECT_TRUE(ui.in_flight());
    go.set_value();
    EXPECT_EQ(settle(ui), Poll::Failed);
    EXPECT_EQ(ui.outcome, Problem::Offline);  // shown at the next opening
    EXPECT_FALSE(ui.open);
}

TEST(ReportWindow, OpeningTwiceKeepsTheTextsAndTheCrashQuestionAsksOnce) {
    ReportUi ui;
    ui.open_window();
    EXPECT_TRUE(ui.open && ui.raise && ui.focus_what);
    // Both flags are cleared by hand, as if a frame had used them, so the second opening shows
    // which one it sets again.
    ui.raise = ui.focus_what = false;
    ui.what = "typed";
    ui.open_window();
    EXPECT_TRUE(ui.raise);
    EXPECT_FALSE(ui.focus_what);
    EXPECT_EQ(ui.what, "typed");

    ReportUi later;
    later.crashed_last_time = true;
    later.crash_record = "Kavrik ended without quitting";
    EXPECT_TRUE(later.asks_crash_question());
    // Answering no also counts as an answer: the question is gone although crashed_last_time was
    // never cleared here.
    later.answer_crash_question(false);
    EXPECT_FALSE(later.asks_crash_question());  // not again in this run
    EXPECT_FALSE(later.open);

    ReportUi asked;
    asked.crashed_last_time = true;
    asked.crash_record = "Kavrik ended without quitting";
    // Answering yes opens the window with the crash record as the starting text.
    asked.answer_crash_question(true);
    EXPECT_TRUE(asked.open && asked.focus_what);
    EXPECT_EQ(asked.what, "Kavrik ended without quitting");

    ReportUi typed;
    typed.crashed_last_time = true;
    typed.crash_record = "record";
    typed.what = "mine";
    typed.open = true;
    EXPECT_FALSE(typed.asks_crash_question());  // never over the open window
    // Text already typed wins over the crash record, which would otherwise overwrite it.
    typed.answer_crash_question(true);
    EXPECT_EQ(typed.what, "mine");
}

TEST(ReportEmail, ControlCharactersGoAndTheLengthIsCapped) {
    EXPECT_EQ(cleaned_email("ana@example.org"), "ana@example.org");
    // Tab, newline, carriage return, DEL and escape drop out, and the characters around them close
    // up.
    EXPECT_EQ(cleaned_email("a\tn\na\r@\x7f" "x\x1b.org"), "ana@x.org");
    EXPECT_EQ(cleaned_email("ñ\xc2\x85@x"), "ñ@x");  // U+0085, a C1 control
    const std::string long_ascii(300, 'a');
    EXPECT_EQ(cleaned_email(long_ascii).size(), EMAIL_MAX);
    std::string accents;
    // Each é takes two bytes, so this is 600 bytes but 300 characters; the cap counts characters.
    for (int i = 0; i < 300; ++i) accents += "é";
    const std::string capped = cleaned_email(accents);
    EXPECT_EQ(util::text::characters(capped), EMAIL_MAX);
    EXPECT_EQ(capped.size(), 2 * EMAIL_MAX);  // no character cut in two
    // One, two and three bytes long, yet three characters.
    EXPECT_EQ(util::text::characters("añ⌫"), 3u);
}

}  // namespace
}  // namespace app::report_ui
