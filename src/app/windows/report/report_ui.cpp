/*
 * Holds the life of a problem report: the form's state, the sending and its answer. prepare()
 * turns the form into a report, start() gives it to a detached thread, and poll() fetches the
 * answer from a channel. The thread owns all it works with and never touches ReportUi. Success
 * empties the form through close(); failure keeps the texts and sets the outcome, ready for
 * another try.
 */
#include "app/windows/report/report_ui.hpp"

#include <exception>
#include <thread>

#include <fmt/format.h>

#include "diag/diag.hpp"

namespace app::report_ui {

namespace {

// Empty text counts as blank. Only ASCII white space is skipped, so a no-break space counts as
// content.
bool blank(std::string_view text) {
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
    }
    return true;
}

// The length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

void ReportUi::open_window() {
    if (open) {
        raise = true;
        return;
    }
    open = true;
    raise = true;
    focus_what = true;
}

// `sending` is left alone, so a report under way is still polled after the window closes.
void ReportUi::close() {
    open = false;
    raise = false;
    focused = false;
    focus_what = false;
    what.clear();
    email.clear();
    include_log = true;
    last_report.reset();
    outcome.reset();
}

bool ReportUi::can_send() const { return server && !in_flight() && !blank(what); }

// Sending unchanged content again reuses the id of the last try; a change to either text or the
// log choice gets a new one.
report::Report ReportUi::prepare(const std::function<std::string()>& new_id) {
    outcome.reset();
    std::string key = content_key(what, email, include_log);
    if (!last_report || last_report->key != key) last_report = LastReport{new_id(), std::move(key)};
    return report::Report{what, email, last_report->id, include_log};
}

void ReportUi::start(report::Report report, Send send, window::Repainter repainter) {
    auto [tx, rx] = util::channel<Outcome>();
    try {
        std::thread([tx = std::move(tx), report = std::move(report), send = std::move(send), repainter] {
            diag::name_this_thread("report");
            auto answer = diag::guarded([&] { return send(report); });
            // A send that crashed answers nothing: the window counts it as a server problem.
            if (answer) tx.send(std::move(*answer));
            repainter.request();
        }).detach();
    } catch (const std::exception& e) {
        diag::log(fmt::format("report thread not started: {}", e.what()));
        outcome = report::Problem::Server;
        return;
    }
    // Set only once the thread exists, so a failed start leaves nothing to wait for.
    sending = std::move(rx);
}

Poll ReportUi::poll() {
    if (!sending) return Poll::Idle;
    util::RecvStatus status = util::RecvStatus::Empty;
    std::optional<Outcome> answer = sending->try_recv(&status);
    // No answer on an open channel means the send is still running; on a disconnected one, none
    // will come.
    if (!answer && status != util::RecvStatus::Disconnected) return Poll::Waiting;
    sending.reset();
    if (answer && *answer) {
        close();
        return Poll::Sent;
    }
    outcome = answer ? answer->error() : report::Problem::Server;
    return Poll::Failed;
}

void ReportUi::answer_crash_question(bool report) {
    crashed_last_time = false;
    if (!report) return;
    // The crash record fills an empty form only; text already typed is kept.
    if (blank(what) && crash_record) what = *crash_record;
    open_window();
}

// The zero bytes keep the fields apart: "ab" with "c" and "a" with "bc" give different keys.
std::string content_key(std::string_view what, std::string_view email, bool include_log) {
    std::string key(what);
    key += '\0';
    key += email;
    key += '\0';
    key += include_log ? "true" : "false";
    return key;
}

std::string cleaned_email(std::string_view typed) {
    std::string out;
    std::size_t count = 0;
    for (std::size_t i = 0; i < typed.size() && count < EMAIL_MAX;) {
        const auto lead = static_cast<unsigned char>(typed[i]);
        // Cut to the bytes left, so a sequence broken off at the end is not read past it.
        const std::size_t n = std::min(sequence_length(lead), typed.size() - i);
        const std::string_view one = typed.substr(i, n);
        i += n;
        // C0 controls, DEL and the C1 controls (U+0080 to U+009F, C2 80..9F).
        const bool control = lead < 0x20 || lead == 0x7F ||
                             (n == 2 && lead == 0xC2 && static_cast<unsigned char>(one[1]) < 0xA0);
        // Dropped characters do not count towards EMAIL_MAX.
        if (control) continue;
        out += one;
        ++count;
    }
    return out;
}

}  // namespace app::report_ui
