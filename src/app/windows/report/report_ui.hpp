#pragma once
// The Report a Problem window's state and its rules, apart from drawing:
// opening and closing with the form reset, when Send is allowed, the report
// id kept for a retry of the same content, the "report" thread that sends
// and the answer taken from its channel, and the question asked after a run
// that ended without quitting.
//
//   ui.open();                                  // ReportProblem
//   if (ui.can_send()) ui.send(repainter, report::send_default);
//   switch (ui.poll()) { case Poll::Sent: notice(...); ... }
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "report/report.hpp"
#include "util/channel.hpp"
#include "util/result.hpp"
#include "window/repaint.hpp"

namespace app::report_ui {

using Outcome = util::Result<void, report::Problem>;
// How a report is sent (report::send in the window; a stand-in in tests).
using Send = std::function<Outcome(const report::Report&)>;

inline constexpr std::size_t WHAT_MAX = 5000;   // characters of "what happened"
inline constexpr std::size_t EMAIL_MAX = 254;   // characters of an e-mail address
inline constexpr float START_HEIGHT = 360.0f;   // points, before the form measured itself

// The report last sent and the content it was made for.
struct LastReport {
    std::string id;
    std::string key;  // content_key of what was sent
};

// What the answer from the "report" thread did.
enum class Poll : std::uint8_t {
    Idle,     // nothing in flight
    Waiting,  // still sending
    Sent,     // success: the window closed and reset; show the notice
    Failed,   // `outcome` says why; the texts stay for a retry
};

struct ReportUi {
    std::string what;                                  // what happened, as typed
    std::string email;                                 // for a reply; may be empty
    bool include_log = true;                           // attach the log
    std::optional<util::Receiver<Outcome>> sending;    // a report in flight
    std::optional<LastReport> last_report;
    bool open = false;                                 // the window is shown
    bool raise = false;                                // bring it to the front at its next drawing
    bool focused = false;                              // it had the keyboard when last drawn: its keys are its own
    bool focus_what = false;                           // the what field takes the keyboard next frame
    bool crashed_last_time = false;                    // an earlier run ended without quitting: ask
    std::optional<std::string> crash_record;           // what the log says of it, for the what field
    bool embedded = false;                             // drawn inside the main window (the harness)
    std::optional<report::Problem> outcome;            // the last sending problem shown
    float height = START_HEIGHT;                       // the window's content height, points
    // The program was built with a report server: without one nothing can
    // be sent, and the window says so instead of offering Send.
    bool server = !report::configured_base().empty();

    // ReportProblem: an open window comes to the front (texts kept); a
    // closed one opens with the what field focused.
    void open_window();
    // Cancel or closing the window: the form is reset (texts emptied, the
    // log ticked, the last report and outcome forgotten). A report in
    // flight keeps going and is still awaited.
    void close();

    bool in_flight() const { return sending.has_value(); }
    // Send is allowed: a server to send to, nothing in flight and `what`
    // holding more than white space.
    bool can_send() const;

    // The report to send now: the outcome cleared, the id of the last report
    // when the content is unchanged, else a fresh id from `new_id`, kept
    // with the content.
    report::Report prepare(const std::function<std::string()>& new_id);

    // Starts the detached "report" thread that sends `report` with `send`,
    // answers on the channel and asks for a repaint. A thread that cannot
    // start logs "report thread not started: {}" and counts as a server
    // problem.
    void start(report::Report report, Send send, window::Repainter repainter);

    // Takes the thread's answer, if any, without waiting (every frame).
    Poll poll();

    // The crash question's answer: it is asked once. "Report…" opens the
    // window, with the crash record as the text when none was typed.
    void answer_crash_question(bool report);
    // The question shows while an earlier run ended without quitting and the
    // window is closed.
    bool asks_crash_question() const { return crashed_last_time && !open; }
};

// The content a report id stands for: what, NUL, e-mail, NUL, "true" or
// "false" for the log.
std::string content_key(std::string_view what, std::string_view email, bool include_log);

// An e-mail field's text as kept: control characters removed, at most
// EMAIL_MAX characters (never a character cut in two).
std::string cleaned_email(std::string_view typed);

}  // namespace app::report_ui
