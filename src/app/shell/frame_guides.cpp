// The frame's steps for the welcome tour, the Help window and the Report a
// Problem window with its crash question: each draws while its state says
// so, from the windows' own drawing, and carries out what the user chose.
#include <imgui.h>

#include "app/commands/desktop_calls.hpp"
#include "app/shell/kavrik_app.hpp"
#include "app/shell/window_platform.hpp"
#include "app/widgets/alert.hpp"
#include "app/widgets/modal.hpp"
#include "app/widgets/window.hpp"
#include "app/windows/help/window.hpp"
#include "app/windows/report/draw.hpp"
#include "app/windows/tour/draw.hpp"
#include "cli_install/cli_install.hpp"
#include "diag/diag.hpp"
#include "i18n/i18n.hpp"
#include "platform/motion.hpp"
#include "window/secondary.hpp"

namespace app {

namespace {

namespace win = widgets::window;

constexpr double SENT_NOTICE_SECONDS = 4.0;

}  // namespace

void KavrikApp::tour_window(window::Context& ctx) {
    if (!m_state.tour) return;
    tour::Tour& t = *m_state.tour;
    const double now = ctx.time();
    if (!t.started) t.started = now;
    // A shot holds still: its photo follows the step, as with reduced motion.
    const bool still = platform::reduce_motion() || m_shot.has_value();
    const tour::Slide slide = tour::slide(now, *t.started, still, t.step);
    if (slide.repaint) {
        if (slide.repaint_after) ctx.request_repaint_after(*slide.repaint_after);
        else ctx.request_repaint();
    }
    const window::Vec2 size = tour::modal_size(ctx.screen_rect().size());
    std::optional<dialog::Modal> modal = dialog::begin_modal(ctx, "tour", size);
    if (!modal) return;
    const ImVec2 at = ImGui::GetWindowPos();
    const tour::Painted painted = tour::paint(ctx, t, window::Rect::from_min_size({at.x, at.y}, size), slide);
    std::optional<tour::Answer> answer = painted.answer;
    if (!answer && modal->may_answer) {
        window::InputFrame& input = ctx.input_mut();
        // Enter and Right without Ctrl: Ctrl+Return and Ctrl+Right belong to other commands.
        if (input.consume_key({}, window::Key::Enter) || input.consume_key({}, window::Key::ArrowRight))
            answer = tour::Answer::Next;
        else if (input.consume_key({}, window::Key::ArrowLeft)) answer = tour::Answer::Back;
        else if (modal->keys.escape || modal->keys.command_period) answer = tour::Answer::Done;
    }
    std::optional<tour::Tour> after = answer ? tour::answered(std::move(t), *answer) : std::move(t);
    dialog::end_modal(!after);
    m_state.tour = std::move(after);
    if (answer) ctx.request_repaint();
    if (painted.link) {
        WindowPlatform platform(ctx);
        desktop_calls::open_address(m_state, platform, *painted.link);
    }
}

bool KavrikApp::alert_in_help() const {
    const help::HelpUi& h = m_state.help;
    return h.tab && h.focused && !m_state.harness.floating && window::secondary_windows() && !m_state.tour;
}

void KavrikApp::help_window(window::Context& ctx) {
    help::HelpUi& h = m_state.help;
    if (!h.tab) {
        h.focused = false;
        h.prompt_copied = false;  // the mark does not outlive the window
        return;
    }
    help::Shown shown;
    shown.tab = *h.tab;
    shown.embedded = h.embedded;
    shown.busy = !m_state.alerts.empty() || m_state.closing;
    shown.focused = h.focused;
    shown.copied = h.prompt_copied;
    // The link is looked for only while its card shows.
    shown.installed = shown.tab == help::HelpTab::Agents && cli_install::is_installed();
    shown.kept_height = h.height;
    shown.main_height = ctx.screen_rect().height();
    std::optional<help::Drawn> inside;
    const win::Drawn drawn =
        win::secondary_window(ctx, "kavrik_help", i18n::text("guide.title"), {help::WINDOW_WIDTH, h.height},
                              win::Inside::Panel, h.raise, m_state.harness.floating, [&] {
                                  inside = help::contents(ctx, shown);
                                  // An alert raised while Help is in front shows where the user looks.
                                  if (alert_in_help()) error_alert(ctx);
                              });
    h.raise = false;
    h.focused = drawn.focused;
    if (drawn.closed) {
        h.tab.reset();
        return;
    }
    if (!inside) return;
    if (inside->height) h.height = *inside->height;
    h.tab = inside->tab;
    if (inside->action) act(ctx, std::move(*inside->action));
}

void KavrikApp::report_step(window::Context& ctx) {
    report_ui::ReportUi& r = m_state.report;
    switch (r.poll()) {
        case report_ui::Poll::Sent:
            m_state.notice =
                notice::Notice::of(std::string(i18n::text("report.sent")), SENT_NOTICE_SECONDS, false);
            ctx.request_repaint();
            break;
        case report_ui::Poll::Failed: ctx.request_repaint(); break;
        case report_ui::Poll::Idle:
        case report_ui::Poll::Waiting: break;
    }
    if (r.asks_crash_question() && !m_state.tour) crash_question(ctx);
    if (!r.open) return;

    std::optional<report_ui::Asked> asked;
    // Escape and Ctrl+Return are the window's only while it is in front:
    // Escape in the main window must not throw a typed report away.
    const bool keys = r.focused && m_state.alerts.empty() && !m_state.closing;
    const win::Drawn drawn = win::secondary_window(ctx, "report", i18n::text("report.title"), {460.0f, r.height},
                                                   win::Inside::Panel, r.raise, m_state.harness.floating,
                                                   [&] { asked = report_ui::contents(ctx, r, false, keys); });
    r.raise = false;
    r.focused = drawn.focused;
    if (drawn.closed) {
        r.close();
        return;
    }
    if (!asked) return;
    if (win::needs_resize(r.height, asked->height)) {
        r.height = asked->height;
        ctx.request_repaint();
    }
    if (asked->show_log) {
        if (std::optional<fs::path> log = diag::log_path()) {
            WindowPlatform platform(ctx);
            desktop_calls::show_in_folder(m_state, platform, *log);
        }
    }
    if (asked->cancel) {
        r.close();
        ctx.request_repaint();
    } else if (asked->send && r.can_send()) {
        r.start(r.prepare(report::new_id), [](const report::Report& report) { return report::send(report); },
                ctx.repainter());
        ctx.request_repaint();
    }
}

// Asked once per start after a run that ended without quitting; "Report…"
// opens the window with what the log says of that run.
void KavrikApp::crash_question(window::Context& ctx) {
    if (m_state.closing) return;
    const dialog::Buttons buttons{
        {dialog::ButtonRole::Default, std::string(i18n::text("report.crash_report"))},
        {dialog::ButtonRole::Cancel, std::string(i18n::text("report.crash_later"))},
    };
    const auto answer = dialog::alert(ctx, "report-crash", i18n::text("report.crash_title"),
                                      std::string(i18n::text("report.crash_body")), {}, buttons);
    if (!answer) return;
    m_state.report.answer_crash_question(*answer == 0);
    ctx.request_repaint();
}

}  // namespace app
